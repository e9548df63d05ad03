/*
 * Manages one layer: its tree of classes, its current class and selection, drawing, picking, and
 * the connections between shapes. The tree under root_ is the source of truth, and drawOrder_ is a
 * flat list rebuilt from it whenever a class is attached or detached; drawing, picking, sorting
 * and clearing walk that list. Structural edits change the tree first, then let pattern classes
 * catch up, and then notify the document. A layer can exist without a document, so the notices
 * depend on doc_ being set.
 */
#include "engine/document/layer.h"

#include "engine/document/document.h"
#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>

using platform::gfx::Brush;
using platform::gfx::Canvas;
using platform::gfx::CanvasPath;
using platform::gfx::Pen;

namespace {

// A new class draws with a hairline of 0.015 inch and writes 0.3-inch letters until told otherwise.
constexpr double kDefaultPenWidth = 0.000381;
// Both defaults are in metres: 0.3 × 0.0254 = 0.00762, and 0.015 × 0.0254 = 0.000381 for the pen.
constexpr double kDefaultFontSize = 0.00762;

// Connection display: an opaque red line between the centres, a white 9 × 9 pixel circle at each.
constexpr platform::gfx::Argb kConnectionColor = 0xFFFF0000;
constexpr platform::gfx::Argb kConnectionEndFill = 0xFFFFFFFF;
constexpr double kConnectionEndSize = 9;
// Half of the nine pixels without the middle one, (9 − 1) / 2 = 4, which puts the centre pixel in
// the middle of the circle.
constexpr int kConnectionEndReach = 4;

// Relative widening of the area pre-test, so that rounding never leaves out a shape whose own test
// would take the point.
constexpr double kAreaSlack = 1e-9;

// The names are the keys under which the archive registry creates classes, so they must match the
// registered ones exactly. An id that yields null cannot be created through CreateType.
const char* archiveNameOf(KvtClassEnum id) {
  // By number: ciLibrary is the engine's own id, not one of the enumeration's names.
  switch (static_cast<std::int32_t>(id)) {
    case ciText: return "CVTXTextType";
    case ciLine: return "CVTXLineType";
    case ciPolygon: return "CVTXPolygonType";
    case ciRectangle: return "CVTXRectangleType";
    case ciGroup: return "CVTXGroupType";
    case ciFolder: return "CVTXFolderType";
    case ciComposition: return "CVTXPatternType";
    case ciArc: return "CVTXArcType";
    case ciLibrary: return "CVTXLibraryType";
    default: return nullptr;
  }
}

CDPoint centreOf(const CDRect& r) { return {(r.left + r.right) * 0.5, (r.top + r.bottom) * 0.5}; }

// An area that merely touches an edge of the rectangle is not inside.
bool strictlyInside(const CDRect& a, const CDRect& r) {
  return a.left > r.left && a.right < r.right && a.top > r.top && a.bottom < r.bottom;
}

// A circle inscribed in the square of `size` pixels at `topLeft`.
CanvasPath circlePath(QPointF topLeft, double size) {
  const CDPoint corners[4] = {{topLeft.x(), topLeft.y()},
                              {topLeft.x() + size, topLeft.y()},
                              {topLeft.x() + size, topLeft.y() + size},
                              {topLeft.x(), topLeft.y() + size}};
  // Four cubic curves that share their end points need 1 + 4 × 3 = 13 points.
  CDPoint bezier[13];
  VTXGlobalNS::RectToEllipse(corners, bezier);
  QPointF points[13];
  for (int i = 0; i < 13; ++i) points[i] = {bezier[i].x, bezier[i].y};
  CanvasPath path;
  path.addBeziers(points, true);
  return path;
}


}  // namespace

void VTXGlobalNS::RegisterLayerClass() {
  static std::once_flag once;
  // Repeated calls, even from several threads, set the factory once.
  std::call_once(once, [] {
    platform::sys::ArchiveClassRegistry::engine().setFactory("CVTXLayer", [] { return std::make_unique<CVTXLayer>(); });
  });
}

