#include "engine/document/registration.h"

#include "engine/document/utilities.h"
#include "platform/settings/store.h"

#include <QByteArray>
#include <QImageWriter>

#include <dlfcn.h>

namespace VTXGlobalNS {

namespace {

using platform::settings::Hive;
using platform::settings::RegKey;
using platform::settings::Status;
using platform::settings::Store;

// Descriptions this long are refused by the category store.
constexpr std::size_t kMaxCategoryDescription = 127;
// English (United States): the locale the description is filed under.
constexpr std::string_view kCategoryLocale = "409";
constexpr std::string_view kTypeLibVersion = "1.0";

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

std::string categoryKey() { return "Component Categories\\" + std::string(kPlugInCategory); }
std::string typeLibKey() { return "TypeLib\\" + std::string(kTypeLibId); }

}  // namespace

std::string EngineLibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&EngineLibraryPath), &info) && info.dli_fname) return info.dli_fname;
  return {};
}

HRESULT RegisterEngine(const std::string& libraryPath) {
  if (kPlugInCategoryName.size() > kMaxCategoryDescription) return E_INVALIDARG;
  if (classesRoot(categoryKey()).writeText(kCategoryLocale, kPlugInCategoryName) != Status::Ok) return E_UNEXPECTED;
  const RegKey lib = classesRoot(typeLibKey() + "\\" + std::string(kTypeLibVersion) + "\\0\\linux64");
  // The type library is read from the engine library itself.
  if (lib.writeText("", libraryPath) != Status::Ok) return hresult(0x80110430);
  for (const auto& t : kFileTypes) {
    const std::string ext = t.extension, progId = ext + "file";
    classesRoot("." + ext).writeText("", progId);
    classesRoot(progId).writeText("", t.description);
    classesRoot(progId + "\\DefaultIcon").writeText("", libraryPath + "," + std::to_string(t.iconIndex));
  }
  return S_OK;
}

HRESULT UnregisterEngine() {
  const Status category = classesRoot(categoryKey()).removeTree();
  if (category != Status::Ok && category != Status::NotFound) return E_UNEXPECTED;
  const Status lib = classesRoot(typeLibKey()).removeTree();
  if (lib != Status::Ok && lib != Status::NotFound) return E_UNEXPECTED;
  for (const char* ext : kAllExtensions) {
    classesRoot(std::string(".").append(ext)).removeTree();
    classesRoot(std::string(ext) + "file").removeTree();
  }
  RegKey(Store::user(), Hive::CurrentUser, kEngineKey).removeTree();
  return S_OK;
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
