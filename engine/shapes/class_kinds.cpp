/*
 * Turns a class's view parameters into drawing tools, and makes shapes and classes by name. A draw
 * call first asks whether the class shows, then builds its pens, brushes or font, puts pointers to
 * them in a parameter block and hands that to DispatchDraw or DispatchDrawPlus for the shapes.
 * Line, polygon, rectangle and arc classes share one helper per pass, while texts send both passes
 * through Draw. Shape creation relies on the class registry, which RegisterEngineTypes fills once
 * per process.
 */
#include "engine/shapes/class_kinds.h"

#include "engine/shapes/primitives.h"

#include <cstring>
#include <mutex>

using platform::gfx::Argb;
using platform::gfx::Brush;
using platform::gfx::Canvas;
using platform::gfx::Pen;
using platform::sys::ArchiveClassRegistry;

namespace {

// Conversions of a class without a document: a plain 96-dpi screen at scale 1.
const ViewTransform& viewOf(const CVTXType& type) {
  // Static because a reference is returned: it must outlive the call for callers that hold on to
  // it.
  static const ViewTransform plain;
  const DocumentLink* doc = type.GetDoc();
  return doc ? doc->GetViewTransform() : plain;
}

}  // namespace

// A new shape of the named kind, bound to the class with the document's next id.
CVTXObject* VTXGlobalNS::CreateShapeOfKind(CVTXType* type, std::string_view className) {
  // The unique_ptr owns the object until the cast has succeeded. An object that is no CVTXObject
  // is therefore deleted on the early return, and a null result from the registry casts to null
  // and leaves by the same way.
  std::unique_ptr<platform::sys::ArchiveObject> object = ArchiveClassRegistry::engine().create(className);
  auto* shape = dynamic_cast<CVTXObject*>(object.get());
  if (!shape) return nullptr;
  // From here the caller owns the shape through the raw pointer; it has been added to no list that
  // would delete it.
  object.release();
  shape->SetType(type);
  shape->NewID();
  return shape;
}

namespace {

// The pen width in device pixels, in floating point.
double penWidthPixels(const CVTXType& type, bool printing) {
  const double width = type.GetViewParams().GetPenWidth();
  const DocumentLink* doc = type.GetDoc();
  // Printing without a document has no printer conversion to ask, so it falls through to the
  // screen formula.
  if (printing && doc) return doc->DocToPDCF(width);
  const ViewTransform& v = viewOf(type);
  // A pen has a single width, so the two resolutions are averaged: 0.001 at 4000 and 2000 pixels
  // per metre and scale 2 gives 0.001 * 3000 / 2 = 1.5 pixels.
  return width * ((v.pxPerMetreX + v.pxPerMetreY) / 2) / v.scale;
}

// Behind hatches the ground shows only with the opaque-ground flag.
Argb hatchGround(const CVTXDrawParameters& vp) {
  // Clearing the top byte sets alpha to zero and keeps the colour: 0x80563412 becomes 0x00563412.
  return vp.IsOpaqueGround() ? vp.GetGroundArgb() : (vp.GetGroundArgb() & 0x00FFFFFF);
}

// The plain pass ignores opacities, as device contexts do.
Argb opaque(Argb c) { return c | 0xFF000000; }

// An empty result means that no ground is painted, which a colour value alone could not express.
std::optional<Argb> plainGround(const CVTXDrawParameters& vp) {
  if (!vp.IsOpaqueGround()) return std::nullopt;
  return opaque(vp.GetGroundArgb());
}

}  // namespace