CVTXLayer::CVTXLayer() {
  // CreateType looks classes up by name in the registry, so the types have to be registered before
  // the layer is used.
  VTXGlobalNS::RegisterEngineTypes();
  root_.SetLayer(this);
  selection_.SetLayer(this);
}

CVTXLayer::~CVTXLayer() {
  // Clients holding the layer object get errors from now on instead of reaching the freed layer.
  DropProxy(automation_);
  // The classes go while root_, drawOrder_ and selection_ still exist, because deleting them works
  // on these members.
  DeleteContents();
}

platform::com::ComPtr<ILayer> CVTXLayer::GetInterface() { return MakeLayerObject(*this); }

DocumentLink* CVTXLayer::GetDocumentLink() { return doc_; }

int CVTXLayer::GetIndex() const {
  int index = -1;
  // The index comes back through the reference; without a document it stays −1.
  if (doc_) doc_->GetLayerIndex(this, index);
  return index;
}

bool CVTXLayer::SetIndex(int index) { return doc_ && doc_->SetLayerIndex(this, index); }

void CVTXLayer::setModified() {
  if (doc_) doc_->SetModifiedFlag(true);
}

// The root is accepted by address, so it counts as the layer's own whatever its GetLayer returns.
bool CVTXLayer::isOwnClass(const CVTXType* type) const {
  return type && (type == &root_ || type->GetLayer() == this);
}

// ---------------------------------------------------------------------------------------------
// Class tree

CVTXType* CVTXLayer::CreateType(KvtClassEnum id, int drawOrderIndex, CVTXType* parent, int position) {
  const char* name = archiveNameOf(id);
  if (!name || (parent && !isOwnClass(parent))) return nullptr;
  std::unique_ptr<platform::sys::ArchiveObject> object = platform::sys::ArchiveClassRegistry::engine().create(name);
  auto* type = dynamic_cast<CVTXType*>(object.get());
  if (!type) return nullptr;
  // From here on the raw pointer is the only handle to the class, and attaching it puts it into
  // the tree.
  object.release();
  // The pen, font and GUID are set before attaching, so the document's creation notice already
  // finds the finished class.
  CVTXDrawParameters vp = type->GetViewParams();
  vp.SetPenWidth(kDefaultPenWidth);
  vp.SetFontSize(kDefaultFontSize);
  type->SetViewParams(vp);
  type->SetGuid(platform::com::newGuid());
  AttachType(type, drawOrderIndex, parent, position);
  return type;
}

bool CVTXLayer::AttachType(CVTXType* type, int drawOrderIndex, CVTXType* parent, int position) {
  if (!parent) parent = &root_;
  // A class already in a tree, a parent of another layer, or a parent inside the class's own
  // subtree would tie two trees together or make a loop.
  if (!type || type == &root_ || type->GetParentPtr() || !isOwnClass(parent)) return false;
  for (const CVTXType* p = parent; p; p = p->GetParentPtr()) {
    if (p == type) return false;
  }

  // A class that brings children is taken apart and attached again one class at a time, so every
  // descendant gets this layer and its own creation notice. The inner call finds the class empty
  // and therefore takes the plain path below.
  if (!type->IsEmpty()) {
    CVTXTypeList children;
    type->GetChilds(children);
    for (CVTXType* child : children) {
      type->RemoveChild(child);
      child->SetParentPtr(nullptr);
    }
    AttachType(type, drawOrderIndex, parent, position);
    // Each child goes in at the head, so walking backwards restores the order: for A, B, C the
    // list grows as C, then B C, then A B C.
    for (auto it = children.rbegin(); it != children.rend(); ++it) AttachType(*it, drawOrderIndex, type, 0);
    return true;
  }

  type->SetLayer(this);
  // The layer is already set when this notice goes out, but the class is not in the tree yet.
  if (type->GetClassId() != ciLibrary && doc_) doc_->EvTypeCreate(type);
  attachToParent(type, parent, nullptr, position);
  OnSemanticTreeChanged(type, false);
  setModified();
  return true;
}

