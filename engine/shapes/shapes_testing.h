/*
 * Stands in for what shapes, classes and selections call back into, keeping the arguments in
 * public members for a test to compare. A FakeLayer points at a FakeDocument and owns the root
 * that addClass hangs classes under. registerFakeShapes must run before addShape, which casts
 * whatever the class creates to FakeShape without a check. Drawing a FakeShape adds a record to
 * one shared log rather than to the document or layer.
 */
#pragma once
// Small fakes for tests of shapes, classes and selections: a document and a layer that record what
// they are told, and a shape kind whose geometry is one rectangle.

#include "engine/shapes/class_kinds.h"
#include "engine/shapes/object.h"
#include "engine/shapes/selection.h"
#include "engine/shapes/type.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shapes_testing {

struct FakeDocument : DocumentLink {
  ViewTransform view;
  std::int32_t lastId = 0;
  CSizeI maxMiss{2, 2};
  std::optional<platform::gfx::Brush> selectionBrush;
  bool window = false;
  CPoint scroll;
  bool loading = false;
  std::vector<std::pair<CRect, bool>> invalidated;
  int changedFlags = 0;
  std::vector<std::pair<CVTXType*, bool>> currentNotices;
  std::vector<std::pair<CVTXObject*, std::int32_t>> changing;
  std::vector<std::pair<CVTXObject*, std::int32_t>> changed;
  int selectionEvents = 0;

  // A window with the usual selection brush.
  void attachWindow(CPoint scrollPos = {}) {
    window = true;
    scroll = scrollPos;
    selectionBrush = platform::gfx::Brush::hatch(3, 0x8FFFFFFF, 0x8F808080);
  }

  const ViewTransform& GetViewTransform() const override { return view; }
  // Printing uses a fixed 1000 pixels per document unit without offset, whatever the view says:
  // 0.25 becomes 250. The whole-pixel version cuts the fraction off, so 0.0019 becomes 1.
  QPointF DocToPDCF(const CDPoint& p) const override { return {p.x * 1000, p.y * 1000}; }
  double DocToPDCF(double length) const override { return length * 1000; }
  std::int32_t DocToPDC(double length) const override { return static_cast<std::int32_t>(length * 1000); }
  double GetPrintFactorY() const override { return 1000; }
  // Ids start at 1. After DecrementID the next call hands out the same number again.
  std::int32_t GenerateID() override { return ++lastId; }
  std::int32_t GetLastID() const override { return lastId; }
  void DecrementID() override { --lastId; }
  CSizeI GetMaxMiss() const override { return maxMiss; }
  // Counts every call and drops the value, so clearing the flag counts just as setting it does.
  void SetChangedFlag(bool) override { ++changedFlags; }
  void EvTypeNowCurrent(CVTXType* t, bool on) override { currentNotices.emplace_back(t, on); }
  // The two kinds of notice go to separate lists. Each keeps its own order, but how changing and
  // changed notices interleaved cannot be read back.
  void EvSelectionChanging(CVTXObject* s, std::int32_t code) override { changing.emplace_back(s, code); }
  void EvSelectionChanged(CVTXObject* s, std::int32_t code) override { changed.emplace_back(s, code); }
  void FireSelectionChange() override { ++selectionEvents; }
  bool IsLoading() const override { return loading; }
  // Null until attachWindow or the test sets a brush. The pointer leads into the optional held
  // here, so it is good only while that brush stays set.
  const platform::gfx::Brush* GetSelectionBrushPlus() const override {
    return selectionBrush ? &*selectionBrush : nullptr;
  }
  bool GetWindowScroll(CPoint& s) const override {
    // Without a window the caller's value is left as it was.
    if (window) s = scroll;
    return window;
  }
  void InvalidateWindow(const CRect& r, bool erase) override { invalidated.emplace_back(r, erase); }
  std::string GetBaseFolder() const override { return {}; }
};

// A layer whose tree hangs under its own root; classes are added with addClass.
struct FakeLayer : LayerLink {
  // Not owned: the document must outlive every use the layer makes of it.
  FakeDocument* doc;
  bool visible = true;
  bool clickable = true;
  CVTXSelection selection;
  std::vector<CVTXType*> drawOrder;
  std::vector<std::int32_t> removedConnections;
  std::vector<CVTXType*> dropped;
  std::vector<CVTXType*> typeChanges;
  std::unique_ptr<CVTXRootType> root = std::make_unique<CVTXRootType>();

