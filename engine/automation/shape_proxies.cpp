// The shape automation objects: IShape's members shared by every kind (CShapeProxy), then each
// kind's own members from slot 42 on. Members that change the geometry or the look of a shape ask
// for a repaint of its area before and after the change, so both the old and the new extent are
// drawn again.

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/document/layer.h"
#include "engine/document/application.h"
#include "engine/document/strings.h"
#include "engine/shapes/arc.h"
#include "engine/shapes/composition.h"
#include "engine/shapes/group.h"
#include "engine/shapes/line.h"
#include "engine/shapes/polygon.h"
#include "engine/shapes/selection.h"
#include "engine/shapes/rectangle.h"
#include "engine/shapes/text.h"
#include "engine/shapes/type.h"
#include "platform/com/bstr.h"

#include <iterator>

using platform::com::ComObject;
using platform::com::ComPtr;
using namespace VTXGlobalNS;

namespace {

constexpr unsigned kRepaintBoth = 3;

// ProxyReportError supplies the HRESULT, so a member can report the message and leave in one
// return statement. Members test detached() first, so a script holding an object whose shape is
// gone gets this error even when its other arguments are bad too.
HRESULT destroyed() { return ProxyReportError(IDS_ERR_OBJECT_DESTROYED); }
HRESULT illegalArgument() { return ProxyReportError(IDS_ERR_ILLEGAL_ARGUMENT); }

// Repaints the shape's area now and again when it goes out of scope.
class Repaints {
 public:
  // Bound to the shape by reference, so the shape must outlive the guard. Members create it after
  // their argument checks, which keeps a refused call from causing a repaint. Its destructor also
  // runs on early returns, and after any RecalcArea in the member's body, so the second request
  // sees the new extent.
  explicit Repaints(CVTXObject& shape) : shape_(shape) { shape_.QueryRepaint(kRepaintBoth); }
  ~Repaints() { shape_.QueryRepaint(kRepaintBoth); }
  Repaints(const Repaints&) = delete;
  Repaints& operator=(const Repaints&) = delete;

 private:
  CVTXObject& shape_;
};

// The engine object's automation object asked for interface I (null stays null).
template <class I, class F>
HRESULT handOut(const ComPtr<F>& family, I** out) {
  // Clearing the result before the family check means a null family yields S_OK with a null
  // pointer, which scripts read as "nothing there" and not as an error.
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!family) return S_OK;
  return family->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

// What the shape itself may ask of its automation object, whatever its kind.
class ShapeStylesHolder {
 public:
  virtual void forgetStyles() = 0;