// With a sibling, the position only chooses the side: zero is before it, anything else after it.
// Without one, zero is the head, a position below the child count goes before the child at that
// index, and a negative or larger one goes to the tail. With three children, 1 makes the class
// second, while 3 and −1 both append it.
bool CVTXLayer::attachToParent(CVTXType* type, CVTXType* parent, CVTXType* sibling, int position) {
  if (sibling) {
    const bool placed = position != 0 ? parent->InsertAfter(sibling, type) : parent->InsertBefore(sibling, type);
    if (!placed) return false;
  } else if (position == 0) {
    parent->AddHead(type);
  } else if (position > 0 && static_cast<std::size_t>(position) < parent->GetCount()) {
    parent->InsertBefore(parent->FindIndex(position), type);
  } else {
    parent->AddTail(type);
  }
  type->SetParentPtr(parent);
  rebuildDrawOrder();
  return true;
}

bool CVTXLayer::detachFromParent(CVTXType* type) {
  CVTXType* parent = type->GetParentPtr();
  // The parent pointer is cleared only once the parent has given the class up, so a failed removal
  // leaves both sides in agreement.
  if (!parent || !parent->RemoveChild(type)) return false;
  type->SetParentPtr(nullptr);
  rebuildDrawOrder();
  return true;
}

void CVTXLayer::rebuildDrawOrder() {
  drawOrder_.clear();
  root_.MapToList(drawOrder_, false);
  // The document's shape index is invalidated together with the list, so it is not used with an
  // outdated order.
  if (doc_) doc_->InvalidateShapeIndex();
}

bool CVTXLayer::DropType(CVTXType* type) {
  if (!type || type == &root_ || type->GetLayer() != this) return false;
  setModified();
  // The current class is given up first, while the class is still whole and can receive
  // EvKillCurrent.
  if (type == curType_) SetCurType(nullptr);
  // The loop runs over a copy, because deleting a child changes the parent's own list.
  CVTXTypeList children;
  type->GetChilds(children);
  for (CVTXType* child : children) child->Delete();
  if (detachFromParent(type)) OnSemanticTreeChanged(type, true);
  // The deletion notice follows the detaching, so pattern classes and the document see a tree
  // without the class.
  OnTypeDelete(type);
  return true;
}

bool CVTXLayer::Reposition(CVTXType* type, CVTXType* newParent, CVTXType* sibling, int position) {
  if (!newParent) newParent = &root_;
  if (!type || type == &root_ || type->GetLayer() != this || type == newParent || type == sibling) return false;
  if (!type->GetParentPtr() || !isOwnClass(newParent)) return false;
  // Everything that could make the attach fail is checked first, so a refused move leaves the
  // class where it was.
  for (const CVTXType* p = newParent; p; p = p->GetParentPtr()) {
    if (p == type) return false;
  }
  // A sibling that is not under the new parent would make the insertion fail after the class had
  // already left its old place.
  if (sibling && !newParent->Find(sibling)) return false;
  if (!detachFromParent(type)) return false;
  // A move is announced as a removal followed by an arrival.
  OnSemanticTreeChanged(type, true);
  // The position counts in the list without the class: moving A to 1 in A, B, C leaves B, C after
  // the detach and gives B, A, C.
  attachToParent(type, newParent, sibling, position);
  OnSemanticTreeChanged(type, false);
  setModified();
  return true;
}

bool CVTXLayer::GetIndex(const CVTXType* type, int& index) const {
  index = -1;
  const CVTXType* parent = type ? type->GetParentPtr() : nullptr;
  if (!parent) return false;
  int i = 0;
  for (const CVTXType* child : parent->GetChilds()) {
    if (child == type) {
      index = i;
      return true;
    }
    ++i;
  }
  return false;
}

