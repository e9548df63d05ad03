#include "engine/document/registration.h"

#include "engine/document/utilities.h"
#include "platform/com/guid.h"
#include "platform/com/registry.h"
#include "platform/settings/store.h"

#include <QByteArray>
#include <QImageWriter>

#include <dlfcn.h>

namespace VTXGlobalNS {

namespace {

using platform::settings::Hive;
using platform::settings::RegKey;
using platform::settings::Store;

// English (United States): the locale the category's description is filed under.
constexpr LCID kCategoryLocale = 0x409;
// The braced texts of the header, without their braces.
constexpr GUID kPlugInCategoryId = platform::com::guid(kPlugInCategory.substr(1, 36));
constexpr GUID kTypeLibGuid = platform::com::guid(kTypeLibId.substr(1, 36));
constexpr WORD kTypeLibMajor = 1;
constexpr WORD kTypeLibMinor = 0;
// The type library's own help string, filed as the description of its version.
constexpr std::string_view kTypeLibDescription = "Lineforge Foundation Type Library";
// What a failed type library registration answers.
constexpr HRESULT kTypeLibRegistrationFailed = hresult(0x80110430);

struct FileType {
  const char* extension;
  const char* description;
  int iconIndex;
};
constexpr FileType kFileTypes[] = {
    {"gdt", "Graphics Document", 4},
    {"gcl", "Graphics Collection", 6},
    {"gsc", "Graphics Script", 7},
};
// Layer files are not registered but are cleaned up with the others.
constexpr const char* kAllExtensions[] = {"gdt", "glr", "gcl", "gsc"};

RegKey classesRoot(std::string_view path) { return RegKey(Store::user(), Hive::ClassesRoot, path); }

}  // namespace

std::string EngineLibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&EngineLibraryPath), &info) && info.dli_fname) return info.dli_fname;
  return {};
}

HRESULT RegisterEngine(const std::string& libraryPath) {
  const HRESULT category = platform::com::registerCategory(kPlugInCategoryId, kCategoryLocale, kPlugInCategoryName);
  if (FAILED(category)) return category;
  // The type library is read from the engine library itself.
  if (FAILED(platform::com::registerTypeLibrary(kTypeLibGuid, kTypeLibMajor, kTypeLibMinor, kTypeLibDescription,
                                                libraryPath))) {
    return kTypeLibRegistrationFailed;
  }
  for (const auto& t : kFileTypes) {
    const std::string ext = t.extension, progId = ext + "file";
    classesRoot("." + ext).writeText("", progId);
    classesRoot(progId).writeText("", t.description);
    classesRoot(progId + "\\DefaultIcon").writeText("", libraryPath + "," + std::to_string(t.iconIndex));
  }
  return category;
}

HRESULT UnregisterEngine() {
  const HRESULT category = platform::com::unregisterCategory(kPlugInCategoryId);
  if (FAILED(category)) return category;
  if (FAILED(platform::com::unregisterTypeLibrary(kTypeLibGuid, kTypeLibMajor, kTypeLibMinor))) return E_UNEXPECTED;
  for (const char* ext : kAllExtensions) {
    classesRoot(std::string(".").append(ext)).removeTree();
    classesRoot(std::string(ext) + "file").removeTree();
  }
  RegKey(Store::user(), Hive::CurrentUser, kEngineKey).removeTree();
  return category;
}

int GetEncoderClsid(std::string_view mimeType) {
  const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
  for (int i = 0; i < types.size(); ++i) {
    if (std::string_view(types[i].constData(), types[i].size()) == mimeType) return i;
  }
  return -1;
}

}  // namespace VTXGlobalNS

extern "C" HRESULT DllRegisterServer() { return VTXGlobalNS::RegisterEngine(VTXGlobalNS::EngineLibraryPath()); }
extern "C" HRESULT DllUnregisterServer() { return VTXGlobalNS::UnregisterEngine(); }