 protected:
  // Protected and not virtual, so nobody can delete an automation object through this side
  // interface; its lifetime stays with COM reference counting.
  ~ShapeStylesHolder() = default;
};

// Kind is the COM interface the object presents, and static_cast<Kind*>(this) is passed as the
// owner when child objects are made. Shape is the engine class that shape() casts to. The usual
// order in a member is detached(), then the out pointer, then the work on object_; keep it, since
// object_ must not be used once the shape is gone.
template <class Kind, const platform::com::typelib::TypeData& coclass, class Shape>
class CShapeProxy : public ProxyBase<Kind, IShape, CVTXObject, coclass>,
                    public OwnerNotifyTarget,
                    public ShapeStylesHolder {
 protected:
  using Base = ProxyBase<Kind, IShape, CVTXObject, coclass>;
  using Base::detached;
  using Base::object_;

  // An unchecked downcast. It holds because MakeShapeObject picks the proxy class by the shape's
  // class id, so a new kind must be paired there with the engine class that its proxy names. Call
  // it only after detached() has been ruled out.
  Shape& shape() const { return static_cast<Shape&>(*object_); }

 public:
  HRESULT get_Name(BSTR* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = platform::com::bstrFromCp1251(object_->GetName());
    return S_OK;
  }
  // Names are stored in code page 1251, so characters outside that page cannot survive a write
  // followed by a read.
  HRESULT put_Name(BSTR value) override {
    if (detached()) return destroyed();
    object_->SetName(platform::com::bstrToCp1251(value));
    return S_OK;
  }
  HRESULT get_ClassID(KvtClassEnum* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = object_->GetClassId();
    return S_OK;
  }
  // The arguments are evaluated before groupOf can test detached(), hence the null test on object_
  // here. For a destroyed shape the null group is passed along and groupOf still reports the
  // destroyed error.
  HRESULT get_Group(IGroup** pVal) override { return groupOf(object_ ? object_->GetGroupPtr() : nullptr, pVal); }
  HRESULT get_RootGroup(IGroup** pVal) override {
    return groupOf(object_ ? object_->GetRootGroupPtr() : nullptr, pVal);
  }
  // The four area getters share area() and differ in the side they compute. With left 10 and right
  // 35, AreaLeft gives 10 and AreaWidth gives 35 - 10 = 25.
  HRESULT get_AreaLeft(double* pVal) override { return area(pVal, [](const CDRect& r) { return r.left; }); }
  HRESULT get_AreaTop(double* pVal) override { return area(pVal, [](const CDRect& r) { return r.top; }); }
  HRESULT get_AreaWidth(double* pVal) override {
    return area(pVal, [](const CDRect& r) { return r.right - r.left; });
  }
  HRESULT get_AreaHeight(double* pVal) override {
    return area(pVal, [](const CDRect& r) { return r.bottom - r.top; });
  }
  HRESULT get_Layer(ILayer** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // A dynamic_cast of a null pointer gives null, so a shape without a layer and a link that is
    // not a CVTXLayer both end as S_OK with a null result.
    auto* layer = dynamic_cast<CVTXLayer*>(object_->GetLayer());
    return layer ? layer->GetInterface().copyTo(pVal) : S_OK;
  }
  HRESULT get_Selected(VARIANT_BOOL* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    // The selection belongs to the layer, so a shape that has no layer counts as not selected.
    LayerLink* layer = object_->GetLayer();
    *pVal = ToVariantBool(layer && layer->GetSelection().Has(object_));
    return S_OK;
  }
  // True when the shape has drawing parameters of its own; otherwise it is drawn with those of its
  // class. get_Styles and put_Styles depend on this state.
  HRESULT get_CustomDraw(VARIANT_BOOL* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = ToVariantBool(object_->GetPrivateVP() != nullptr);
    return S_OK;
  }
  // Any value but VARIANT_FALSE switches own styles on. If the shape already has its own record,
  // that record is kept as it is, so setting the property to true twice does not reset changes
  // made in between.
  HRESULT put_CustomDraw(VARIANT_BOOL value) override {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    if (value == VARIANT_FALSE) {
      // The cached styles object goes with the parameters (SetPrivateVP detaches it).
      object_->SetPrivateVP(nullptr);
    } else if (!object_->GetPrivateVP()) {
      // With no private record the active parameters are those of the class. Starting from a copy
      // of them keeps the look unchanged at the moment of the switch.
      const CVTXDrawParameters classParameters = object_->GetActiveVP();
      object_->SetPrivateVP(&classParameters);
    }
    // Runs before the guard goes out of scope, so the closing repaint covers the recalculated
    // area. The other members that recalculate under a guard rely on the same order.
    object_->RecalcArea();
    return S_OK;
  }
  // Gives S_OK with null while the shape uses its class's styles; CustomDraw has to be switched on
  // first. The cast drops const because the styles object is bound to the shape's own record, not
  // to a copy, and reports its changes back through notify_ to OnOwnedChanged.
  HRESULT get_Styles(IStyles** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    auto* own = const_cast<CVTXDrawParameters*>(object_->GetPrivateVP());
    if (!own) return S_OK;
    return HandOutCached(styles_, pVal, [&] {
      return BindStylesObject(*own, &styles_, static_cast<Kind*>(this), notify_.unknown());
    });
  }
  HRESULT put_Styles(IStyles* value) override {
    if (detached()) return destroyed();
    const CVTXDrawParameters* given = ResolveProxy<CVTXDrawParameters, IStyles>(value);
    if (!given) return E_POINTER;
    // Assigning styles does not switch own styles on by itself: a shape still drawn with its
    // class's parameters is refused, and the caller must set CustomDraw beforehand.
    if (!object_->GetPrivateVP()) return ProxyReportError(IDS_ERR_NO_OWN_STYLES);
    // Copied before the shape's record is replaced: `given` may be that record.
    const CVTXDrawParameters copy = *given;
    Repaints repaints(*object_);
    object_->SetPrivateVP(&copy);  // detaches the cached styles object first
    object_->RecalcArea();
    return S_OK;
  }
  HRESULT get_Index(LONG* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    long index = -1;
    CVTXType* type = object_->GetType();
    // The index is set back to -1 when the lookup fails, so the result does not depend on what
    // GetShapeIndex left in the variable. A shape without a class reports -1 as well.
    if (!type || !type->GetShapeIndex(object_, index)) index = -1;
    *pVal = index;
    return S_OK;
  }
  // In a list A, B, C, D, setting A's index to 2 first leaves B, C, D and then inserts before D,
  // giving B, C, A, D, so A reads back 2. Every negative value is turned into -1, which means
  // last. A shape without a class is left alone and the call still succeeds.
  HRESULT put_Index(LONG value) override {
    if (detached()) return destroyed();
    CVTXType* type = object_->GetType();
    if (!type) return S_OK;
    // Taken out first: the index counts in the list without the shape; no element there, last.
    type->DetachShape(object_);
    object_->AttachToType(value >= 0 ? value : -1);
    return S_OK;
  }
  HRESULT get_Links(IPlugInLinks** pVal) override {
    if (detached()) return destroyed();
    return HandOutCached(links_, pVal, [&] { return MakePlugInLinksObject(*object_, &links_, static_cast<Kind*>(this)); });
  }
  HRESULT get_Application(IApplication** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return GetCOMApplication().GetInterface().copyTo(pVal);
  }
  HRESULT get_Parent(IClass** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CVTXType* type = object_->GetType();
    return type ? type->GetInterface().copyTo(pVal) : S_OK;
  }
  HRESULT get_Parameters(IParameters** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // A shape may have no parameter set yet. An empty one is attached on first access, so reading
    // this property can change the shape, and the pointer is fetched again afterwards because the
    // earlier one was null.
    if (!object_->GetParameters()) {
      const CVTXParameters empty;
      object_->SetParameters(&empty);
    }
    ComPtr<IParameters> map = object_->GetParameters()->GetInterface();
    if (!map) return E_OUTOFMEMORY;
    ComPtr<IProxy> binding = map.template as<IProxy>();
    // The map comes from the parameter set and not from this object, so it has to be told its
    // owner here, on each call.
    if (binding) binding->SetOwner(static_cast<Kind*>(this));
    return map.copyTo(pVal);
  }
  HRESULT get_ID(LONG* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = object_->GetID();
    return S_OK;
  }
  HRESULT get_Angle(double* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = object_->GetAngle();
    return S_OK;
  }
  HRESULT get_ConnectedShapesCount(LONG* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(object_->ConnectedObjectsCount());
    return S_OK;
  }
  HRESULT Move(double AddToX, double AddToY) override {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    object_->Move(CDSize{AddToX, AddToY});
    return S_OK;
  }
  HRESULT Rotate(double Angle, double CenterX, double CenterY) override {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    object_->Rotate(Angle, CDPoint{CenterX, CenterY});
    return S_OK;
  }
  HRESULT HitTest(double X, double Y, VARIANT_BOOL* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    const CDPoint p{X, Y};
    double tolerance = 0;
    *pVal = ToVariantBool(object_->HitAreaEx(p, tolerance) && object_->HitTest(p));
    return S_OK;
  }
  // The Repaints guard cannot be used here: its destructor would touch the shape after it has been
  // deleted. One request is made while the shape still exists, and the pointer is copied to a
  // local because object_ is reset during the call.
  HRESULT Delete() override {
    if (detached()) return destroyed();
    object_->QueryRepaint(kRepaintBoth);
    // The shape's destructor detaches this object (and its styles object).
    CVTXObject* shape = object_;
    shape->Delete();
    return S_OK;
  }
  HRESULT Clone(IShape** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CVTXObject* copy = object_->Clone(nullptr, nullptr);
    if (!copy) return E_OUTOFMEMORY;
    // The copy must join a class's list to become part of the document; -1 puts it last, as in
    // put_Index. Its automation object is requested after that.
    copy->AttachToType(-1);
    return copy->GetInterface().copyTo(pVal);
  }
  HRESULT ChangeClass(IClass* NewClass) override {
    if (detached()) return destroyed();
    if (!NewClass) return illegalArgument();
    CVTXType* type = ResolveProxy<CVTXType, IClass>(NewClass);
    if (!type) return E_POINTER;
    // A shape may only move to a class of its own kind, so a line cannot be given a polygon's
    // class. This also keeps the pairing of proxy and engine class that shape() relies on.
    if (type->GetClassId() != object_->GetClassId()) return illegalArgument();
    Repaints repaints(*object_);
    object_->ChangeType(type);
    object_->RecalcArea();
    return S_OK;
  }
  HRESULT Select(KvtSelectionEnum Options) override {
    if (detached()) return destroyed();
    // A member of a group cannot be selected on its own. Unselect has no such condition.
    if (object_->GetGroupPtr()) return ProxyReportError(IDS_ERR_GROUP_MEMBER);
    object_->Select(Options);
    return S_OK;
  }
  HRESULT Unselect() override {
    if (detached()) return destroyed();
    object_->Unselect();
    return S_OK;
  }
  HRESULT GetConnectedShape(LONG Index, IShape** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const auto& connections = object_->GetConnectedObjects();
    // Valid indexes run from 0 to size - 1. The sign is tested before the cast to size_t, which
    // would turn -1 into a huge number. With three connections, 2 is accepted and 3 is refused.
    if (Index < 0 || static_cast<std::size_t>(Index) >= connections.size()) return illegalArgument();
    // Steps from the beginning to the wanted entry and takes the second half of the pair, the
    // shape at the other end. That pointer may be null, which is answered like a bad index.
    CVTXObject* other = std::next(connections.begin(), Index)->second;
    if (!other) return illegalArgument();
    return other->GetInterface().copyTo(pVal);
  }
  HRESULT get_Visible(VARIANT_BOOL* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = ToVariantBool(object_->GetShapeVisible());
    return S_OK;
  }
  HRESULT put_Visible(VARIANT_BOOL value) override {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    object_->SetShapeVisible(IsTrue(value));
    object_->RecalcArea();
    return S_OK;
  }

  // Reached through ForgetShapeStyles. The styles object is bound to the shape's private record,
  // so it has to be dropped when that record is replaced or removed.
  void forgetStyles() override { DropProxy(styles_); }

  // The shape's own styles changed.
  HRESULT OnOwnedChanged(const double* oldTension) override {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    const KvtClassEnum id = object_->GetClassId();
    if (oldTension && (id == ciLine || id == ciPolygon)) object_->TransformContour(*oldTension);
    object_->RecalcArea();
    return S_OK;
  }

 protected:
  // Runs when the shape goes away. Child objects a script still holds are dropped here, so they do
  // not go on working with a shape that no longer exists. A kind that caches further children must
  // extend this, as CGroupProxy does.
  void onDetached() override {
    DropProxy(styles_);
    DropProxy(links_);
  }

  // The side is computed from the shape's stored area, so a member that changes the geometry has
  // to bring that area up to date before these values are right.
  template <class F>
  HRESULT area(double* pVal, F side) {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = side(object_->GetArea());
    return S_OK;
  }
  // Takes the group as CVTXObject and lets handOut query for IGroup, because the engine object's
  // automation object is held as a more general interface. No group gives S_OK with null.
  HRESULT groupOf(CVTXObject* group, IGroup** pVal) {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return group ? handOut(group->GetInterface(), pVal) : S_OK;
  }

  // Raw pointers that hold no reference of their own. Their addresses are passed to the functions
  // that create the child objects, and repeated reads go through HandOutCached, so a script gets
  // the same object while it lives.
  IStyles* styles_ = nullptr;
  IPlugInLinks* links_ = nullptr;
  // Passed to the styles object as the party to notify; it forwards to this object's
  // OnOwnedChanged.
  OwnerNotify notify_{*this};
};

// --- lines and polygons: one template, the minimum point count apart ---

template <class Kind, const platform::com::typelib::TypeData& coclass, class Shape, LONG kMinimum>
class CLineKindProxy : public CShapeProxy<Kind, coclass, Shape> {
  using Base = CShapeProxy<Kind, coclass, Shape>;
  using Base::detached;
  using Base::object_;
  using Base::shape;

