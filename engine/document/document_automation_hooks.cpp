/*
 * Builds the hook table on first use by passing an empty one to InstallEngineAutomation; the
 * static helpers cope with a grid maker that is not installed and with a null object.
 */
#include "engine/document/document_automation_hooks.h"

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"

DocumentAutomationHooks& DocumentAutomationHooks::Get() {
  static DocumentAutomationHooks hooks = [] {
    DocumentAutomationHooks made;
    InstallEngineAutomation(made);
    return made;
  }();
  return hooks;
}

platform::com::ComPtr<IGrid> DocumentAutomationHooks::MakeGridObject(CVTXGrid& grid, IGrid** cacheSlot) {
  const auto& make = Get().makeGrid;
  return make ? make(grid, cacheSlot) : nullptr;
}

void DocumentAutomationHooks::DropObject(IUnknown* object) {
  if (object) DropProxy(object);
}