  explicit FakeLayer(FakeDocument* d) : doc(d) {
    selection.SetLayer(this);
    root->SetLayer(this);
  }
  // Takes the class tree down while the selection, the lists and the document pointer still exist
  // for any call back into the layer.
  ~FakeLayer() override { root.reset(); }

  // A new class of kind T under `parent` (the root when null), last among its siblings.
  template <class T>
  T* addClass(CVTXType* parent = nullptr) {
    auto* t = new T;
    t->SetLayer(this);
    t->SetGuid(platform::com::newGuid());
    CVTXType* p = parent ? parent : root.get();
    p->AddTail(t);
    t->SetParentPtr(p);
    // Rebuilt from the whole tree instead of appended to, since a class put under an inner parent
    // need not come last.
    drawOrder.clear();
    root->MapToList(drawOrder, false);
    return t;
  }

  DocumentLink* GetDocumentLink() override { return doc; }
  bool GetVisFlag() const override { return visible; }
  bool GetSelFlag() const override { return clickable; }
  CVTXSelection& GetSelection() override { return selection; }
  const std::vector<CVTXType*>& GetDrawOrder() const override { return drawOrder; }
  void RemoveConnection(std::int32_t key) override { removedConnections.push_back(key); }
  // Records the class, then takes it out of its parent and the draw order; a class without a
  // parent leaves only the draw order. After RemoveChild the pointer serves only as an address to
  // compare.
  bool DropType(CVTXType* t) override {
    dropped.push_back(t);
    if (CVTXType* p = t->GetParentPtr()) p->RemoveChild(t);
    std::erase(drawOrder, t);
    return true;
  }
  void OnTypeChange(CVTXType* t) override { typeChanges.push_back(t); }
  // Ordering by index is refused from here on: lookups leave their output untouched and moves
  // change nothing, so code under test sees its failure branch.
  bool GetDrawOrderIndex(const CVTXType*, int&) const override { return false; }
  bool Reposition(CVTXType*, CVTXType*, CVTXType*, int) override { return false; }
  bool GetIndex(const CVTXType*, int&) const override { return false; }
  bool SetIndex(CVTXType*, int) override { return false; }
};

// What one shape saw when it was drawn. The tools live only during the pass: their addresses tell
// whether shapes shared them, the copies what they were.
struct DrawRecord {
  const CVTXObject* shape = nullptr;
  bool plain = false;  // the plain pass
  // Filled by DrawPlus only. The plain pass fills params, font and plainOrigin instead, so check
  // plain before reading either set.
  VTXGlobalNS::DrawPlusParams plus;
  std::optional<platform::gfx::Pen> contourPen, selectionPen;
  std::optional<platform::gfx::Brush> fillBrush, hatchBrush;
  std::optional<platform::gfx::Font> font;
  VTXGlobalNS::DrawParams params;
  bool placed = false;
  CPoint plainOrigin;
};

// One log for the whole program, and nothing here empties it: a test that counts records has to
// clear it first.
inline std::vector<DrawRecord>& drawLog() {
  static std::vector<DrawRecord> log;
  return log;
}

class FakeShape : public CVTXObject {
 public:
  FakeShape(KvtClassEnum id, std::string className) : classId_(id), className_(std::move(className)) {}

  // Setting this does not touch the area; RecalcArea must follow, as in addShape, before hit tests
  // or area lookups see the new rectangle.
  CDRect rect{0, 0, 1, 1};
  bool complete = true;
  int recalcs = 0;
  std::vector<double> contourTransforms;