 public:
  HRESULT get_Nodes(VARIANT* pVal) override {
    if (detached()) return destroyed();
    CDPointList nodes;
    shape().GetContour(nodes);
    return pointArray(nodes, pVal);
  }
  // Replaces the contour nodes, while put_ControlPoints replaces the full point list. Both go
  // through putPoints and differ in the setter they pass.
  HRESULT put_Nodes(VARIANT value) override {
    return putPoints(value, [](Shape& s, const CDPointList& points) { return s.SetContour(points); });
  }
  HRESULT get_NodesCount(LONG* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = shape().GetNodeCount();
    return S_OK;
  }
  // Index is the position the new node gets. With four nodes, 0 adds at the head, 2 inserts before
  // the present node 2, and 4, 9 or -1 all append at the tail. No index is refused.
  HRESULT AddNode(double X, double Y, LONG Index) override {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    const CDPoint p{X, Y};
    const int count = shape().GetNodeCount();
    if (Index == 0) {
      shape().AddNode(p, cpHead);
    } else if (Index > 0 && Index < count) {
      shape().InsertNode(p, cpBefore, Index);
    } else {
      shape().AddNode(p, cpTail);
    }
    return S_OK;
  }
  HRESULT RemoveNode(LONG Index) override {
    if (detached()) return destroyed();
    if (Index < 0 || Index >= shape().GetNodeCount()) return ProxyReportError(IDS_ERR_INVALID_INDEX);
    Repaints repaints(*object_);
    // The range was already checked, but the shape itself may still refuse the removal; the caller
    // sees the same error for both.
    if (!shape().RemoveNode(Index)) return ProxyReportError(IDS_ERR_INVALID_INDEX);
    return S_OK;
  }
  HRESULT get_NodeX(LONG Index, double* pVal) override { return getNode(Index, pVal, &CDPoint::x); }
  HRESULT put_NodeX(LONG Index, double value) override { return putNode(Index, value, &CDPoint::x); }
  HRESULT get_NodeY(LONG Index, double* pVal) override { return getNode(Index, pVal, &CDPoint::y); }
  HRESULT put_NodeY(LONG Index, double value) override { return putNode(Index, value, &CDPoint::y); }
  HRESULT get_ContourKind(KvtContourKindEnum* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = shape().GetContourKind();
    return S_OK;
  }
  HRESULT get_ControlPoints(VARIANT* pVal) override {
    if (detached()) return destroyed();
    return pointArray(shape().GetPoints(), pVal);
  }
  HRESULT put_ControlPoints(VARIANT value) override {
    return putPoints(value, [](Shape& s, const CDPointList& points) { return s.SetPointList(points); });
  }
  HRESULT get_ControlPointsCount(LONG* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = shape().GetPointCount();
    return S_OK;
  }
  HRESULT get_ControlPointX(LONG Index, KvtPosEnum Pos, double* pVal) override {
    return getControl(Index, Pos, pVal, &CDPoint::x);
  }
  HRESULT put_ControlPointX(LONG Index, KvtPosEnum Pos, double value) override {
    return putControl(Index, Pos, value, &CDPoint::x);
  }
  HRESULT get_ControlPointY(LONG Index, KvtPosEnum Pos, double* pVal) override {
    return getControl(Index, Pos, pVal, &CDPoint::y);
  }
  HRESULT put_ControlPointY(LONG Index, KvtPosEnum Pos, double value) override {
    return putControl(Index, Pos, value, &CDPoint::y);
  }