bool CVTXLayer::SetIndex(CVTXType* type, int position) {
  if (!type || !type->GetParentPtr()) return false;
  return Reposition(type, type->GetParentPtr(), nullptr, position);
}

bool CVTXLayer::GetDrawOrderIndex(const CVTXType* type, int& index) const {
  // The index is a place in the flat list of the whole layer, unlike GetIndex, which counts among
  // the children of one parent.
  auto it = std::find(drawOrder_.begin(), drawOrder_.end(), type);
  index = it == drawOrder_.end() ? -1 : static_cast<int>(it - drawOrder_.begin());
  return index >= 0;
}

void CVTXLayer::SetCurType(CVTXType* type) {
  if (type == curType_) return;
  // A class of another tree would outlive its place here.
  if (type && (type == &root_ || type->GetLayer() != this)) return;
  // The old class is told while it is still current, the new one once it is, and the document
  // last, when curType_ already has its final value.
  if (curType_) curType_->EvKillCurrent();
  curType_ = type;
  if (type) type->EvSetCurrent();
  if (doc_) doc_->EvCurTypeChanged();
}

void CVTXLayer::SortByDrawOrder(CVTXTypeList& list) const {
  CVTXTypeList own;
  CVTXTypeList others;
  // Null entries and classes of other layers keep their relative order and end up behind the
  // layer's own. With draw order A, B, C and X from another layer, the list C, X, A becomes A, C,
  // X.
  for (CVTXType* t : list) (t && t->GetLayer() == this ? own : others).push_back(t);
  // The ranks are collected once, so the sort does not search the draw order at each comparison.
  std::map<const CVTXType*, std::size_t> rank;
  for (std::size_t i = 0; i < drawOrder_.size(); ++i) rank.emplace(drawOrder_[i], i);
  std::stable_sort(own.begin(), own.end(), [&rank](const CVTXType* a, const CVTXType* b) {
    auto ra = rank.find(a);
    auto rb = rank.find(b);
    // A class of this layer that is missing from the draw order ranks after all listed ones, and
    // the stable sort keeps such classes in their given order.
    const std::size_t ia = ra == rank.end() ? rank.size() : ra->second;
    const std::size_t ib = rb == rank.end() ? rank.size() : rb->second;
    return ia < ib;
  });
  list = std::move(own);
  list.insert(list.end(), others.begin(), others.end());
}