  std::string_view archiveClassName() const override { return className_; }
  KvtClassEnum GetClassId() const override { return classId_; }
  CDRect GetPureRect() const override { return rect; }
  void RecalcArea() override {
    SetAreaRect(rect);
    ++recalcs;
  }
  bool AutoCheck() const override { return complete; }
  // A hit is just what the base class's area test says; the tolerance it works with is dropped.
  bool HitTest(const CDPoint& p) override {
    double tol = 0;
    return HitAreaEx(p, tol);
  }
  void DrawPlus(platform::gfx::Canvas& canvas, const QPointF&, const CDRect*, const VTXGlobalNS::DrawPlusParams& params,
                const TRANSINFO* placement, bool) override {
    DrawRecord r;
    r.shape = this;
    r.plus = params;
    if (params.contourPen) r.contourPen = *params.contourPen;
    if (params.selectionPen) r.selectionPen = *params.selectionPen;
    if (params.fillBrush) r.fillBrush = *params.fillBrush;
    if (params.hatchBrush) r.hatchBrush = *params.hatchBrush;
    r.placed = placement != nullptr;
    drawLog().push_back(r);
    // With a contour pen the diagonal is stroked too, so a test can look for marks on the canvas.
    // Document coordinates are used as pixels directly, without view, origin or placement.
    if (params.contourPen) {
      platform::gfx::CanvasPath path;
      const QPointF pts[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
      path.addPolygon(pts, false);
      canvas.strokePath(path, *params.contourPen);
    }
  }
  // Records only and leaves the canvas alone, unlike DrawPlus.
  void Draw(platform::gfx::Canvas&, const CPoint& origin, const CDRect*, const VTXGlobalNS::DrawParams& params,
            const TRANSINFO* placement, bool) override {
    DrawRecord r;
    r.shape = this;
    r.plain = true;
    r.params = params;
    if (params.pen) r.contourPen = *params.pen;
    if (params.brush) r.fillBrush = *params.brush;
    if (params.font) r.font = *params.font;
    r.placed = placement != nullptr;
    r.plainOrigin = origin;
    drawLog().push_back(r);
  }
  void DrawWF(platform::gfx::Canvas&, const CPoint&, const CDRect*, const TRANSINFO*,
              const platform::gfx::Pen&) override {}
  void TransformContour(double oldTension) override { contourTransforms.push_back(oldTension); }
  // A given target must already be a FakeShape, as the cast is unchecked. Besides the base class's
  // part only rect is copied; complete, recalcs and contourTransforms are not carried over.
  CVTXObject* Clone(CVTXObject* target, CloneMap* map) const override {
    if (!target) target = new FakeShape(classId_, className_);
    CVTXObject::Clone(target, map);
    static_cast<FakeShape*>(target)->rect = rect;
    return target;
  }
  void Serialize(platform::sys::Archive& a) override {
    CVTXObject::Serialize(a);
    if (a.isStoring()) {
      a.writeDouble(rect.left);
      a.writeDouble(rect.top);
      a.writeDouble(rect.right);
      a.writeDouble(rect.bottom);
      return;
    }
    // Braces evaluate from left to right, so the reads follow the order of the writes above.
    rect = {a.readDouble(), a.readDouble(), a.readDouble(), a.readDouble()};
  }

 private:
  KvtClassEnum classId_;
  std::string className_;
};

// Attaches FakeShape factories under the engine's shape class names.
inline void registerFakeShapes() {
  // Runs first, so that the fake factories are the last ones set for these names.
  VTXGlobalNS::RegisterEngineTypes();
  const std::pair<const char*, KvtClassEnum> kinds[] = {
      {"CVTXLine", ciLine},   {"CVTXPolygon", ciPolygon}, {"CVTXRectangle", ciRectangle}, {"CVTXArc", ciArc},
      {"CVTXText", ciText},   {"CVTXGroup", ciGroup},     {"CVTXPattern", ciComposition},
  };
  for (const auto& [name, id] : kinds) {
    // The loop's names refer into a local array, so each factory keeps its own copies for use
    // after this function returns.
    platform::sys::ArchiveClassRegistry::engine().setFactory(
        name, [name = std::string(name), id = id] { return std::make_unique<FakeShape>(id, name); });
  }
}

// A shape made by its class and put at the end of the class's list.
inline FakeShape* addShape(CVTXType* type, CDRect rect = {0, 0, 1, 1}) {
  // The area is worked out before the shape joins the list, so the list never holds it with a
  // stale one. As a result recalcs is already above zero when the test gets the shape.
  auto* s = static_cast<FakeShape*>(type->CreateShape());
  s->rect = rect;
  s->RecalcArea();
  s->AttachToType(-1);
  return s;
}

}  // namespace shapes_testing
