// A small in-process server for the registry tests: one class, a type library entry and a category.

#include "platform/com/comobject.h"
#include "platform/com/registry.h"
#include "platform/com/server.h"
#include "platform/com/testserver.h"

namespace {

using namespace platform::com;

// The fixed answer 42 lets the tests recognise an object that came from this library.
class Widget : public ITestWidget {
 public:
  using Interfaces = InterfaceTable<ITestWidget>;
  HRESULT Answer(int32_t* value) override {
    if (!value) return E_POINTER;
    *value = 42;
    return S_OK;
  }
};

// Registering and unregistering both start from this description, so they address the same keys.
ServerClass widgetClass() {
  ServerClass c;
  c.clsid = CLSID_TestWidget;
  c.description = "Test widget";
  c.progId = kTestWidgetProgId;
  c.versionIndependentProgId = kTestWidgetIndependentProgId;
  // The address of a function in this library identifies the file it was loaded from, so a copy of
  // the library registers its own path.
  c.modulePath = modulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  return c;
}

}  // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_TestWidget) return CLASS_E_CLASSNOTAVAILABLE;
  // The temporary factory pointer releases its reference after the call, leaving the caller's as
  // the only one; if the interface is not supported, the factory goes away.
  return ClassFactory<Widget>::create()->QueryInterface(riid, object);
}

HRESULT DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT DllRegisterServer() {
  const ServerClass c = widgetClass();
  // Each step runs only if the one before succeeded, and the first failure is what the caller
  // gets.
  HRESULT hr = registerServerClass(c);
  if (SUCCEEDED(hr)) hr = registerTypeLibrary(LIBID_TestWidget, 1, 0, "Test widget library", c.modulePath);
  if (SUCCEEDED(hr)) hr = registerCategory(CATID_TestWidgets, 0x409, "Test widgets");
  return hr;
}

HRESULT DllUnregisterServer() {
  // Undoes the registration in reverse order, again stopping at the first failure.
  HRESULT hr = unregisterCategory(CATID_TestWidgets);
  if (SUCCEEDED(hr)) hr = unregisterTypeLibrary(LIBID_TestWidget, 1, 0);
  if (SUCCEEDED(hr)) hr = unregisterServerClass(widgetClass());
  return hr;
}

}  // extern "C"