 private:
  // The result is an array whose elements are VARIANTs, the form scripting languages can index.
  // VariantInit treats pVal as uninitialised output, so nothing it held before is freed, and it
  // stays empty if the array cannot be built. On success the array belongs to the caller.
  static HRESULT pointArray(const CDPointList& points, VARIANT* pVal) {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    SAFEARRAY* psa = PointListToSafeArray(points);
    if (!psa) return E_OUTOFMEMORY;
    pVal->vt = VT_ARRAY | VT_VARIANT;
    pVal->parray = psa;
    return S_OK;
  }
  // The whole input is converted before the shape is touched, so a value that is no array, or has
  // fewer points than kMinimum, leaves the shape unchanged. Two points are enough for a line but
  // are refused for a polygon. The second repaint is requested only when the setter accepted the
  // points.
  template <class Set>
  HRESULT putPoints(const VARIANT& value, Set set) {
    if (detached()) return destroyed();
    SAFEARRAY* psa = VariantArrayOf(VT_VARIANT, value);
    CDPointList points;
    if (!psa || !SafeArrayToPointList(psa, points, kMinimum)) return illegalArgument();
    object_->QueryRepaint(kRepaintBoth);
    if (!set(shape(), points)) return illegalArgument();
    object_->QueryRepaint(kRepaintBoth);
    return S_OK;
  }
  HRESULT getNode(LONG Index, double* pVal, double CDPoint::* coordinate) {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    CDPoint p;
    if (!shape().GetNode(Index, p)) return ProxyReportError(IDS_ERR_INVALID_INDEX);
    *pVal = p.*coordinate;
    return S_OK;
  }
  // The node is read first so that the other coordinate is kept: with a node at (3, 5), put_NodeX
  // with 8 writes (8, 5). The same read doubles as the index check, which is why it comes before
  // the repaint.
  HRESULT putNode(LONG Index, double value, double CDPoint::* coordinate) {
    if (detached()) return destroyed();
    CDPoint p;
    if (!shape().GetNode(Index, p)) return ProxyReportError(IDS_ERR_INVALID_INDEX);
    p.*coordinate = value;
    Repaints repaints(*object_);
    shape().SetNode(Index, p);
    return S_OK;
  }
  // Index picks the node and Pos one of the points belonging to it. Since either may be wrong,
  // failure is reported as an illegal argument and not as an invalid index.
  HRESULT getControl(LONG Index, KvtPosEnum Pos, double* pVal, double CDPoint::* coordinate) {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    CDPoint p;
    if (!shape().GetCtrlPoint(Index, Pos, p)) return illegalArgument();
    *pVal = p.*coordinate;
    return S_OK;
  }
  HRESULT putControl(LONG Index, KvtPosEnum Pos, double value, double CDPoint::* coordinate) {
    if (detached()) return destroyed();
    CDPoint p;
    if (!shape().GetCtrlPoint(Index, Pos, p)) return illegalArgument();
    p.*coordinate = value;
    Repaints repaints(*object_);
    shape().SetCtrlPoint(Index, p, Pos);
    return S_OK;
  }
};

class CLineProxy : public CLineKindProxy<ILine, LineforgeFoundation::kLine, CVTXLine, 2> {};
// Uses the same engine class as the line; the interface, the type data and the minimum of three
// points make the difference.
class CPolygonProxy : public CLineKindProxy<IPolygon, LineforgeFoundation::kPolygon, CVTXLine, 3> {};

// --- rectangles and arcs: an arc is a rectangle whose ellipse gives the arc ---

template <class Kind, const platform::com::typelib::TypeData& coclass, class Shape>
class CRectangleKindProxy : public CShapeProxy<Kind, coclass, Shape> {
 protected:
  using Base = CShapeProxy<Kind, coclass, Shape>;
  using Base::detached;
  using Base::object_;
  using Base::shape;

