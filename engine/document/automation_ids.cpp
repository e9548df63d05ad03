/*
 * Hands out identifiers from the type library header without passing that header on to callers.
 */
#include "engine/document/automation_ids.h"

#include "engine/automation/lineforge_foundation.h"

namespace VTXGlobalNS {

const GUID& DocumentEventsIID() { return DIID_IDocumentEvents; }

const DocumentEventIds& DocumentEventDispids() {
  namespace ev = dispid::IDocumentEvents;
  // The values are matched to the struct by position alone. All fields are DISPIDs, so a swapped
  // pair would still compile and report the wrong event; change both lists together.
  static const DocumentEventIds ids{
      ev::Open,           ev::Close,           ev::BeforeSave,        ev::ScaleChange,     ev::ScrollChange,
      ev::ParametersChange, ev::ActiveLayerChange, ev::LayerCreate,   ev::LayerDelete,     ev::LayerChange,
      ev::LayersChange,   ev::ActiveClassChange, ev::ClassCreate,     ev::ClassDelete,     ev::ClassChange,
      ev::ShapeCreate,    ev::ShapeDelete,     ev::ShapeChange,       ev::SelectionChange, ev::ConnectionCreate,
      ev::ConnectionDelete, ev::BeforeScaleChange, ev::BeforeScrollChange,
  };
  return ids;
}

const GUID& LayerClassID() { return CLSID_Layer; }

}  // namespace VTXGlobalNS
