// The control library: its start with the engine, its class factories, its registration and its
// type library getter.

#include "control/host_application.h"
#include "control/lineforge_activex.h"
#include "control/lineforge_control.h"
#include "control/property_page.h"
#include "engine/document/application.h"
#include "platform/com/comobject.h"
#include "platform/com/registry.h"
#include "platform/com/server.h"
#include "platform/com/typeinfo.h"

#include <string>

using namespace platform::com;

// C linkage keeps the exported name plain, so a loader can look it up with dlsym.
extern "C" HRESULT DllGetTypeLib(REFGUID libid, ITypeLib** lib);

namespace {

constexpr const char* kControlProgId = "LineforgeActiveX.LineforgeControl";
constexpr const char* kPageProgId = "LineforgeActiveX.LineforgePropertyPage";
constexpr const char* kControlDescription = "Lineforge Control Class";
constexpr const char* kPageDescription = "Lineforge ActiveX Property Page";

// The library object: started by the first class factory or registration, not at load, so that
// merely loading the library runs nothing.
class CControlApp final : public CVTXApplication {
 public:
  CControlApp() { CombineWithVTX(); }
  // Runs the start sequence once and remembers its result. A failed start is not tried again:
  // later calls return the same false. The main window handle is cleared and the host application
  // handed to the engine only after InitInstance succeeds.
  bool Start() {
    if (started_) return ok_;
    started_ = true;
    CVTXApplicationCOM& engine = GetCOMApplication();
    engine.SetAppPointer(this);
    InitActiveX(false);
    ok_ = InitInstance();
    if (!ok_) return false;
    HostMainWindowHandle() = 0;
    engine.SetInterface(&CHostApplicationCOM::Instance());
    return true;
  }

 private:
  bool started_ = false;
  bool ok_ = false;
};

// The function-local static delays the constructor until the first call, which is what keeps
// loading the library free of side effects.
CControlApp& app() {
  static CControlApp object;
  return object;
}

// The address of a function inside this library identifies which loaded module's path is wanted,
// rather than that of the host program.
std::string modulePath() { return modulePathOf(reinterpret_cast<const void*>(&app)); }

ServerClass controlClass() {
  ServerClass c;
  c.clsid = CLSID_LineforgeControl;
  c.description = kControlDescription;
  c.progId = kControlProgId;
  c.modulePath = modulePath();
  return c;
}

ServerClass pageClass() {
  ServerClass c;
  c.clsid = CLSID_LineforgePropertyPage;
  c.description = kPageDescription;
  c.progId = kPageProgId;
  c.modulePath = modulePath();
  return c;
}

std::string clsidKey(REFCLSID clsid) { return "CLSID\\" + guidToString(clsid); }

// Each step runs only while the earlier ones succeeded, so the first failure is the one returned.
// Insertable is written twice, under the ProgID and under the class id.
HRESULT registerControlKeys(const std::string& path) {
  const std::string key = clsidKey(CLSID_LineforgeControl);
  HRESULT hr = createClassesRootKey(std::string(kControlProgId) + "\\Insertable");
  for (const char* sub : {"Insertable", "Programmable", "Control"}) {
    if (SUCCEEDED(hr)) hr = createClassesRootKey(key + "\\" + sub);
  }
  if (SUCCEEDED(hr)) hr = setClassesRootText(key + "\\ToolboxBitmap32", "", path + ", 102");
  if (SUCCEEDED(hr)) hr = setClassesRootText(key + "\\MiscStatus", "", "0");
  if (SUCCEEDED(hr)) hr = setClassesRootText(key + "\\MiscStatus\\1", "", "131473");
  if (SUCCEEDED(hr)) hr = setClassesRootText(key + "\\TypeLib", "", guidToString(LIBID_LineforgeActiveX));
  if (SUCCEEDED(hr)) hr = setClassesRootText(key + "\\Version", "", "1.0");
  return hr;
}

}  // namespace

extern "C" {

// The output is nulled before any check, so failures up to the factory query leave null behind.
// The class id is checked before Start(), so asking for a foreign class does not start the engine.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_LineforgeControl && clsid != CLSID_LineforgePropertyPage) return CLASS_E_CLASSNOTAVAILABLE;
  if (!app().Start()) return E_UNEXPECTED;
  if (clsid == CLSID_LineforgeControl) return ClassFactory<CLineforgeControl>::create()->QueryInterface(riid, object);
  return ClassFactory<CLineforgePropertyPage>::create()->QueryInterface(riid, object);
}

HRESULT DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT DllRegisterServer() {
  if (!app().Start()) return E_UNEXPECTED;
  const std::string path = modulePath();
  // The path is stored for other processes to load from, and a relative one would depend on their
  // current directory.
  if (path.empty() || path[0] != '/') return CO_E_DLLNOTFOUND;
  HRESULT hr = registerServerClass(controlClass());
  if (SUCCEEDED(hr)) hr = registerControlKeys(path);
  if (SUCCEEDED(hr)) hr = registerServerClass(pageClass());
  if (SUCCEEDED(hr)) hr = registerTypeLibrary(LIBID_LineforgeActiveX, 1, 0, "Lineforge ActiveX Control Type Library", path);
  return hr;
}

// Unlike registration, this goes on after a failure so that as many keys as possible are removed,
// and returns the first failure in order. If the page and the control both fail after the type
// library succeeds, the page's code is returned. It does not start the library.
HRESULT DllUnregisterServer() {
  HRESULT hr = unregisterTypeLibrary(LIBID_LineforgeActiveX, 1, 0);
  const HRESULT page = unregisterServerClass(pageClass());
  const HRESULT keys = deleteClassesRootTree(clsidKey(CLSID_LineforgeControl));
  const HRESULT insertable = deleteClassesRootTree(std::string(kControlProgId) + "\\Insertable");
  const HRESULT control = unregisterServerClass(controlClass());
  for (HRESULT h : {page, keys, insertable, control}) {
    if (SUCCEEDED(hr) && FAILED(h)) hr = h;
  }
  return hr;
}

HRESULT DllGetTypeLib(REFGUID libid, ITypeLib** lib) {
  if (!lib) return E_POINTER;
  *lib = nullptr;
  if (libid != LIBID_LineforgeActiveX) return TYPE_E_LIBNOTREGISTERED;
  return typelib::typeLibOf(LineforgeActiveX::kLibrary, lib);
}

}  // extern "C"
