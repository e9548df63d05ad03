// A plug-in library for the plug-in tests: one class, "QelvarTest.PlugIn", that counts its loads.
// It answers its calls through the interface only; late-bound calls are not served.

#include "engine/automation/lineforge_foundation.h"
#include "platform/com/comobject.h"
#include "platform/com/registry.h"
#include "platform/com/server.h"

namespace {

using namespace platform::com;

// DllGetClassObject compares against this id and plugInClass registers it, so the id clients find
// in the registry is the one the library answers to.
constexpr CLSID kClsid = guid("5B0F6C2E-7A31-4D0B-9E55-1C2D3E4F5A60");
// Shared by the instances in the process and not lowered by Unload, so it counts loads made so far
// and not plug-ins currently loaded.
int loads = 0;

class PlugIn : public IPlugIn {
 public:
  using Interfaces = InterfaceTable<IPlugIn, Via<IDispatch, IPlugIn>>;
  HRESULT GetTypeInfoCount(UINT* count) override {
    // Zero says there is no type information, which agrees with GetTypeInfo and the late-bound
    // calls below returning E_NOTIMPL.
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // The argument is ignored, so a load with a null object counts too.
  HRESULT Load(IDispatch*) override {
    ++loads;
    return S_OK;
  }
  HRESULT Unload(LONG) override { return S_OK; }
  HRESULT GetPlugInInfo(BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT Configure() override { return S_OK; }
  HRESULT OnLink(IDispatch*, BSTR, VARIANT) override { return S_OK; }
  HRESULT BeforeDraw(LONG, double, double, double, double, LONG, LONG) override { return S_OK; }
  HRESULT AfterDraw(LONG, double, double, double, double, LONG, LONG) override { return S_OK; }
};

// Registering and unregistering both start from this description, so the entries that are removed
// match those that were written.
ServerClass plugInClass() {
  ServerClass c;
  c.clsid = kClsid;
  c.description = "Test plug-in";
  c.progId = "QelvarTest.PlugIn.1";
  c.versionIndependentProgId = "QelvarTest.PlugIn";
  // The address of a function inside this library identifies the module whose path is registered,
  // whichever program has loaded it.
  c.modulePath = modulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  return c;
}

}  // namespace

extern "C" {

int QelvarTestPlugInLoads() { return loads; }

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  // Only a null `object` leaves nothing to clear; the later failures return with the caller's
  // pointer already null.
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
  // `riid` is asked of the class factory, not of the plug-in, so a caller normally passes
  // IClassFactory.
  return ClassFactory<PlugIn>::create()->QueryInterface(riid, object);
}

HRESULT DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }
HRESULT DllRegisterServer() { return registerServerClass(plugInClass()); }
HRESULT DllUnregisterServer() { return unregisterServerClass(plugInClass()); }

}  // extern "C"