void CVTXLayer::GetLinkedTypes(const CVTXTypeList& in, CVTXTypeList& out) const {
  out.clear();
  for (CVTXType* type : in) {
    if (!type) continue;
    CVTXTypeList linked;
    type->GetLinkedTypes(linked);
    for (CVTXType* t : linked) {
      // A class linked from several inputs appears once, at the place where it was first met.
      if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
  }
}

void CVTXLayer::GetShapes(CVTXObjectList& out) const {
  out.clear();
  for (const CVTXType* type : drawOrder_) {
    const auto& shapes = type->GetShapes();
    out.insert(out.end(), shapes.begin(), shapes.end());
  }
}

void CVTXLayer::ShakeUp() {
  for (CVTXType* type : drawOrder_) type->ShakeUp();
}

void CVTXLayer::OnScaleChanged() {
  for (CVTXType* type : drawOrder_) type->EvScaleChanged();
}

// ---------------------------------------------------------------------------------------------
// Notices

void CVTXLayer::OnTypeCreate(CVTXType* type) {
  if (type && type->GetClassId() != ciLibrary && doc_) doc_->EvTypeCreate(type);
}

void CVTXLayer::OnTypeChange(CVTXType* type) {
  if (!type) return;
  type->ShakeUp();
  if (type->IsPatternable()) {
    // The loop walks a copy, because a pattern class reacting to the change could cause drawOrder_
    // to be rebuilt under the iteration.
    for (CVTXType* t : CVTXTypeList(drawOrder_)) {
      if (auto* composition = dynamic_cast<CVTXPatternType*>(t)) composition->OtherTypeChanged(type);
    }
  }
  if (type->GetClassId() != ciLibrary && doc_) doc_->EvTypeChange(type);
}

void CVTXLayer::OnTypeDelete(CVTXType* type) {
  if (type && type->IsPatternable()) {
    for (CVTXType* t : CVTXTypeList(drawOrder_)) {
      // The deleted class may itself be a pattern class, and it is not told of its own deletion.
      if (auto* composition = dynamic_cast<CVTXPatternType*>(t); composition && t != type) {
        composition->OtherTypeDeleted(type);
      }
    }
  }
  if (type && type->GetClassId() != ciLibrary && doc_) doc_->EvTypeDelete(type);
}

void CVTXLayer::OnSemanticTreeChanged(CVTXType* type, bool removed) {
  rebuildDrawOrder();
  if (type && type->IsPatternable()) {
    for (CVTXType* t : drawOrder_) {
      if (auto* composition = dynamic_cast<CVTXPatternType*>(t)) composition->FlattenMasterList();
    }
  }
  // Changes to library classes still rebuild the order and refresh the patterns above, but they
  // are not announced to the document.
  if (!type || type->GetClassId() == ciLibrary || !doc_) return;
  doc_->EvSemanticTreeChanged(this, type, removed);
  doc_->EvDrawOrderChanged(this, type, removed);
}

void CVTXLayer::OnSetCurrent() {
  if (doc_) doc_->EvLayerNowCurrent(this, true);
}

void CVTXLayer::OnKillCurrent() {
  // The selection is emptied before the current class is dropped and the document hears that the
  // layer is no longer current.
  emptySelection();
  if (curType_) {
    curType_->EvKillCurrent();
    curType_ = nullptr;
    if (doc_) doc_->EvCurTypeChanged();
  }
  if (doc_) doc_->EvLayerNowCurrent(this, false);
}

void CVTXLayer::emptySelection() {
  // Notifications are locked so that leaving the layer does not announce the loss of its
  // selection.
  selection_.LockNotifications(true);
  selection_.Empty();
  selection_.LockNotifications(false);
}

void CVTXLayer::Update() {
  setModified();
  if (doc_) doc_->EvLayerChange(this);
}

void CVTXLayer::DeleteContents() {
  if (curType_) {
    curType_->EvKillCurrent();
    curType_ = nullptr;
    if (doc_) doc_->EvCurTypeChanged();
  }
  selection_.Empty();
  // Leaves first: compositions before the groups whose members they may show, groups before the
  // shapes they hold.
  while (!drawOrder_.empty()) {
    // Each round collects the classes without children, so the tree shrinks from the bottom. For a
    // folder holding a group and a line, the first round deletes the group, then the line, and the
    // second deletes the folder.
    CVTXTypeList leaves;
    for (CVTXType* type : drawOrder_) {
      if (type->IsEmpty()) leaves.push_back(type);
    }
    for (KvtClassEnum pass : {ciComposition, ciGroup, ciError}) {
      for (CVTXType*& type : leaves) {
        if (!type) continue;
        const KvtClassEnum id = type->GetClassId();
        // The last pass, marked by ciError, takes whatever the first two left.
        const bool inPass = pass == ciError ? true : id == pass;
        if (!inPass) continue;
        // Delete has to take the class out of drawOrder_, as DropType does, or the outer loop
        // would not end. The entry is then set to null so that later passes do not touch a deleted
        // class.
        type->Delete();
        type = nullptr;
      }
    }
  }
  parameters_.RemoveAll();
  // Connection keys can start over because the connections that used them are cleared as well.
  lastConnectionKey_ = 0;
  connections_.clear();
}

// ---------------------------------------------------------------------------------------------
// Drawing and hit-testing

void CVTXLayer::DrawPlus(Canvas& canvas, const CDRect& visible, const QPointF& origin, bool printing) {
  if (!visible_) return;
  // Drawing runs from the back of the list, so the first class ends up on top; FindToSelect walks
  // forwards and so meets the topmost class first.
  for (auto it = drawOrder_.rbegin(); it != drawOrder_.rend(); ++it) {
    (*it)->DrawPlus(canvas, &visible, origin, printing, nullptr);
  }
  // Connections are painted over all classes, and only for the document's current layer while
  // their display is switched on.
  if (doc_ && doc_->GetCurLayer() == this && doc_->IsDrawConn()) drawConnections(canvas, origin);
}

void CVTXLayer::drawConnections(Canvas& canvas, const QPointF& origin) {
  const Pen pen = Pen::solid(kConnectionColor, 1.0);
  const Brush fill = Brush::solid(kConnectionEndFill);
  auto shows = [](const CVTXObject* s) { return s->CheckOutput(false) && s->GetType() && s->GetType()->CheckOutput(false); };
  for (const auto& [key, conn] : connections_) {
    // A line needs both ends: if either shape or its class fails the output check, the whole
    // connection is left out.
    if (!conn.first || !conn.second || !shows(conn.first) || !shows(conn.second)) continue;
    const QPointF ends[2] = {doc_->DocToDCF(centreOf(conn.first->GetSmallestArea())) - origin,
                             doc_->DocToDCF(centreOf(conn.second->GetSmallestArea())) - origin};
    CanvasPath line;
    line.addPolygon(ends, false);
    canvas.strokePath(line, pen);
    // The end circles are drawn crisp; the caller's smoothing comes back afterwards.
    canvas.save();
    canvas.setAntialiasing(false);
    for (const QPointF& end : ends) {
      // The cast drops the fraction, so the circle starts on a whole pixel: a centre at 20.7
      // becomes 20, and the circle spans 16 to 25.
      const QPointF topLeft(static_cast<int>(end.x()) - kConnectionEndReach, static_cast<int>(end.y()) - kConnectionEndReach);
      const CanvasPath circle = circlePath(topLeft, kConnectionEndSize);
      canvas.fillPath(circle, fill);
      canvas.strokePath(circle, pen);
    }
    canvas.restore();
  }
}

CVTXObject* CVTXLayer::FindToSelect(const CDPoint& p) const {
  if (!visible_ || !clickable_) return nullptr;
  // Every shape's own test begins with its area grown by the hit tolerance; the same test over the
  // indexed areas, a hair wider, leaves only the shapes worth asking.
  double ex = 0;
  double ey = 0;
  if (doc_) {
    const CSizeI miss = doc_->GetMaxMiss();
    const ViewTransform& view = doc_->GetViewTransform();
    // Turns the tolerance from pixels into document units. With 3 pixels, 4000 pixels per metre
    // and a scale of 100, it is 3 / 4000 × 100 = 0.075.
    ex = miss.cx / view.pxPerMetreX * view.scale;
    ey = miss.cy / view.pxPerMetreY * view.scale;
  }
  // The second, absolute term keeps the search box from being empty when the tolerance is zero, as
  // it is without a document. A tolerance of 0.075 grows by about 1.1e-9.
  ex += std::abs(ex) * kAreaSlack + kAreaSlack;
  ey += std::abs(ey) * kAreaSlack + kAreaSlack;
  std::vector<CVTXObject*> near;
  for (CVTXType* type : drawOrder_) {
    if (!type->CheckSelect(smPickPoint)) continue;
    type->ShapesNear(CDRect{p.x - ex, p.y - ey, p.x + ex, p.y + ey}, near);
    for (CVTXObject* shape : near) {
      const CDRect a = shape->GetArea();
      // The grown area includes its left and top edges but not its right and bottom ones.
      if (!(a.left - ex <= p.x && p.x < a.right + ex && a.top - ey <= p.y && p.y < a.bottom + ey)) continue;
      bool blocked = false;
      // One enclosing group at any level whose class is missing or has its selection flag off
      // makes the member unpickable.
      for (const CVTXObject* g = shape->GetGroupPtr(); g && !blocked; g = g->GetGroupPtr()) {
        blocked = !g->GetType() || !g->GetType()->GetSelFlag();
      }
      if (blocked || !shape->HitTest(p)) continue;
      // A hit on a member selects its outermost group, not the member itself.
      CVTXObject* group = shape->GetRootGroupPtr();
      return group ? group : shape;
    }
  }
  return nullptr;
}

CVTXObject* CVTXLayer::FindToSelect(const CPoint& p) const {
  if (!doc_) return nullptr;
  return FindToSelect(doc_->DCToDoc(p));
}

// Matches are appended to what the list already holds, and the result is the list's total size,
// not the number of new matches.
std::size_t CVTXLayer::FindToSelect(const CDRect& r, CVTXObjectList& out) const {
  if (!visible_ || !clickable_) return out.size();
  for (CVTXType* type : drawOrder_) {
    if (!type->CheckSelect(smPickRect)) continue;
    for (CVTXObject* shape : type->GetShapes()) {
      // Members are skipped because their group is tested as a shape of its own, so a group is
      // taken only when its smallest area lies wholly inside.
      if (!shape->GetGroupPtr() && strictlyInside(shape->GetSmallestArea(), r)) out.push_back(shape);
    }
  }
  return out.size();
}

std::size_t CVTXLayer::FindToSelect(const CRect& r, CVTXObjectList& out) const {
  if (!doc_) return out.size();
  return FindToSelect(doc_->DCToDoc(r), out);
}

// ---------------------------------------------------------------------------------------------
// Connections

bool CVTXLayer::SetConnection(CVTXObject* first, CVTXObject* second, bool connect) {
  if (!first || !second || first->GetLayer() != this || second->GetLayer() != this) return false;
  for (const auto& [key, other] : first->GetConnectedObjects()) {
    if (other != second) continue;
    if (connect) return true;
    // The key is copied because the loop variable refers into the list of connections that the
    // next call changes; the function returns before the loop would go on.
    const std::int32_t k = key;
    first->RemoveConnection(k);
    second->RemoveConnection(k);
    connections_.erase(k);
    if (doc_) doc_->EvConnectionDelete(first, second);
    return true;
  }
  // Removing a connection that does not exist succeeds, just as making an existing one does; false
  // means only that a shape is null or not of this layer.
  if (!connect) return true;
  // One key identifies the connection in three places, both shapes and connections_, and all three
  // must be changed together.
  const std::int32_t k = GenerateID();
  first->AddConnection(k, second);
  second->AddConnection(k, first);
  connections_[k] = CConn{first, second};
  if (doc_) doc_->EvConnectionCreate(first, second);
  return true;
}

bool CVTXLayer::IsConnection(const CVTXObject* first, const CVTXObject* second) const {
  if (!first || !second || first->GetLayer() != second->GetLayer()) return false;
  // Asking one side is enough, since SetConnection records the link in both shapes.
  for (const auto& [key, other] : first->GetConnectedObjects()) {
    if (other == second) return true;
  }
  return false;
}

void CVTXLayer::GetConnectedObjects(int index, CVTXObject*& first, CVTXObject*& second) const {
  first = second = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= connections_.size()) return;
  // The index is a position, not a key, so erasing an earlier connection shifts the ones behind
  // it.
  const CConn& conn = std::next(connections_.begin(), index)->second;
  first = conn.first;
  second = conn.second;
}

// Only the layer's entry goes; the records kept in the two shapes are left to the caller.
void CVTXLayer::RemoveConnection(std::int32_t key) { connections_.erase(key); }
