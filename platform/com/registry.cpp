/*
 * Finds class factories, creates objects from them and maintains the keys that describe servers. A
 * lookup by class id tries the map of factories registered in this process, then reads the library
 * path from the classes root, loads that library and asks its DllGetClassObject. Registration and
 * removal go through setClassesRootText and deleteClassesRootTree, which turn store statuses into
 * HRESULTs. The class map and the table of loaded libraries are process-wide and are used here
 * without a lock.
 */
#include "platform/com/registry.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/com/comptr.h"
#include "platform/com/server.h"
#include "platform/settings/store.h"
#include "platform/text/cp1251.h"

namespace platform::com {
namespace {

using platform::settings::Hive;
using platform::settings::RegKey;
using platform::settings::Status;
using platform::settings::Store;

// ---- in-process classes ----

struct LocalClass {
  ComPtr<IClassFactory> factory;
  std::string progId;
};

// Orders GUIDs by their bytes in memory, which is not numeric order on a little-endian host. The
// map needs only a consistent order, and the 16-byte struct has no padding to disturb it.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Because the map is never destroyed, factories still registered at exit are not released during
// static destruction.
std::map<GUID, LocalClass, GuidLess>& localClasses() {
  static auto* classes = new std::map<GUID, LocalClass, GuidLess>();  // lives until exit, never torn down
  return *classes;
}

// ---- the classes root ----

RegKey classesRoot(std::string_view path) { return RegKey(Store::user(), Hive::ClassesRoot, path); }

// NotFound becomes S_FALSE, which is a success code: SUCCEEDED and FAILED do not reveal a missing
// key or value, so a caller that cares must compare with S_FALSE.
HRESULT statusToHresult(Status s) {
  switch (s) {
    case Status::Ok: return S_OK;
    case Status::NotFound: return S_FALSE;
    case Status::BadName: return E_INVALIDARG;
    case Status::WrongType: return E_INVALIDARG;
    case Status::Failed: return REGDB_E_WRITEREGDB;
  }
  return E_FAIL;
}

std::string clsidKey(REFCLSID clsid) { return "CLSID\\" + guidToString(clsid); }

// "A\B\C" gives "A\B"; a path without a backslash gives an empty string, which ends the climb in
// pruneEmptyParents.
std::string parentOf(std::string_view path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

// Removes the keys above `path` that hold nothing any more, the hive's own key included: an
// unregistration that takes away all it wrote leaves the file as it was.
void pruneEmptyParents(std::string_view path) {
  std::string parent = parentOf(path);
  // Climbs one level at a time and stops at the first key that was not removed, since the keys
  // above it then still have a child. The hive's own key is tried only when the whole climb
  // succeeded.
  for (; !parent.empty(); parent = parentOf(parent))
    if (classesRoot(parent).removeIfEmpty() != Status::Ok) return;
  classesRoot("").removeIfEmpty();
}

// Drops the status, so callers treat an empty result as "no such value".
std::string readText(std::string_view path, std::string_view name = {}) {
  std::string text;
  readClassesRootText(path, name, text);
  return text;
}

// Server libraries loaded so far, by path: they stay loaded until exit.
std::map<std::string, void*>& loadedServers() {
  static auto* servers = new std::map<std::string, void*>();
  return *servers;
}

// Resolves a class through its InprocServer32 text. A missing or empty path means the class is not
// registered, while a library without the entry point is CO_E_ERRORINDLL; otherwise the server's
// own result is passed on.
HRESULT classObjectFromStore(REFCLSID clsid, REFIID riid, void** object) {
  const std::string path = readText(clsidKey(clsid) + "\\InprocServer32");
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  void* handle = nullptr;
  const HRESULT hr = loadServerLibrary(path, &handle);
  if (FAILED(hr)) return hr;
  auto entry = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
  if (!entry) return CO_E_ERRORINDLL;
  return entry(clsid, riid, object);
}

// Fails on null, empty or unrepresentable text. A lossy conversion is refused because the altered
// name could match a different ProgID. `out` may have been written even when the result is false.
bool toSystemText(LPCOLESTR text, std::string& out) {
  if (!text) return false;
  size_t n = 0;
  while (text[n]) ++n;
  bool lossless = false;
  out = platform::text::fromUtf16(std::u16string_view(text, n), &lossless);
  return lossless && !out.empty();
}

}  // namespace

// ---- in-process classes ----

HRESULT registerClassObject(REFCLSID clsid, IClassFactory* factory, std::string_view progId) {
  if (!factory) return E_POINTER;
  localClasses()[clsid] = LocalClass{ComPtr<IClassFactory>(factory), std::string(progId)};
  return S_OK;
}

HRESULT revokeClassObject(REFCLSID clsid) {
  auto& classes = localClasses();
  const auto it = classes.find(clsid);
  if (it == classes.end()) return REGDB_E_CLASSNOTREG;
  // Released after the map is consistent: the factory's Release may run server code.
  LocalClass gone = std::move(it->second);
  // The entry leaves the map while `gone` still holds the factory, which is let go only when the
  // function returns.
  classes.erase(it);
  return S_OK;
}

// ---- server libraries ----

HRESULT checkServerFile(const std::string& path) {
  if (path.empty() || path.front() != '/') return CO_E_DLLNOTFOUND;
  struct stat st{};
  // stat follows symbolic links, so the type, owner and mode tested here are those of the target
  // file.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return CO_E_DLLNOTFOUND;
  if (st.st_uid != geteuid() && st.st_uid != 0) return E_ACCESSDENIED;
  // Mode 0755 passes; 0775 fails on the group write bit.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return E_ACCESSDENIED;
  return S_OK;
}

HRESULT loadServerLibrary(const std::string& path, void** handle) {
  if (!handle) return E_POINTER;
  *handle = nullptr;
  auto& servers = loadedServers();
  // Only successful loads are recorded, so a path that failed is checked and tried again on the
  // next call. The key is the path as spelled.
  if (const auto it = servers.find(path); it != servers.end()) {
    *handle = it->second;
    return S_OK;
  }
  const HRESULT hr = checkServerFile(path);
  if (FAILED(hr)) return hr;
  // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL keeps
  // one server's symbols from resolving references in libraries loaded later, which matters as
  // servers export the same entry names.
  void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!loaded) {
    std::fprintf(stderr, "cannot load server %s: %s\n", path.c_str(), dlerror());
    return CO_E_ERRORINDLL;
  }
  servers.emplace(path, loaded);
  *handle = loaded;
  return S_OK;
}

HRESULT callServerRegistration(const std::string& path, bool unregister) {
  void* handle = nullptr;
  const HRESULT hr = loadServerLibrary(path, &handle);
  if (FAILED(hr)) return hr;
  auto entry =
      reinterpret_cast<DllEntryFunction>(dlsym(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
  if (!entry) return CO_E_ERRORINDLL;
  return entry();
}

std::string modulePathOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  // The loader may report a relative name, for instance for a program started by a relative path.
  // It is resolved against the current directory because registerServerClass accepts only absolute
  // paths; if that fails, the name is returned as it is.
  if (info.dli_fname[0] != '/' && realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

// ---- what servers write ----

HRESULT registerServerClass(const ServerClass& c) {
  if (c.modulePath.empty() || c.modulePath.front() != '/') return E_INVALIDARG;
  const std::string key = clsidKey(c.clsid);
  const std::string clsidText = guidToString(c.clsid);
  HRESULT hr = deleteClassesRootTree(key);
  // Keeps the first failure. The argument is evaluated before the lambda runs, so later writes are
  // still attempted after one has failed.
  auto step = [&hr](HRESULT next) {
    if (SUCCEEDED(hr)) hr = next;
  };
  step(setClassesRootText(key, "", c.description));
  step(setClassesRootText(key + "\\InprocServer32", "", c.modulePath));
  step(setClassesRootText(key + "\\InprocServer32", "ThreadingModel", c.threadingModel));
  if (!c.progId.empty()) {
    step(setClassesRootText(key + "\\ProgID", "", c.progId));
    step(setClassesRootText(c.progId, "", c.description));
    step(setClassesRootText(c.progId + "\\CLSID", "", clsidText));
  }
  // With "Vendor.Thing.1" and "Vendor.Thing", the second gets its own CLSID key and a CurVer
  // naming the first. With only a progId, its CurVer names itself.
  const std::string& independent = c.versionIndependentProgId.empty() ? c.progId : c.versionIndependentProgId;
  if (!independent.empty()) {
    if (independent != c.progId) {
      step(setClassesRootText(key + "\\VersionIndependentProgID", "", independent));
      step(setClassesRootText(independent, "", c.description));
      step(setClassesRootText(independent + "\\CLSID", "", clsidText));
    }
    step(setClassesRootText(independent + "\\CurVer", "", c.progId));
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT unregisterServerClass(const ServerClass& c) {
  HRESULT hr = deleteClassesRootTree(clsidKey(c.clsid));
  // Each name is tried even after a failure, and the first failure is returned. An empty name is
  // skipped, since deleteClassesRootTree would answer it with E_INVALIDARG.
  for (const std::string* progId : {&c.progId, &c.versionIndependentProgId}) {
    if (progId->empty()) continue;
    const HRESULT next = deleteClassesRootTree(*progId);
    if (SUCCEEDED(hr)) hr = next;
  }
  return hr;
}

namespace {
std::string typeLibVersionKey(REFGUID libid, WORD major, WORD minor) {
  char version[16];
  // Version 1.10 becomes "1.a". The longest result, "ffff.ffff", fits the buffer with its NUL.
  std::snprintf(version, sizeof version, "%x.%x", major, minor);  // versions are written in hex
  return "TypeLib\\" + guidToString(libid) + "\\" + version;
}
}  // namespace

HRESULT registerTypeLibrary(REFGUID libid, WORD major, WORD minor, std::string_view description,
                            std::string_view path) {
  if (path.empty() || path.front() != '/') return E_INVALIDARG;
  const std::string key = typeLibVersionKey(libid, major, minor);
  // Unlike in registerServerClass, each write here runs only if the one before it succeeded.
  HRESULT hr = setClassesRootText(key, "", description);
  if (SUCCEEDED(hr)) hr = setClassesRootText(key + "\\FLAGS", "", "0");
  if (SUCCEEDED(hr)) {
    const size_t slash = path.rfind('/');
    // "/opt/app/thing.tlb" gives "/opt/app"; for a file directly under the root the cut would be
    // empty, so "/" is written.
    hr = setClassesRootText(key + "\\HELPDIR", "", slash == 0 ? "/" : path.substr(0, slash));
  }
  if (SUCCEEDED(hr)) hr = setClassesRootText(key + "\\0\\linux64", "", path);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT unregisterTypeLibrary(REFGUID libid, WORD major, WORD minor) {
  // Other versions of the library keep the {libid} key alive; with the last one gone, pruning
  // removes it too.
  return deleteClassesRootTree(typeLibVersionKey(libid, major, minor));
}

// The category manager keeps descriptions shorter than this.
constexpr size_t kMaxCategoryDescription = 127;

HRESULT registerCategory(REFGUID catid, LCID locale, std::string_view description) {
  if (description.size() > kMaxCategoryDescription) return E_INVALIDARG;
  char name[16];
  // The locale in hex names the value, so locale 1033 is stored under "409" and one category can
  // hold a description per locale.
  std::snprintf(name, sizeof name, "%x", static_cast<unsigned>(locale));
  return setClassesRootText("Component Categories\\" + guidToString(catid), name, description);
}

HRESULT unregisterCategory(REFGUID catid) {
  return deleteClassesRootTree("Component Categories\\" + guidToString(catid));
}

HRESULT setClassesRootText(std::string_view keyPath, std::string_view valueName, std::string_view text) {
  if (keyPath.empty()) return E_INVALIDARG;
  return statusToHresult(classesRoot(keyPath).writeText(valueName, text));
}

HRESULT createClassesRootKey(std::string_view keyPath) {
  if (keyPath.empty()) return E_INVALIDARG;
  return statusToHresult(classesRoot(keyPath).create());
}

HRESULT deleteClassesRootTree(std::string_view keyPath) {
  // An empty path addresses the hive's own key, and removing that tree would take every
  // registration with it.
  if (keyPath.empty()) return E_INVALIDARG;
  const Status s = classesRoot(keyPath).removeTree();
  // A key that is already gone still goes on to pruning, so repeating a removal can clear empty
  // parents.
  if (s != Status::Ok && s != Status::NotFound) return statusToHresult(s);
  pruneEmptyParents(keyPath);
  return S_OK;
}

HRESULT readClassesRootText(std::string_view keyPath, std::string_view valueName, std::string& text) {
  text.clear();
  const Status s = classesRoot(keyPath).readText(valueName, text);
  // A value that is not text counts as absent here, whereas statusToHresult would make it
  // E_INVALIDARG.
  if (s == Status::WrongType) return S_FALSE;
  return statusToHresult(s);
}

std::string statusText(HRESULT status) {
  struct Name {
    HRESULT code;
    const char* text;
  };
  static const Name names[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_POINTER, "E_POINTER"},
      {E_FAIL, "E_FAIL"},
      {E_UNEXPECTED, "E_UNEXPECTED"},
      {E_ACCESSDENIED, "E_ACCESSDENIED: the library is not owned by you or root, or others may write it"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
      {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
      {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB: the settings store could not be written"},
      {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG: class not registered"},
      {CO_E_CLASSSTRING, "CO_E_CLASSSTRING: invalid class string"},
      {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND: no library at that absolute path"},
      {CO_E_ERRORINDLL, "CO_E_ERRORINDLL: not a loadable server library"},
  };
  for (const Name& n : names) {
    if (n.code == status) return n.text;
  }
  char hex[16];
  // Ten characters and the NUL fit the buffer; the cast gives %X the unsigned value it expects.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
  return hex;
}

}  // namespace platform::com

using namespace platform::com;

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*serverInfo*/, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Local registrations win whatever the context flags say; the flags are tested only before
  // turning to the store.
  if (const auto it = localClasses().find(clsid); it != localClasses().end()) {
    const ComPtr<IClassFactory> factory = it->second.factory;  // held: the call may revoke it
    return factory->QueryInterface(riid, object);
  }
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  return classObjectFromStore(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IClassFactory> factory;
  const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.putVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, riid, object);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_NULL;
  std::string name;
  if (!toSystemText(progId, name)) return CO_E_CLASSSTRING;
  // A linear scan in GuidLess order: if two classes share a ProgID, the one whose id sorts first
  // is found.
  for (const auto& [id, local] : localClasses()) {
    if (!local.progId.empty() && platform::text::equalsNoCase(local.progId, name)) {
      *clsid = id;
      return S_OK;
    }
  }
  std::string text = readText(name + "\\CLSID");
  if (text.empty()) {
    // A version-independent ProgID may name only its current version.
    const std::string current = readText(name + "\\CurVer");
    // Follows CurVer one step only: "Vendor.Thing" may lead to "Vendor.Thing.1", whose own CurVer
    // is not read.
    if (!current.empty()) text = readText(current + "\\CLSID");
  }
  if (text.empty()) return CO_E_CLASSSTRING;
  // Stored text that is malformed yields CO_E_CLASSSTRING and leaves *clsid as CLSID_NULL.
  return parseGuid(text, *clsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_POINTER;
  *progId = nullptr;
  std::string name;
  if (const auto it = localClasses().find(clsid); it != localClasses().end()) name = it->second.progId;
  // A class registered locally without a ProgID may still have one in the store.
  if (name.empty()) name = readText(clsidKey(clsid) + "\\ProgID");
  if (name.empty()) return REGDB_E_CLASSNOTREG;
  const std::u16string wide = platform::text::toUtf16(name);
  // The extra element holds the NUL that c_str() supplies to the copy. The caller owns the block
  // and frees it with CoTaskMemFree.
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
  *progId = out;
  return S_OK;
}
