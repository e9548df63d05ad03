// Joins the automation objects to the document: the makers behind IDocument's collection, layer,
// search and window members, and the map window's object maker.

#include "engine/automation/automation.h"
#include "engine/document/document.h"
#include "engine/document/document_automation_hooks.h"
#include "engine/document/vtx_wnd.h"

using platform::com::ComPtr;

WindowObjectMaker& EngineWindowObjectMaker();
void InstallScriptBinding(DocumentAutomationHooks& hooks);

void InstallEngineAutomation(DocumentAutomationHooks& hooks) {
  hooks.makeLayers = [](CVTXDocumentCOM& doc, ILayers** cacheSlot) {
    return BindLayersObject(doc.GetLayerList(), cacheSlot, static_cast<IDocument*>(&doc));
  };
  hooks.layerObject = [](CVTXLayer& layer) { return MakeLayerObject(layer); };
  hooks.makeShapes = [](CVTXDocumentCOM& doc, CVTXObjectList shapes) {
    return NewShapesObject(shapes, static_cast<IDocument*>(&doc));
  };
  // The window object is the map window's own, made once by its maker; never a second one here.
  hooks.windowObject = [](CVTXDocumentCOM& doc) -> ComPtr<IWindow> {
    auto* window = dynamic_cast<CVTXWnd*>(doc.GetView());
    return window ? window->GetInterface() : nullptr;
  };
  hooks.makeGrid = [](CVTXGrid& grid, IGrid** cacheSlot) { return MakeGridObject(grid, cacheSlot); };
  hooks.plugInsObject = [](CVTXDocumentCOM& doc) { return doc.GetPlugInsSet().GetInterface(); };
  InstallScriptBinding(hooks);
  if (!CVTXWnd::GetWindowObjectMaker()) CVTXWnd::SetWindowObjectMaker(&EngineWindowObjectMaker());
}