  // Takes its value through a callable that gets the typed shape, so the checks for a destroyed
  // shape and a null result stand in one place for rectangle and arc getters.
  template <class T, class Get>
  HRESULT read(T* pVal, Get get) {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = get(shape());
    return S_OK;
  }
  // Surrounds the change with repaints but does not recalculate the area itself. A change that
  // needs this has to do it inside the callable, as put_IsClockWise does.
  template <class Set>
  HRESULT write(Set set) {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    set(shape());
    return S_OK;
  }
  // The engine returns its origin as an indexable set of points, and the first one serves as X and
  // Y.
  static CDPoint origin(const CVTXRectangle& r) { return r.GetOrigin()[0]; }

 public:
  HRESULT get_X(double* pVal) override {
    return read(pVal, [](const Shape& s) { return origin(s).x; });
  }
  // SetOrigin takes a whole point, so the other coordinate is read back and passed again: from
  // (10, 20), put_X with 15 sets (15, 20). put_Y mirrors this.
  HRESULT put_X(double value) override {
    return write([&](Shape& s) { s.SetOrigin(CDPoint{value, origin(s).y}); });
  }
  HRESULT get_Y(double* pVal) override {
    return read(pVal, [](const Shape& s) { return origin(s).y; });
  }
  HRESULT put_Y(double value) override {
    return write([&](Shape& s) { s.SetOrigin(CDPoint{origin(s).x, value}); });
  }
  HRESULT get_Width(double* pVal) override {
    return read(pVal, [](const Shape& s) { return s.GetWidth(); });
  }
  HRESULT put_Width(double value) override {
    return write([&](Shape& s) { s.SetWidth(value); });
  }
  HRESULT get_Height(double* pVal) override {
    return read(pVal, [](const Shape& s) { return s.GetHeight(); });
  }
  HRESULT put_Height(double value) override {
    return write([&](Shape& s) { s.SetHeight(value); });
  }
};

class CRectangleProxy : public CRectangleKindProxy<IRectangle, LineforgeFoundation::kRectangle, CVTXRectangle> {
 public:
  HRESULT get_PicturePath(BSTR* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = platform::com::bstrFromCp1251(shape().GetFileName());
    return S_OK;
  }
  HRESULT put_PicturePath(BSTR value) override {
    return write([&](CVTXRectangle& s) { s.SetFileName(platform::com::bstrToCp1251(value)); });
  }
};

class CArcProxy : public CRectangleKindProxy<IArc, LineforgeFoundation::kArc, CVTXArc> {
 public:
  HRESULT get_Kind(KvtArcTypeEnum* pVal) override {
    return read(pVal, [](const CVTXArc& s) { return s.GetShape(); });
  }
  HRESULT put_Kind(KvtArcTypeEnum value) override {
    return write([&](CVTXArc& s) { s.SetShape(value); });
  }
  HRESULT get_AngleFrom(double* pVal) override {
    return read(pVal, [](const CVTXArc& s) { return s.GetBeginAngle(); });
  }
  HRESULT put_AngleFrom(double value) override {
    return write([&](CVTXArc& s) { s.SetBeginAngle(value); });
  }
  HRESULT get_AngleTo(double* pVal) override {
    return read(pVal, [](const CVTXArc& s) { return s.GetEndAngle(); });
  }
  HRESULT put_AngleTo(double value) override {
    return write([&](CVTXArc& s) { s.SetEndAngle(value); });
  }
  HRESULT get_IsClockWise(VARIANT_BOOL* pVal) override {
    return read(pVal, [](const CVTXArc& s) { return ToVariantBool(s.GetClockWise()); });
  }
  HRESULT put_IsClockWise(VARIANT_BOOL value) override {
    return write([&](CVTXArc& s) {
      // Any non-zero value counts here, unlike most flags.
      s.SetClockWise(value != 0);
      s.RecalcArea();
    });
  }
  HRESULT get_Begin(IPoint** pVal) override { return endPoint(pVal, false); }
  HRESULT get_End(IPoint** pVal) override { return endPoint(pVal, true); }

