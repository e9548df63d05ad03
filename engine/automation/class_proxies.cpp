// The class automation objects: IClass's members shared by every kind (CClassProxy), then each
// kind's factory members from slot 34 on. Factories insert a new shape first in its class's list, so
// it is drawn beneath the earlier ones; they fire no event of their own.

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/document/application.h"
#include "engine/document/document.h"
#include "engine/document/layer.h"
#include "engine/document/strings.h"
#include "engine/shapes/arc.h"
#include "engine/shapes/class_kinds.h"
#include "engine/shapes/composition.h"
#include "engine/shapes/group.h"
#include "engine/shapes/line.h"
#include "engine/shapes/rectangle.h"
#include "engine/shapes/text.h"
#include "platform/com/bstr.h"

using platform::com::ComObject;
using platform::com::ComPtr;
using namespace VTXGlobalNS;

namespace {

constexpr unsigned kRepaintBoth = 3;

// Both helpers return the reported status, so a member can report and leave in one statement.
HRESULT destroyed() { return ProxyReportError(IDS_ERR_OBJECT_DESTROYED); }
HRESULT illegalArgument() { return ProxyReportError(IDS_ERR_ILLEGAL_ARGUMENT); }

template <class Kind, const platform::com::typelib::TypeData& coclass>
class CClassProxy : public ProxyBase<Kind, IClass, CVTXType, coclass>, public OwnerNotifyTarget {
 protected:
  using Base = ProxyBase<Kind, IClass, CVTXType, coclass>;
  using Base::detached;
  using Base::object_;

  // The document's modified flag is set and the layer reacts: the class re-checks itself,
  // dependent compositions follow, the host hears of it and ClassChange fires.
  void changed() { object_->Update(); }

  // Null when the class's layer is not a CVTXLayer or there is none. Callers must check:
  // get_Active then answers false, get_Parent answers S_OK with null, and ChangePosition moves
  // nothing.
  CVTXLayer* layer() const { return dynamic_cast<CVTXLayer*>(object_->GetLayer()); }

  template <class T, class Get>
  HRESULT read(T* pVal, Get get) {
    // The detached check comes before the pointer check here and in the other getters, so a call
    // on a dead object reports that first, even with a null pVal.
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = get(*object_);
    return S_OK;
  }
  template <class Set>
  HRESULT write(Set set) {
    if (detached()) return destroyed();
    set(*object_);
    // Runs after the setter so that Update sees the new value. The old value is not compared:
    // writing the same name twice counts as two changes.
    changed();
    return S_OK;
  }

  // A new shape of the class's kind, first in its list; the caller applies the kind's settings.
  template <class Shape>
  Shape* newShape() {
    CVTXObject* made = object_->CreateShape();
    auto* shape = dynamic_cast<Shape*>(made);
    // A class whose CreateShape gives another kind, or nothing, ends here. The shape is in no list
    // yet, so a plain delete is enough; once attached, a shape has to go through its own Delete.
    if (!shape) {
      delete made;
      return nullptr;
    }
    shape->AttachToType(0);
    return shape;
  }
  template <class I>
  static HRESULT handOut(CVTXObject& shape, I** out) {
    // The shape's automation object comes as IShape; the query turns it into the kind's interface,
    // such as ILine, and its reference passes to the caller.
    ComPtr<IShape> object = shape.GetInterface();
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(I::iid, reinterpret_cast<void**>(out));
  }

