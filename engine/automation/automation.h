#pragma once
// The engine's automation objects as the rest of the engine makes them: the makers behind the
// engine objects' GetInterface, the value objects that other automation objects hand out, and
// VTXGlobalNS::CreateInstance.

#include "engine/automation/lineforge_foundation.h"
#include "engine/shapes/geometry.h"
#include "platform/com/comptr.h"

#include <list>
#include <vector>

class CVTXObject;
class CVTXType;
class CVTXLayer;
template <class T>
class CIndexedObList;
struct DocumentAutomationHooks;
class CVTXGrid;
class CVTXLog;
class CVTXLogs;
class CVTXPlugInsSet;
class CVTXParameters;
class CVTXDrawParameters;

// The automation object of a shape's kind (IShape handed out; the kind's interface by query), bound
// to the shape and cached in its field. Null for kinds without an automation object yet.
platform::com::ComPtr<IShape> MakeShapeObject(CVTXObject& shape);
// Likewise for a class (IClass; the kind's factory interface by query).
platform::com::ComPtr<IClass> MakeClassObject(CVTXType& type);
platform::com::ComPtr<IParameters> MakeParametersObject(CVTXParameters& map);
// The layer's automation object, bound to the layer and cached in its field.
platform::com::ComPtr<ILayer> MakeLayerObject(CVTXLayer& layer);

// Live collections bound to a list inside an engine object (not owned), cached in `cacheSlot` (no
// reference), kept alive and answered as Parent by `owner`.
platform::com::ComPtr<ILayers> BindLayersObject(const std::vector<CVTXLayer*>& list, ILayers** cacheSlot,
                                                IUnknown* owner);
platform::com::ComPtr<IClasses> BindClassesObject(const std::list<CVTXType*>& list, IClasses** cacheSlot,
                                                  IUnknown* owner);
platform::com::ComPtr<IShapes> BindShapesObject(const CIndexedObList<CVTXObject>& list, IShapes** cacheSlot,
                                                IUnknown* owner);
platform::com::ComPtr<IShapes> BindShapesObject(const std::list<CVTXObject*>& list, IShapes** cacheSlot,
                                                IUnknown* owner);
platform::com::ComPtr<IShapes> BindShapesObject(const std::vector<CVTXObject*>& list, IShapes** cacheSlot,
                                                IUnknown* owner);
// The shapes a client's shapes collection holds, in order; false when it is Nothing, not one of the
// engine's shape collections, detached, or holds a shape that is gone.
bool ShapesOfCollection(IUnknown* shapes, std::vector<CVTXObject*>& out);
// A collection of its own over `shapes`, as a search result: it holds the shapes' automation objects,
// so a shape deleted later answers 0x800A6001 instead of being read from freed memory.
platform::com::ComPtr<IShapes> NewShapesObject(const std::vector<CVTXObject*>& shapes, IUnknown* owner);

// The grid's automation object, bound to the grid, cached in `cacheSlot`, its owner the grid's document.
platform::com::ComPtr<IGrid> MakeGridObject(CVTXGrid& grid, IGrid** cacheSlot);

// The plug-in set's collection object, bound to the set and cached in it, its owner the set's document.
platform::com::ComPtr<IPlugIns> MakePlugInsObject(CVTXPlugInsSet& set);
// A shape's plug-in links: a new link package of the shape, owned by the object, cached in `cacheSlot`,
// kept alive and answered as Parent by `owner`.
platform::com::ComPtr<IPlugInLinks> MakePlugInLinksObject(CVTXObject& shape, IPlugInLinks** cacheSlot,
                                                          IUnknown* owner);
// The log object, bound to the log and cached in it, its owner the host's application object.
platform::com::ComPtr<ILog> MakeLogObject(CVTXLogs& logs);
// A log entry's message object, cached in the entry; its owner is the host's ILog. Fails with the
// host's status when the host has no application object or its Log cannot be read.
HRESULT MakeMessageObject(CVTXLog& entry, IMessage** out);
// Fills the document's automation makers and installs the map window's object maker.
void InstallEngineAutomation(DocumentAutomationHooks& hooks);
// The shape's own drawing parameters are about to be replaced or dropped: the styles object the
// shape's automation object caches (may be null) is detached, so a client still holding it gets
// errors instead of reaching the freed record.
void ForgetShapeStyles(IShape* shapeObject);

// Independent value objects: each owns its copy, with no owner and no notify target.
platform::com::ComPtr<IPoint> NewPointObject(const CDPoint& p);
platform::com::ComPtr<IRect> NewRectObject(const CDRect& r);
platform::com::ComPtr<IStyles> NewStylesObject(const CVTXDrawParameters& vp);

// Bound value objects: bound in place to `data` (not owned), cached in `cacheSlot`, kept alive
// owner `owner`, telling `notify` (an IOwnerNotify) after every change.
platform::com::ComPtr<IPoint> BindPointObject(CDPoint& data, IPoint** cacheSlot, IUnknown* owner, IUnknown* notify);
platform::com::ComPtr<IRect> BindRectObject(CDRect& data, IRect** cacheSlot, IUnknown* owner, IUnknown* notify);
platform::com::ComPtr<IStyles> BindStylesObject(CVTXDrawParameters& data, IStyles** cacheSlot, IUnknown* owner,
                                                IUnknown* notify);

namespace VTXGlobalNS {

// One of the engine's own creatable automation objects by its class id, asked for IUnknown; null for
// an id the engine does not (yet) make. Point, Rect, Styles and Parameters come unbound: their
// members answer 0x800A6001 until they are attached through IProxy.
platform::com::ComPtr<IUnknown> CreateInstance(REFCLSID clsid);

}  // namespace VTXGlobalNS
