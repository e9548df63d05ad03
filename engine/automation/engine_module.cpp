// Stands in for the engine library in tests: its registration entry points and its type library
// getter, in one loadable module.

#include "engine/automation/typelib.h"
#include "engine/document/registration.h"

// Referenced so that the linker keeps them from the static libraries.
extern const void* const qelvarEngineModuleKeep[];
const void* const qelvarEngineModuleKeep[] = {reinterpret_cast<const void*>(&DllGetTypeLib),
                                              reinterpret_cast<const void*>(&DllRegisterServer),
                                              reinterpret_cast<const void*>(&DllUnregisterServer)};