 private:
  // Independent points: they do not follow the arc, and changing them does not move it.
  HRESULT endPoint(IPoint** pVal, bool end) {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const auto& points = shape().GetArcPoints();
    // The point array keeps one direction, so going clockwise swaps the ends. Not clockwise, Begin
    // takes points[1] and End takes points[13]; clockwise, Begin takes points[13] and End takes
    // points[1].
    const bool takeLast = end != shape().GetClockWise();
    ComPtr<IPoint> point = NewPointObject(takeLast ? points[13] : points[1]);
    return point ? point.copyTo(pVal) : E_OUTOFMEMORY;
  }
};

class CTextProxy : public CShapeProxy<IText, LineforgeFoundation::kText, CVTXText> {
 public:
  HRESULT get_X(double* pVal) override { return read(pVal, &CDPoint::x); }
  HRESULT put_X(double value) override {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    // The position is set by moving the text by the difference: with the origin at x = 40, put_X
    // with 55 moves it by 15 and leaves y alone.
    shape().Move(CDSize{value - shape().GetOrigin().x, 0});
    return S_OK;
  }
  HRESULT get_Y(double* pVal) override { return read(pVal, &CDPoint::y); }
  HRESULT put_Y(double value) override {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    shape().Move(CDSize{0, value - shape().GetOrigin().y});
    return S_OK;
  }
  HRESULT get_Text(BSTR* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = platform::com::bstrFromCp1251(shape().GetText());
    return S_OK;
  }
  HRESULT put_Text(BSTR value) override {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    shape().SetText(platform::com::bstrToCp1251(value));
    return S_OK;
  }

