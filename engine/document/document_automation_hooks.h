#pragma once
// DocumentAutomationHooks: where the collection, layer, window, grid and plug-in automation objects
// and the script binding join the document. The document answers IDocument members through these
// makers; until a maker is installed the member answers S_OK with Nothing (False for
// ConnectObject and DisconnectObject), so hosts keep running on a document without them.
//
// Installed once, at start-up, by the library that makes those objects.

#include "engine/automation/lineforge_foundation.h"
#include "engine/shapes/object.h"
#include "platform/com/comptr.h"

#include <functional>
#include <string>

class CVTXDocumentCOM;
class CVTXGrid;
class CVTXLayer;

struct DocumentAutomationHooks {
  // The layers collection bound to the document's layer list; the document caches it in `cacheSlot`
  // (no reference) and detaches it when it goes.
  std::function<platform::com::ComPtr<ILayers>(CVTXDocumentCOM& doc, ILayers** cacheSlot)> makeLayers;
  // A layer's automation object (made and cached by the layer's side).
  std::function<platform::com::ComPtr<ILayer>(CVTXLayer& layer)> layerObject;
  // A new shapes collection owning `shapes`, with the document as its owner.
  std::function<platform::com::ComPtr<IShapes>(CVTXDocumentCOM& doc, CVTXObjectList shapes)> makeShapes;
  // The document's map window's automation object; Nothing without a window.
  std::function<platform::com::ComPtr<IWindow>(CVTXDocumentCOM& doc)> windowObject;
  // The grid's automation object, bound to `grid` and cached in `cacheSlot` (no reference).
  std::function<platform::com::ComPtr<IGrid>(CVTXGrid& grid, IGrid** cacheSlot)> makeGrid;
  // The plug-in set's collection object.
  std::function<platform::com::ComPtr<IPlugIns>(CVTXDocumentCOM& doc)> plugInsObject;
  // The page script binding.
  std::function<void(CVTXDocumentCOM& doc, IDispatch* pageDocument)> setIEDocument;
  std::function<bool(CVTXDocumentCOM& doc, const std::string& name, IDispatch* object)> connectObject;
  std::function<bool(CVTXDocumentCOM& doc, const std::string& name)> disconnectObject;
  std::function<void(CVTXDocumentCOM& doc)> removeAllEventSinks;

  static DocumentAutomationHooks& Get();

  // Conveniences for the engine's side: null when no maker is installed.
  static platform::com::ComPtr<IGrid> MakeGridObject(CVTXGrid& grid, IGrid** cacheSlot);
  // Detaches (through IProxy) and lets go of a cached automation object; null is fine.
  static void DropObject(IUnknown* object);
};