// Anti-aliased pass of line and area classes: the tools are made once for all shapes.
void VTXGlobalNS::DrawStrokedClassPlus(CVTXType& type, Canvas& canvas, const CDRect* clip, const QPointF& origin, bool printing,
                     const VTXGlobalNS::DrawPatternData* pattern, bool area) {
  const CVTXDrawParameters& vp = type.GetViewParams();
  const double width = penWidthPixels(type, printing);
  const DocumentLink* doc = type.GetDoc();
  // Null without a document or when the document has no such brush; the selection pen and brush in
  // the parameters then both stay null.
  const Brush* selectionBrush = doc ? doc->GetSelectionBrushPlus() : nullptr;

  const Pen contourPen = Pen::solid(vp.GetContourArgb(), width);
  std::optional<Pen> selectionPen;
  if (selectionBrush) {
    selectionPen.emplace();
    selectionPen->brush = *selectionBrush;
    selectionPen->width = width;
  }

  // The block holds bare pointers to the locals around it, so these must stay alive until
  // DispatchDrawPlus returns, and nothing may keep the pointers after that.
  VTXGlobalNS::DrawPlusParams params;
  params.contourPen = &contourPen;
  params.selectionPen = selectionPen ? &*selectionPen : nullptr;
  params.selectionBrush = selectionBrush;
  // Declared outside the if block, since their addresses are used after it ends. Line classes
  // leave both empty and the pointers unset.
  std::optional<Brush> fill;
  std::optional<Brush> hatch;
  if (area) {
    // Both brushes are made whatever the brush style is, unlike the plain pass, which picks one by
    // GetBrushStyle.
    fill = Brush::solid(vp.GetObjectArgb());
    hatch = Brush::hatch(vp.GetHatchStyle(), vp.GetObjectArgb(), hatchGround(vp));
    params.fillBrush = &*fill;
    params.hatchBrush = &*hatch;
  }
  type.DispatchDrawPlus(canvas, origin, clip, params, pattern, printing);
}