 private:
  HRESULT read(double* pVal, double CDPoint::* coordinate) {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = shape().GetOrigin().*coordinate;
    return S_OK;
  }
};

class CGroupProxy : public CShapeProxy<IGroup, LineforgeFoundation::kGroup, CVTXGroup> {
 public:
  HRESULT get_Members(IShapes** pVal) override {
    if (detached()) return destroyed();
    return HandOutCached(members_, pVal, [&] {
      return BindShapesObject(shape().GetMembers(), &members_, static_cast<IGroup*>(this));
    });
  }
  // A shape without a class is refused, because its layer cannot be compared. A shape already in a
  // group must be removed from it first; it is not moved over silently. AttachObject stands last
  // in the condition, so it changes the group only after the other tests have passed.
  HRESULT AddMember(IShape* Member) override {
    if (detached()) return destroyed();
    CVTXObject* member = ResolveProxy<CVTXObject, IShape>(Member);
    if (!member) return E_POINTER;
    const CVTXType* ours = object_->GetType();
    const CVTXType* theirs = member->GetType();
    const bool sameLayer = ours && theirs && ours->GetLayer() == theirs->GetLayer();
    // The group engine also refuses the group itself and any group containing it: drawing and
    // area calculation would never end.
    if (!sameLayer || member->GetGroupPtr() || !shape().AttachObject(member))
      return ProxyReportError(IDS_ERR_GROUP_MEMBERSHIP);
    return S_OK;
  }
  HRESULT RemoveMember(IShape* Member) override {
    if (detached()) return destroyed();
    CVTXObject* member = ResolveProxy<CVTXObject, IShape>(Member);
    if (!member) return E_POINTER;
    // Only direct members qualify. A shape inside a nested group has that inner group as its group
    // pointer and is refused here.
    if (member->GetGroupPtr() != object_) return ProxyReportError(IDS_ERR_NOT_A_MEMBER);
    shape().DetachObject(member);
    return S_OK;
  }
  HRESULT RemoveAllMembers() override {
    if (detached()) return destroyed();
    shape().DetachAll();
    return S_OK;
  }

 protected:
  // The base version must be called too, or the cached styles and links objects would not be
  // dropped.
  void onDetached() override {
    CShapeProxy::onDetached();
    DropProxy(members_);
  }