 public:
  // Live views of the class's shapes and child classes, kept alive by this object.
  HRESULT get_Shapes(IShapes** pVal) override {
    if (detached()) return destroyed();
    return HandOutCached(shapes_, pVal, [&] {
      return BindShapesObject(object_->GetShapes(), &shapes_, static_cast<Kind*>(this));
    });
  }
  // The engine keeps names in code page 1251 while a BSTR holds UTF-16, so the getter and the
  // setter convert in opposite directions.
  HRESULT get_Name(BSTR* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = platform::com::bstrFromCp1251(object_->GetName());
    return S_OK;
  }
  HRESULT put_Name(BSTR value) override {
    return write([&](CVTXType& t) { t.SetName(platform::com::bstrToCp1251(value)); });
  }
  HRESULT get_Active(VARIANT_BOOL* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    // Active means being the layer's current class, whether or not that layer is the document's
    // current one.
    CVTXLayer* l = layer();
    *pVal = ToVariantBool(l && l->GetCurType() == object_);
    return S_OK;
  }
  HRESULT put_Active(VARIANT_BOOL value) override {
    if (detached()) return destroyed();
    CVTXLayer* l = layer();
    if (!l) return S_OK;
    if (value == VARIANT_FALSE) {
      // Ends only this class's turn; another current class stays.
      if (l->GetCurType() == object_) l->SetCurType(nullptr);
      return S_OK;
    }
    // Activation works only inside the document's current layer. For a class of another layer the
    // call still answers S_OK, and get_Active reads what it read before.
    if (l->GetDoc() && l->GetDoc()->GetCurLayer() == l) l->SetCurType(object_);
    return S_OK;
  }
  HRESULT get_Visible(VARIANT_BOOL* pVal) override {
    return read(pVal, [](const CVTXType& t) { return ToVariantBool(t.GetVisFlag()); });
  }
  HRESULT put_Visible(VARIANT_BOOL value) override {
    return write([&](CVTXType& t) { t.SetVisFlag(IsTrue(value)); });
  }
  HRESULT get_Clickable(VARIANT_BOOL* pVal) override {
    return read(pVal, [](const CVTXType& t) { return ToVariantBool(t.GetSelFlag()); });
  }
  HRESULT put_Clickable(VARIANT_BOOL value) override {
    return write([&](CVTXType& t) { t.SetSelFlag(IsTrue(value)); });
  }
  // The class stores the opposite flag, so getter and setter both negate: a stored true reads as
  // VARIANT_FALSE here.
  HRESULT get_Available(VARIANT_BOOL* pVal) override {
    return read(pVal, [](const CVTXType& t) { return ToVariantBool(!t.IsSubtypeInvisible()); });
  }
  HRESULT put_Available(VARIANT_BOOL value) override {
    // Any non-zero value makes the class available.
    return write([&](CVTXType& t) { t.SetSubtypeInvisible(value == 0); });
  }
  HRESULT get_MaxScale(double* pVal) override {
    return read(pVal, [](const CVTXType& t) { return t.GetMaxScale(); });
  }
  HRESULT put_MaxScale(double value) override {
    return write([&](CVTXType& t) { t.SetMaxScale(value); });
  }
  HRESULT get_MinScale(double* pVal) override {
    return read(pVal, [](const CVTXType& t) { return t.GetMinScale(); });
  }
  HRESULT put_MinScale(double value) override {
    return write([&](CVTXType& t) { t.SetMinScale(value); });
  }
  HRESULT get_Styles(IStyles** pVal) override {
    if (detached()) return destroyed();
    // The styles object edits the class's own record in place and not a copy. Its changes come
    // back through notify_ to OnOwnedChanged, which does the follow-up work.
    return HandOutCached(styles_, pVal, [&] {
      return BindStylesObject(object_->EditViewParams(), &styles_, static_cast<Kind*>(this), notify_.unknown());
    });
  }
  HRESULT put_Styles(IStyles* value) override {
    if (detached()) return destroyed();
    const CVTXDrawParameters* given = ResolveProxy<CVTXDrawParameters, IStyles>(value);
    // Nothing has been touched yet when the given object leads to no drawing parameters.
    if (!given) return E_POINTER;
    // Copied first: `given` may be the class's own record.
    const CVTXDrawParameters copy = *given;
    object_->SetViewParams(copy);
    return S_OK;
  }
  HRESULT get_ParentClass(IClass** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CVTXType* parent = object_->GetParentPtr();
    // A layer's root answers no object, so classes right under it have no parent class.
    return parent ? parent->GetInterface().copyTo(pVal) : S_OK;
  }
  HRESULT get_ClassID(KvtClassEnum* pVal) override {
    return read(pVal, [](const CVTXType& t) { return t.GetClassId(); });
  }
  HRESULT get_Childs(IClasses** pVal) override {
    if (detached()) return destroyed();
    return HandOutCached(childs_, pVal, [&] {
      return BindClassesObject(object_->GetChilds(), &childs_, static_cast<Kind*>(this));
    });
  }
  HRESULT get_Parameters(IParameters** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ComPtr<IParameters> map = object_->GetParameters().GetInterface();
    if (!map) return E_OUTOFMEMORY;
    // The map's GetInterface takes no owner, so this object is set as owner afterwards through
    // IProxy, on each call.
    if (ComPtr<IProxy> binding = map.template as<IProxy>()) binding->SetOwner(static_cast<Kind*>(this));
    return map.copyTo(pVal);
  }
  HRESULT get_GUID(BSTR* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = platform::com::allocBstr(platform::com::guidToString16(object_->GetGuid()));
    return *pVal ? S_OK : E_UNEXPECTED;
  }
  HRESULT put_GUID(BSTR value) override {
    if (detached()) return destroyed();
    GUID guid{};
    // The text is parsed into a local first, so a malformed GUID leaves the class's own one
    // unchanged. This is also why write() is not used: it has no way to fail halfway and would
    // report a change anyway.
    if (platform::com::parseGuid(platform::com::bstrView(value), guid) != S_OK) return E_UNEXPECTED;
    object_->SetGuid(guid);
    changed();
    return S_OK;
  }
  HRESULT get_Application(IApplication** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return GetCOMApplication().GetInterface().copyTo(pVal);
  }
  HRESULT get_Parent(ILayer** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CVTXLayer* l = layer();
    return l ? l->GetInterface().copyTo(pVal) : S_OK;
  }
  HRESULT ChangePosition(IClass* NewParent, IClass* Brother, LONG Option) override {
    if (detached()) return destroyed();
    CVTXLayer* l = layer();
    CVTXType* parent = nullptr;
    // A null NewParent stands for the layer's root, so the class moves to the top level. An object
    // that is given but leads to no class is an error instead. Brother may be null and is then
    // passed on as null.
    if (NewParent) {
      if (!(parent = ResolveProxy<CVTXType, IClass>(NewParent))) return E_POINTER;
    } else if (l) {
      parent = l->GetTypeRoot();
    }
    CVTXType* brother = nullptr;
    if (Brother && !(brother = ResolveProxy<CVTXType, IClass>(Brother))) return E_POINTER;
    // A class can be neither its own parent nor its own neighbour; this is checked here because
    // the layer's refusals go unreported.
    if (parent == object_ || brother == object_) return illegalArgument();
    // The layer refuses moves that would break its tree; that is not reported.
    if (l) l->Reposition(object_, parent, brother, Option);
    return S_OK;
  }
  HRESULT Delete() override {
    if (detached()) return destroyed();
    // The class's destructor detaches this object and what it caches.
    CVTXType* type = object_;
    // object_ must not be used after this call, since the class is gone. A client that still holds
    // this object and calls Delete again gets the destroyed error from the check above.
    type->Delete();
    return S_OK;
  }