namespace {

// Plain pass of line and area classes.
void drawStroked(CVTXType& type, Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
                 const VTXGlobalNS::DrawPatternData* pattern, bool area) {
  const CVTXDrawParameters& vp = type.GetViewParams();
  const DocumentLink* doc = type.GetDoc();
  // The result is empty when the parameters ask for no pen, and the shapes then get a null pen
  // pointer.
  const std::optional<Pen> pen = printing && doc
                                     ? VTXGlobalNS::CreateShapePenPixels(vp, doc->DocToPDC(vp.GetPenWidth()))
                                     : VTXGlobalNS::CreateShapePen(vp, viewOf(type));
  VTXGlobalNS::DrawParams params;
  params.pen = pen ? &*pen : nullptr;
  std::optional<Brush> brush;
  if (area) {
    params.ground = plainGround(vp);
    if (!vp.IsNullBrush()) {
      // With the opaque-ground flag the hatch gets the same full-alpha ground as params.ground;
      // without it the fallback keeps the colour but has alpha zero, so the gaps stay clear.
      const Argb ground = params.ground.value_or(opaque(vp.GetGroundArgb()) & 0x00FFFFFF);
      brush = vp.GetBrushStyle() == bsHatched ? Brush::hatch(vp.GetHatchStyle(), opaque(vp.GetObjectArgb()), ground)
                                              : Brush::solid(opaque(vp.GetObjectArgb()));
      params.brush = &*brush;
    }
  }
  type.DispatchDraw(canvas, origin, clip, params, pattern, printing);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Kinds

CVTXFolderType::CVTXFolderType() {
  // The root class inherits this constructor, so its flags are off as well. GetOverlayMask skips
  // folders, or each of them would carry the hidden and no-click marks.
  SetVisFlag(false);
  SetSelFlag(false);
}

// The string is the registry key. A name without a factory still compiles, and shows only as a
// null shape at run time.
CVTXObject* CVTXLineType::CreateShape() { return VTXGlobalNS::CreateShapeOfKind(this, "CVTXLine"); }
CVTXObject* CVTXPolygonType::CreateShape() { return VTXGlobalNS::CreateShapeOfKind(this, "CVTXPolygon"); }
CVTXObject* CVTXRectangleType::CreateShape() { return VTXGlobalNS::CreateShapeOfKind(this, "CVTXRectangle"); }
CVTXObject* CVTXArcType::CreateShape() { return VTXGlobalNS::CreateShapeOfKind(this, "CVTXArc"); }
CVTXObject* CVTXTextType::CreateShape() { return VTXGlobalNS::CreateShapeOfKind(this, "CVTXText"); }

void CVTXLineType::DrawPlus(Canvas& canvas, const CDRect* clip, const QPointF& origin, bool printing,
                            const VTXGlobalNS::DrawPatternData* pattern) {
  // With pattern data the test is skipped: a composition may draw a master shape of a class that
  // is itself hidden or out of scale.
  if (!pattern && !CheckOutput(printing)) return;
  // IsArea is virtual, so polygon classes inherit this method and still get their fill and hatch
  // brushes.
  VTXGlobalNS::DrawStrokedClassPlus(*this, canvas, clip, origin, printing, pattern, IsArea());
}

void CVTXLineType::Draw(Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
                        const VTXGlobalNS::DrawPatternData* pattern) {
  if (!pattern && !CheckOutput(printing)) return;
  drawStroked(*this, canvas, clip, origin, printing, pattern, IsArea());
}

bool CVTXLineType::CheckOutput(bool printing) const { return GetVisFlag() && CheckScaleRange(printing); }

void CVTXLineType::SetViewParams(const CVTXDrawParameters& vp) {
  // Read before the base class takes over the new parameters, because the conversions below need
  // the tension the contours were formed with.
  const double oldTension = GetViewParams().GetTension();
  CVTXType::SetViewParams(vp);
  // An exact comparison is enough: any difference must re-form the contours, and a mere colour
  // change ends here.
  if (vp.GetTension() == oldTension) return;
  for (CVTXObject* shape : GetShapes()) {
    // Shapes with private parameters do not follow the class, so their contours stay as they are.
    if (!shape->GetPrivateVP()) shape->TransformContour(oldTension);
  }
  LayerLink* layer = GetLayer();
  if (!layer) return;
  CVTXTypeList compositions;
  VTXGlobalNS::TypesOfClass(layer->GetDrawOrder(), compositions, ciComposition);
  for (CVTXType* composition : compositions) {
    // Every composition of the layer is asked, but only one that reports a change through its
    // result is shaken up.
    if (composition->ConvertMasterContours(this, oldTension)) composition->ShakeUp();
  }
}

void CVTXAreaType::DrawPlus(Canvas& canvas, const CDRect* clip, const QPointF& origin, bool printing,
                            const VTXGlobalNS::DrawPatternData* pattern) {
  if (!pattern && !CheckOutput(printing)) return;
  VTXGlobalNS::DrawStrokedClassPlus(*this, canvas, clip, origin, printing, pattern, true);
}

void CVTXAreaType::Draw(Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
                        const VTXGlobalNS::DrawPatternData* pattern) {
  if (!pattern && !CheckOutput(printing)) return;
  drawStroked(*this, canvas, clip, origin, printing, pattern, true);
}

void CVTXTextType::DrawPlus(Canvas& canvas, const CDRect* clip, const QPointF& origin, bool printing,
                            const VTXGlobalNS::DrawPatternData* pattern) {
  // Texts keep whole-pixel positions in both passes, so they look the same in either.
  const CPoint whole{static_cast<std::int32_t>(origin.x()), static_cast<std::int32_t>(origin.y())};
  // Draw makes the output test, so none is needed here. The casts above cut toward zero: 10.7
  // becomes 10 and -0.5 becomes 0.
  Draw(canvas, clip, whole, printing, pattern);
}

void CVTXTextType::Draw(Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
                        const VTXGlobalNS::DrawPatternData* pattern) {
  if (!pattern && !CheckOutput(printing)) return;
  const CVTXDrawParameters& vp = GetViewParams();
  const TRANSINFO* placement = pattern ? &pattern->placement : nullptr;
  const DocumentLink* doc = GetDoc();
  const platform::gfx::Font font = printing && doc
                                       ? VTXGlobalNS::CreateShapeFontForPrinter(vp, placement, doc->GetPrintFactorY(), 0)
                                       : VTXGlobalNS::CreateShapeFont(vp, placement, viewOf(*this), 0);
  VTXGlobalNS::DrawParams params;
  // The pointer leads into fonts_, not to the local font. Map nodes do not move on insertion, so
  // it holds until SetViewParams clears the cache.
  params.font = &cachedFont(font);
  params.textColor = opaque(vp.GetObjectArgb());
  params.ground = plainGround(vp);
  DispatchDraw(canvas, origin, clip, params, pattern, printing);
}

void CVTXTextType::EvScaleChanged() { ShakeUp(); }

void CVTXTextType::SetViewParams(const CVTXDrawParameters& vp) {
  CVTXType::SetViewParams(vp);
  // Fonts of the former description may not be asked for again. Clearing invalidates every font
  // pointer handed out before.
  fonts_.clear();
}

const platform::gfx::Font& CVTXTextType::cachedFont(const platform::gfx::Font& font) {
  // The description without the height, then the height: fonts differ by nothing else here.
  std::string key = font.face;
  // The zero byte ends the face name; without it face "A1" at weight 400 and face "A" at weight
  // 1400 would give the same key.
  key.push_back('\0');
  key += std::to_string(font.weight) + (font.italic ? "i" : "") + (font.underline ? "u" : "") +
         (font.strikeOut ? "s" : "") + "/" + std::to_string(font.escapement);
  // An existing entry is left untouched and returned, so equal descriptions and heights share one
  // address.
  auto [it, inserted] = fonts_.try_emplace({std::move(key), font.height}, font);
  return it->second;
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace VTXGlobalNS {

void RegisterEngineTypes() {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished, so none goes on with a half-filled
  // registry.
  std::call_once(once, [] {
    auto& registry = ArchiveClassRegistry::engine();
    // The pointer argument only lets the compiler deduce T; it is always null and never read.
    auto add = [&registry]<class T>(std::string_view name, T*) {
      registry.setFactory(name, [] { return std::make_unique<T>(); });
    };
    // Each name must equal the archiveClassName of its class, since files create classes by that
    // name.
    add("CVTXFolderType", static_cast<CVTXFolderType*>(nullptr));
    add("CVTXRootType", static_cast<CVTXRootType*>(nullptr));
    add("CVTXGroupType", static_cast<CVTXGroupType*>(nullptr));
    add("CVTXLineType", static_cast<CVTXLineType*>(nullptr));
    add("CVTXPolygonType", static_cast<CVTXPolygonType*>(nullptr));
    add("CVTXRectangleType", static_cast<CVTXRectangleType*>(nullptr));
    add("CVTXTextType", static_cast<CVTXTextType*>(nullptr));
    add("CVTXArcType", static_cast<CVTXArcType*>(nullptr));
    add("CVTXPatternType", static_cast<CVTXPatternType*>(nullptr));
    add("CVTXLibraryType", static_cast<CVTXLibraryType*>(nullptr));
    // The shapes the classes make.
    RegisterPrimitiveShapes();
    RegisterGroupAndCompositionShapes();
  });
}

void TypesOfClass(const CVTXTypeList& in, CVTXTypeList& out, KvtClassEnum id) {
  // Emptied before reading, so `in` and `out` must be different lists, or the input is lost.
  out.clear();
  for (CVTXType* type : in) {
    if (type && type->GetClassId() == id) out.push_back(type);
  }
}

KvtPosEnum GetPreferredOrder(const CVTXType& type) {
  // By number: ciLibrary is the engine's own id, not one of the enumeration's names.
  switch (static_cast<std::int32_t>(type.GetClassId())) {
    // Kinds that hold other classes go behind their siblings. Compositions are not among them and
    // take the default.
    case ciGroup:
    case ciFolder:
    case ciLibrary:
      return cpTail;
    default:
      return cpHead;
  }
}

unsigned GetOverlayMask(const LayerLink& layer) {
  unsigned mask = 0;
  if (!layer.GetVisFlag()) mask |= kOverlayHidden;
  if (!layer.GetSelFlag()) mask |= kOverlayNoClick;
  return mask;
}

unsigned GetOverlayMask(const CVTXType& type) {
  const KvtClassEnum id = type.GetClassId();
  if (id == ciFolder || id == ciLibrary) return 0;
  const LayerLink* layer = type.GetLayer();
  unsigned mask = 0;
  if (type.IsSubtypeInvisible()) mask |= kOverlayChildrenHidden;
  // A hidden layer marks each of its classes, even one whose own flag is on. A class without a
  // layer counts by its own flag alone.
  if (!type.GetVisFlag() || (layer && !layer->GetVisFlag())) mask |= kOverlayHidden;
  bool noClick = !type.GetSelFlag() || (layer && !layer->GetSelFlag());
  // Any ancestor can bar clicks for the whole subtree. The climb ends at the first that does, or
  // at the layer's root, known by ciError, whose own setting is not read.
  for (const CVTXType* p = type.GetParentPtr(); p && p->GetClassId() != ciError && !noClick; p = p->GetParentPtr()) {
    noClick = p->IsSubtypeNoselect();
  }
  if (noClick) mask |= kOverlayNoClick;
  return mask;
}

}  // namespace VTXGlobalNS
