/*
 * Hands out the engine's type library by its GUID, clearing the output before refusing any other.
 */
#include "engine/automation/typelib.h"

extern "C" HRESULT DllGetTypeLib(REFGUID libid, ITypeLib** lib) {
  if (!lib) return E_POINTER;
  *lib = nullptr;
  if (libid != LIBID_LineforgeFoundation) return TYPE_E_LIBNOTREGISTERED;
  return platform::com::typelib::typeLibOf(LineforgeFoundation::kLibrary, lib);
}