  // The class's styles changed: lines and polygons that follow the class re-form their contours
  // for a new tension, then the class counts as changed.
  HRESULT OnOwnedChanged(const double* oldTension) override {
    if (detached()) return destroyed();
    const KvtClassEnum id = object_->GetClassId();
    // Without an old tension the contours stay as they are. The old value is needed because the
    // points were laid out for it, while the class's record already holds the new one.
    if (oldTension && (id == ciLine || id == ciPolygon)) {
      for (CVTXObject* shape : object_->GetShapes()) {
        // A shape with drawing parameters of its own does not follow the class, so its contour
        // must not be re-formed.
        if (!shape->GetPrivateVP()) {
          shape->TransformContour(*oldTension);
          // The area is derived from the contour, so it is computed again after the contour has
          // been re-formed.
          shape->RecalcArea();
        }
      }
    }
    // Kinds keep what they derive from their parameters (text fonts) in step.
    const CVTXDrawParameters current = object_->GetViewParams();
    // The values are the ones already in force; the call is made for what the kind derives from
    // them. The local copy keeps the argument apart from the record being set.
    object_->SetViewParams(current);
    changed();
    return S_OK;
  }

 protected:
  // The cached objects point into the class's own record and lists, so they are detached with it.
  // A kind that caches more must extend this and still call it, as the composition class does.
  void onDetached() override {
    DropProxy(styles_);
    DropProxy(shapes_);
    DropProxy(childs_);
  }

