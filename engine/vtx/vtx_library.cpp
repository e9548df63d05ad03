// The shared engine library's own file: the rooms it is made of bring everything else. A host
// finds the library's exports (DllRegisterServer, DllUnregisterServer, DllGetTypeLib,
// CombineWithVTX and the engine's classes) by name.

#include "engine/automation/typelib.h"
#include "engine/document/application.h"
#include "engine/document/registration.h"
