#pragma once
// Registration of the engine library: its plug-in category, its type library and the document file
// types, written into the settings store's class root; unregistering also removes the engine's
// per-user settings.

#include "platform/com/types.h"

#include <string>
#include <string_view>

namespace VTXGlobalNS {

inline constexpr std::string_view kPlugInCategory = "{FA7ACF3B-7C5D-4F0A-87D7-E320950EF68F}";
inline constexpr std::string_view kPlugInCategoryName = "Sketchwell PlugIns";
inline constexpr std::string_view kTypeLibId = "{85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA}";

// The file of the library that holds this code.
std::string EngineLibraryPath();

HRESULT RegisterEngine(const std::string& libraryPath);
HRESULT UnregisterEngine();

// Index of the image writer for a MIME type, compared exactly; −1 when there is none.
int GetEncoderClsid(std::string_view mimeType);

}  // namespace VTXGlobalNS

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();