 private:
  IShapes* members_ = nullptr;
};

// A composition stands at its class's origin plus its own offset.
class CCompositionProxy : public CShapeProxy<IComposition, LineforgeFoundation::kComposition, CVTXPattern> {
 public:
  HRESULT get_X(double* pVal) override { return read(pVal, [](const CVTXPattern& s) { return origin(s).x + s.GetTransInfo().dx; }); }
  // X is absolute for the caller but stored as an offset. With the class origin at 100 and an
  // offset of 25 the getter returns 125; setting 130 stores 130 - 100 = 30.
  HRESULT put_X(double value) override {
    return write([&](CVTXPattern& s) { s.SetX(value - origin(s).x); });
  }
  HRESULT get_Y(double* pVal) override { return read(pVal, [](const CVTXPattern& s) { return origin(s).y + s.GetTransInfo().dy; }); }
  HRESULT put_Y(double value) override {
    return write([&](CVTXPattern& s) { s.SetY(value - origin(s).y); });
  }
  HRESULT get_Scale(double* pVal) override {
    return read(pVal, [](const CVTXPattern& s) { return s.GetTransInfo().scale; });
  }
  HRESULT put_Scale(double value) override {
    return write([&](CVTXPattern& s) { s.SetScale(value); });
  }
  // CreatePrimitives fills the list with newly made shapes, so each call creates another set.
  // detach() hands the collection's reference to the caller without adding or releasing one.
  HRESULT RestoreShapes(IShapes** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CVTXObjectList made;
    shape().CreatePrimitives(made);
    // The new shapes belong to their classes; the collection owns only its list of them.
    ComPtr<IShapes> result = NewShapesObject(made, static_cast<IComposition*>(this));
    if (!result) return E_OUTOFMEMORY;
    *pVal = result.detach();
    return S_OK;
  }

 private:
  static CDPoint origin(const CVTXPattern& s) {
    const CVTXPatternType* type = s.GetPatternType();
    // Without a pattern class a default point stands in for the origin, so getters and setters
    // still agree with each other.
    return type ? type->GetOrigin() : CDPoint{};
  }
  template <class T, class Get>
  HRESULT read(T* pVal, Get get) {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = get(shape());
    return S_OK;
  }
  // Unlike the rectangle's helper this recalculates the area after each change, before the guard's
  // closing repaint, so the callables need only set the value.
  template <class Set>
  HRESULT write(Set set) {
    if (detached()) return destroyed();
    Repaints repaints(*object_);
    set(shape());
    object_->RecalcArea();
    return S_OK;
  }
};

// The nothrow new turns lack of memory into a null result, so no exception crosses the COM
// boundary. BindProxy ties the object to the shape and gets the address of the shape's cache slot.
// If that fails, the ComPtr releases the new object on return.
template <class Impl>
ComPtr<IShape> bindShape(CVTXObject& shape) {
  auto* made = new (std::nothrow) ComObject<Impl>();
  if (!made) return nullptr;
  ComPtr<IShape> object = made->asFamily();
  if (BindProxy(object.get(), &shape, reinterpret_cast<void**>(shape.AutomationCache()), 0, nullptr, nullptr) != S_OK)
    return nullptr;
  return object;
}

}  // namespace

void ForgetShapeStyles(IShape* shapeObject) {
  // The cast goes sideways from IShape to the holder base of the same object, so the caller needs
  // no knowledge of the kind. A null pointer, or an object without that base, is ignored.
  if (auto* holder = dynamic_cast<ShapeStylesHolder*>(shapeObject)) holder->forgetStyles();
}

// Returns the existing object while the cache slot is filled, so a shape has one automation object
// at a time and its identity is stable for scripts. The slot holds a plain pointer without a
// reference, so the cache alone does not keep the object alive. A class id not listed gives null,
// as does a failed bind.
ComPtr<IShape> MakeShapeObject(CVTXObject& shape) {
  IShape** cache = shape.AutomationCache();
  if (*cache) return ComPtr<IShape>(*cache);
  ComPtr<IShape> object;
  switch (shape.GetClassId()) {
    case ciLine: object = bindShape<CLineProxy>(shape); break;
    case ciPolygon: object = bindShape<CPolygonProxy>(shape); break;
    case ciRectangle: object = bindShape<CRectangleProxy>(shape); break;
    case ciArc: object = bindShape<CArcProxy>(shape); break;
    case ciText: object = bindShape<CTextProxy>(shape); break;
    case ciGroup: object = bindShape<CGroupProxy>(shape); break;
    case ciComposition: object = bindShape<CCompositionProxy>(shape); break;
    default: return nullptr;
  }
  *cache = object.get();
  return object;
}
