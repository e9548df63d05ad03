#pragma once
// The entry points an in-process server library exports, by these names and with C linkage.
//   DllGetClassObject    the factory of one of its classes (CLASS_E_CLASSNOTAVAILABLE for others)
//   DllCanUnloadNow      S_OK when no object or lock of the module is alive, else S_FALSE
//   DllRegisterServer    writes its classes' keys (registry.h)
//   DllUnregisterServer  removes them

#include "platform/com/com.h"

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}

namespace platform::com {
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using DllEntryFunction = HRESULT (*)();
}  // namespace platform::com