  // Plain pointers without a reference. The cached objects keep this one alive as their owner, so
  // counted pointers here would form a cycle that never ends.
  IStyles* styles_ = nullptr;
  IShapes* shapes_ = nullptr;
  IClasses* childs_ = nullptr;
  // Handed to the styles object as its notify target; it leads back to OnOwnedChanged of this
  // object.
  OwnerNotify notify_{*this};
};

// --- lines and polygons ---

template <class Kind, class Made, const platform::com::typelib::TypeData& coclass, LONG kMinimum>
class CLineKindClassProxy : public CClassProxy<Kind, coclass> {
  using Base = CClassProxy<Kind, coclass>;
  using Base::detached;

 public:
  HRESULT Create(VARIANT* Points, Made** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // An omitted optional argument arrives empty or as an error value.
    if (!Points || Points->vt == VT_EMPTY || Points->vt == VT_ERROR) return CreateEmpty(pVal);
    SAFEARRAY* psa = VariantArrayOf(VT_VARIANT, *Points);
    CDPointList points;
    // The array is read and checked before any shape exists, so a wrong element type, a wrong
    // layout or too few points leaves the class's list untouched.
    if (!psa || !SafeArrayToPointList(psa, points, kMinimum)) return illegalArgument();
    CVTXLine* shape = this->template newShape<CVTXLine>();
    if (!shape) return E_OUTOFMEMORY;
    if (!shape->SetPointList(points)) {
      // The class's tension reads the points in another layout: no half-made shape stays.
      shape->Delete();
      return illegalArgument();
    }
    // Asked for after the points are set, so that it applies to the finished contour.
    shape->QueryRepaint(kRepaintBoth);
    return Base::handOut(*shape, pVal);
  }
  HRESULT CreateEmpty(Made** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The shape stays as CreateShape made it: no points are set and no repaint is asked for.
    CVTXLine* shape = this->template newShape<CVTXLine>();
    if (!shape) return E_OUTOFMEMORY;
    return Base::handOut(*shape, pVal);
  }
};

// The last argument is the least number of points. An array with (0,0) and (10,5) makes a line,
// while the polygon class below needs a third point and answers illegal argument.
class CLineClassProxy : public CLineKindClassProxy<ILineClass, ILine, LineforgeFoundation::kLineClass, 2> {};
class CPolygonClassProxy
    : public CLineKindClassProxy<IPolygonClass, IPolygon, LineforgeFoundation::kPolygonClass, 3> {};

// Goes round the box from (x, y), along the width first. For 10, 20, 30, 40 the corners are
// (10,20), (40,20), (40,60) and (10,60). The sizes are not checked: a negative width puts the
// second and third corners to the left of x.
std::array<CDPoint, 4> cornersOf(double x, double y, double width, double height) {
  return {CDPoint{x, y}, CDPoint{x + width, y}, CDPoint{x + width, y + height}, CDPoint{x, y + height}};
}

class CRectangleClassProxy : public CClassProxy<IRectangleClass, LineforgeFoundation::kRectangleClass> {
 public:
  HRESULT Create(double X, double Y, double Width, double Height, BSTR PicturePath, IRectangle** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    auto* shape = newShape<CVTXRectangle>();
    if (!shape) return E_OUTOFMEMORY;
    shape->SetContur(cornersOf(X, Y, Width, Height));
    shape->SetFileName(platform::com::bstrToCp1251(PicturePath));
    // Comes last, when both the contour and the picture's file name are set.
    shape->QueryRepaint(kRepaintBoth);
    return handOut(*shape, pVal);
  }
};

class CArcClassProxy : public CClassProxy<IArcClass, LineforgeFoundation::kArcClass> {
 public:
  HRESULT Create(KvtArcTypeEnum Kind, double X, double Y, double Width, double Height, double AngleFrom,
                 double AngleTo, IArc** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    auto* shape = newShape<CVTXArc>();
    if (!shape) return E_OUTOFMEMORY;
    // The arc is described by the box around it, with corners in the same order as a rectangle's;
    // kind and angles then select what is drawn inside. The angles are passed on unchanged.
    shape->SetContur(cornersOf(X, Y, Width, Height));
    shape->SetShape(Kind);
    shape->SetBeginAngle(AngleFrom);
    shape->SetEndAngle(AngleTo);
    shape->QueryRepaint(kRepaintBoth);
    return handOut(*shape, pVal);
  }
};

class CTextClassProxy : public CClassProxy<ITextClass, LineforgeFoundation::kTextClass> {
 public:
  HRESULT Create(double X, double Y, BSTR Text, IText** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    auto* shape = newShape<CVTXText>();
    if (!shape) return E_OUTOFMEMORY;
    // A new text already has an origin, and Move takes a distance, not a position. With an origin
    // of x = 5 and a requested X of 100 it moves by 95.
    const CDPoint origin = shape->GetOrigin();
    shape->Move(CDSize{X - origin.x, Y - origin.y});
    shape->SetText(platform::com::bstrToCp1251(Text));
    shape->QueryRepaint(kRepaintBoth);
    return handOut(*shape, pVal);
  }
};

class CGroupClassProxy : public CClassProxy<IGroupClass, LineforgeFoundation::kGroupClass> {
 public:
  HRESULT Create(IShapes* Members, IGroup** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CVTXObjectList members;
    // The members are resolved before a group is made, so one shape that is gone fails the call
    // with nothing created.
    if (!ShapesOfCollection(Members, members)) return illegalArgument();
    auto* groups = dynamic_cast<CVTXGroupType*>(object_);
    // CVTXGroupType makes the group from its members, so newShape is not used here. It may refuse
    // them by answering null, which is reported as an illegal argument.
    CVTXGroup* group = groups ? groups->CreateGroup(members) : nullptr;
    if (!group) return illegalArgument();
    return handOut(*group, pVal);
  }
  HRESULT CreateEmpty(IGroup** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    auto* groups = dynamic_cast<CVTXGroupType*>(object_);
    CVTXGroup* group = groups ? groups->CreateEmpty() : nullptr;
    // No members were given that could be wrong, so a null group counts as a failed allocation
    // here, unlike in Create.
    if (!group) return E_OUTOFMEMORY;
    return handOut(*group, pVal);
  }
};

class CCompositionClassProxy : public CClassProxy<ICompositionClass, LineforgeFoundation::kCompositionClass> {
 public:
  // X and Y are the composition's offset from the class origin.
  HRESULT Create(double X, double Y, double Scale, IComposition** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    auto* composition = newShape<CVTXPattern>();
    if (!composition) return E_OUTOFMEMORY;
    // Starts from the placement the new composition already has, so the fields not set below keep
    // their values.
    TRANSINFO placement = composition->GetTransInfo();
    placement.dx = X;
    placement.dy = Y;
    placement.scale = Scale;
    // The class's setting at this moment is written into the new composition's own placement as 1
    // or 0.
    placement.useAsContour = patterns().GetUseAsContour() ? 1 : 0;
    if (!composition->SetTransInfo(placement)) {
      // A scale of 0 (or not a number) would place the masters nowhere.
      composition->Delete();
      return illegalArgument();
    }
    // The area depends on the placement just accepted, so it is brought up to date before the
    // repaint is asked for.
    composition->RecalcArea();
    composition->QueryRepaint(kRepaintBoth);
    return handOut(*composition, pVal);
  }
  HRESULT get_ShapesList(IShapes** pVal) override {
    if (detached()) return destroyed();
    return HandOutCached(masters_, pVal, [&] {
      return BindShapesObject(patterns().GetMasterList(), &masters_, static_cast<ICompositionClass*>(this));
    });
  }
  HRESULT put_ShapesList(IShapes* value) override {
    if (detached()) return destroyed();
    // Copied out first: the collection may be this class's own master list, which the call replaces.
    CVTXObjectList shapes;
    if (!ShapesOfCollection(value, shapes)) return illegalArgument();
    // The class has the last word on the list: it can turn down shapes that were all resolved, and
    // the client then gets an illegal argument.
    if (!patterns().SetMasterList(shapes)) return illegalArgument();
    return S_OK;
  }
  HRESULT get_UseAsContour(VARIANT_BOOL* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = ToVariantBool(patterns().GetUseAsContour());
    return S_OK;
  }
  HRESULT put_UseAsContour(VARIANT_BOOL value) override {
    if (detached()) return destroyed();
    patterns().SetUseAsContour(IsTrue(value));
    return S_OK;
  }
  HRESULT ShapesListFromArray(VARIANT* Shapes) override {
    if (detached()) return destroyed();
    if (!Shapes) return E_POINTER;
    SAFEARRAY* psa = VariantArrayOf(VT_VARIANT, *Shapes);
    // Only a one-dimensional array with VARIANT elements is taken, and the count check below turns
    // down an empty one.
    if (!psa || SafeArrayGetDim(psa) != 1) return illegalArgument();
    const LONG count = platform::com::safeArrayCount(psa, 1);
    if (count < 1) return illegalArgument();
    CVTXObjectList shapes;
    platform::com::SafeArrayData data(psa);
    if (!data.ok()) return illegalArgument();
    // The elements are read from the start of the data, so the lower bound does not matter: an
    // array running from 1 to 3 is read as elements 0 to 2.
    const VARIANT* elements = data.as<VARIANT>();
    for (LONG i = 0; i < count; ++i) {
      platform::com::Variant element;
      // Follows a by-reference element to its value, so an object passed through a variable shows
      // up below as a plain VT_DISPATCH or VT_UNKNOWN.
      VariantCopyInd(&element, &elements[i]);
      IUnknown* object = element.vt == VT_DISPATCH ? element.pdispVal : element.vt == VT_UNKNOWN ? element.punkVal : nullptr;
      CVTXObject* shape = ResolveProxy<CVTXObject, IShape>(object);
      // One element that is no shape fails the whole call before SetMasterList, so the old master
      // list stays complete.
      if (!shape) return illegalArgument();
      shapes.push_back(shape);
    }
    if (!patterns().SetMasterList(shapes)) return illegalArgument();
    return S_OK;
  }

