#pragma once
// The engine's automation objects as the rest of the engine makes them: the makers behind the
// engine objects' GetInterface, the value objects that other automation objects hand out, and
// VTXGlobalNS::CreateInstance.

#include "engine/automation/lineforge_foundation.h"
#include "engine/shapes/geometry.h"
#include "platform/com/comptr.h"

class CVTXObject;
class CVTXType;
class CVTXParameters;
class CVTXDrawParameters;

// The automation object of a shape's kind (IShape handed out; the kind's interface by query), bound
// to the shape and cached in its field. Null for kinds without an automation object yet.
platform::com::ComPtr<IShape> MakeShapeObject(CVTXObject& shape);
// Likewise for a class (IClass; the kind's factory interface by query).
platform::com::ComPtr<IClass> MakeClassObject(CVTXType& type);
platform::com::ComPtr<IParameters> MakeParametersObject(CVTXParameters& map);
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
