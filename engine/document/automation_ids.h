#pragma once
// The identities the document takes from the engine's type library: its event interface with the
// DISPIDs of the events, and the layer class whose identifier signs layer bodies. They are read
// from the generated library header in a translation unit of their own, because that header also
// declares the object model's enumerations, which the engine declares for itself.

#include "platform/com/dispatch.h"

namespace VTXGlobalNS {

struct DocumentEventIds {
  DISPID open, close, beforeSave, scaleChange, scrollChange, parametersChange;
  DISPID activeLayerChange, layerCreate, layerDelete, layerChange, layersChange;
  DISPID activeClassChange, classCreate, classDelete, classChange;
  DISPID shapeCreate, shapeDelete, shapeChange, selectionChange;
  DISPID connectionCreate, connectionDelete, beforeScaleChange, beforeScrollChange;
};

const GUID& DocumentEventsIID();
const DocumentEventIds& DocumentEventDispids();
// The layer class identifier.
const GUID& LayerClassID();

}  // namespace VTXGlobalNS