 protected:
  void onDetached() override {
    // The shared caches are dropped by the base; without this call the styles, shapes and child
    // collections would stay bound to a class that is gone.
    CClassProxy::onDetached();
    DropProxy(masters_);
  }

 private:
  // The cast is unchecked and relies on MakeClassObject choosing this proxy for ciComposition
  // only. It also reads object_, so callers test detached() first.
  CVTXPatternType& patterns() const { return static_cast<CVTXPatternType&>(*object_); }

  // Like the base's slots it holds no reference; the collection it points to has this object as
  // its owner.
  IShapes* masters_ = nullptr;
};

// Folders and graphic libraries add no members here; the shared ones are all they offer.
class CFolderClassProxy : public CClassProxy<IFolderClass, LineforgeFoundation::kFolderClass> {};
class CGraphicLibraryProxy : public CClassProxy<IGraphicLibrary, LineforgeFoundation::kGraphicLibrary> {};

template <class Impl>
ComPtr<IClass> bindClass(CVTXType& type) {
  // A failed allocation becomes a null result instead of an exception that would pass through the
  // COM call.
  auto* made = new (std::nothrow) ComObject<Impl>();
  if (!made) return nullptr;
  ComPtr<IClass> object = made->asFamily();
  // The smart pointer already holds the object, so a failed binding releases it on return.
  if (BindProxy(object.get(), &type, reinterpret_cast<void**>(type.AutomationCache()), 0, nullptr, nullptr) != S_OK)
    return nullptr;
  return object;
}

}  // namespace

ComPtr<IClass> MakeClassObject(CVTXType& type) {
  IClass** cache = type.AutomationCache();
  // While an object is cached, each request gets that same one, so clients can compare classes by
  // their objects.
  if (*cache) return ComPtr<IClass>(*cache);
  ComPtr<IClass> object;
  switch (static_cast<int>(type.GetClassId())) {
    case ciArc: object = bindClass<CArcClassProxy>(type); break;
    case ciGroup: object = bindClass<CGroupClassProxy>(type); break;
    case ciLine: object = bindClass<CLineClassProxy>(type); break;
    case ciPolygon: object = bindClass<CPolygonClassProxy>(type); break;
    case ciRectangle: object = bindClass<CRectangleClassProxy>(type); break;
    case ciText: object = bindClass<CTextClassProxy>(type); break;
    case ciComposition: object = bindClass<CCompositionClassProxy>(type); break;
    case ciFolder: object = bindClass<CFolderClassProxy>(type); break;
    case ciLibrary: object = bindClass<CGraphicLibraryProxy>(type); break;
    // An unknown kind leaves the cache untouched. A failed binding in the cases above stores null
    // instead, so the next request tries again.
    default: return nullptr;
  }
  *cache = object.get();
  return object;
}
