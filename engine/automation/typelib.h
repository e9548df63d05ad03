#pragma once
// The engine's type library, LineforgeFoundation: the object model's interfaces, GUIDs and
// enumerations (generated from the description beside this file), and the getter the engine library
// exports so that LoadRegTypeLib finds the library once it is registered.

#include "engine/automation/lineforge_foundation.h"
#include "platform/com/typeinfo.h"

extern "C" HRESULT DllGetTypeLib(REFGUID libid, ITypeLib** lib);
