/*
 * Keeps a class of shapes: its drawing parameters, scale limits, child classes and shapes, the
 * last two of which it owns. Records nest, with a class writing its children and they theirs, and
 * a loaded record hands over its children and shapes once it has been read to the end. Drawing
 * runs over the class's own shapes, through a grid when there are many and a clip is given. Order
 * among classes is left to the layer and change notices go to the document; a class may lack
 * either, and such calls then do nothing or return false.
 */
#include "engine/shapes/type.h"

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"

#include "engine/shapes/class_kinds.h"

#include <algorithm>

using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;
using platform::sys::ArchiveObject;

namespace {

// The schema number of every engine class in files.
constexpr std::uint32_t kSchema = 1;

// What class records leave out right now; graphic library code sets it around its own records.
unsigned gSerialFlags = 0;

// Every class-tagged object takes at least its two-byte tag.
constexpr std::size_t kMinObjectBytes = 2;

// The document's scale before one exists.
constexpr double kDefaultScale = 1.0;

}  // namespace

CVTXType::CVTXType() { VTXGlobalNS::RegisterEngineTypes(); }

platform::com::ComPtr<IClass> CVTXType::GetInterface() { return MakeClassObject(*this); }

CVTXType::~CVTXType() {
  // Detached first, so a client holding the class object gets errors while the shapes go.
  DropProxy(automation_);
  while (CVTXObject* shape = shapes_.RemoveHead()) shape->Delete();
  // The child leaves the list and loses its parent pointer before it is deleted, so its own
  // teardown has no way back into this half-destroyed class.
  while (!children_.empty()) {
    CVTXType* child = children_.front();
    children_.pop_front();
    child->SetParentPtr(nullptr);
    child->Delete();
  }
}

unsigned CVTXType::GetSerialFlags() { return gSerialFlags; }
// One value serves the whole process, so code that sets it around a record has to put the old
// value back, or later records would be written or read without their children or shapes.
void CVTXType::SetSerialFlags(unsigned flags) { gSerialFlags = flags; }

// ---------------------------------------------------------------------------------------------
// File record

void CVTXType::serialize(Archive& archive) {
  // Another schema number fails the archive before a field is read, which leaves the class as it
  // was.
  if (archive.isLoading() && archive.objectSchema() != kSchema) {
    archive.fail(ArchiveErrorKind::BadSchema);
    return;
  }
  Serialize(archive);
}

// The record has no field names, so the storing and loading halves must name the same fields in
// the same order; a change to one half alone shifts whatever follows. Nor does the record say
// whether children or shapes were left out, so it has to be read under the serial flags it was
// written with.
void CVTXType::Serialize(Archive& archive) {
  if (archive.isStoring()) {
    archive.writeString(name_);
    archive.writeDouble(minScale_);
    archive.writeDouble(maxScale_);
    archive.writeDouble(findScale_);
    archive.writeInt32(visible_);
    archive.writeInt32(selectable_);
    archive.writeInt32(subtypeInvisible_);
    archive.writeInt32(subtypeNoselect_);
    viewParams_.Write(archive);
    archive.writeRaw(platform::com::guidToBytes(guid_));
    archive.writeInt32(HasSerialFlags(kSerialNoChildren) ? 0 : open_);
    // Six slots the class has no fields for. They are written empty, and loading reads and drops
    // them at the same place, which keeps the parameters behind them in step.
    archive.writeString({});
    archive.writeString({});
    archive.writeDouble(0);
    archive.writeDouble(0);
    archive.writeInt32(0);
    archive.writeInt32(0);
    parameters_.Serialize(archive);
    if (!HasSerialFlags(kSerialNoChildren)) {
      archive.writeCount(static_cast<std::uint32_t>(children_.size()));
      for (CVTXType* child : children_) archive.writeObject(child);
    }
    if (!HasSerialFlags(kSerialNoShapes)) SaveShapeList(archive, shapes_);
    return;
  }

  name_ = archive.readString();
  minScale_ = archive.readDouble();
  maxScale_ = archive.readDouble();
  findScale_ = archive.readDouble();
  visible_ = archive.readInt32() != 0;
  selectable_ = archive.readInt32() != 0;
  subtypeInvisible_ = archive.readInt32() != 0;
  subtypeNoselect_ = archive.readInt32() != 0;
  viewParams_.Read(archive);
  const auto guid = archive.readRaw(16);
  // A short read leaves the class the GUID it already has.
  if (guid.size() == 16) guid_ = platform::com::guidFromBytes(guid.data());
  open_ = archive.readInt32() != 0 && !HasSerialFlags(kSerialNoChildren);
  archive.readString();
  archive.readString();
  archive.readDouble();
  archive.readDouble();
  archive.readInt32();
  archive.readInt32();
  parameters_.RemoveAll();
  parameters_.Serialize(archive);

  // Children and shapes join the class only once the whole record has been read, so a broken
  // record leaves nothing half-attached: what was read is freed with these lists.
  std::vector<std::unique_ptr<CVTXType>> children;
  std::vector<std::unique_ptr<CVTXObject>> shapes;
  if (!HasSerialFlags(kSerialNoChildren)) readChildren(archive, children);
  if (!HasSerialFlags(kSerialNoShapes)) LoadShapeList(archive, this, shapes);
  // The plain fields and parameters above were stored as they came in; on failure it is the
  // children and shapes that stay out.
  if (archive.failed()) return;
  for (auto& child : children) {
    child->SetParentPtr(this);
    children_.push_back(child.release());
  }
  for (auto& shape : shapes) shapes_.AddTail(shape.release());
}

void CVTXType::readChildren(Archive& archive, std::vector<std::unique_ptr<CVTXType>>& out) {
  const std::uint32_t count = archive.readCount(kMinObjectBytes);
  for (std::uint32_t i = 0; i < count && !archive.failed(); ++i) {
    std::unique_ptr<ArchiveObject> object(archive.readObject(true));
    if (archive.failed()) return;
    auto* child = dynamic_cast<CVTXType*>(object.get());
    if (!child) {
      archive.fail(ArchiveErrorKind::BadData, "not a class in a class's child list");
      return;
    }
    // Ownership passes on once the cast has succeeded; until then `object` holds it, so an object
    // of another kind is freed on the way out.
    object.release();
    out.emplace_back(child);
  }
}

void CVTXType::SaveShapeList(Archive& archive, const CIndexedObList<CVTXObject>& shapes) {
  // Group members travel inside their group; degenerate shapes are not worth a place in the file
  // but stay in memory, since a host may still be building them.
  std::vector<const CVTXObject*> kept;
  // Gathered first because the count goes ahead of the shapes and must match what follows: of five
  // shapes with one in a group and one failing AutoCheck, the file gets a 3 and three records.
  for (const CVTXObject* shape : shapes) {
    if (shape->GetGroupPtr() || !shape->AutoCheck()) continue;
    kept.push_back(shape);
  }
  archive.writeInt32(static_cast<std::int32_t>(kept.size()));
  for (const CVTXObject* shape : kept) archive.writeObject(shape);
}

// Shapes read before a failure stay in `out`, so the caller has to look at the archive before
// using them. The count is a signed number here, unlike that of the children, and has to be read
// the way SaveShapeList writes it.
void CVTXType::LoadShapeList(Archive& archive, CVTXType* type, std::vector<std::unique_ptr<CVTXObject>>& out) {
  const std::int32_t count = archive.readInt32();
  if (!archive.checkCount(count, kMinObjectBytes)) return;
  for (std::int32_t i = 0; i < count && !archive.failed(); ++i) {
    std::unique_ptr<ArchiveObject> object(archive.readObject(true));
    if (archive.failed()) return;
    auto* shape = dynamic_cast<CVTXObject*>(object.get());
    if (!shape) {
      archive.fail(ArchiveErrorKind::BadData, "not a shape in a shape list");
      return;
    }
    object.release();
    // The shape now knows its class but is not in the class's list yet; adding it is left to the
    // caller.
    shape->SetType(type);
    out.emplace_back(shape);
  }
}

// ---------------------------------------------------------------------------------------------
// Kind operations with defaults

void CVTXType::GetLinkedTypes(CVTXTypeList& out) {
  out.clear();
  out.push_back(this);
}

// The lower limit belongs to the range and the upper does not, and a limit of 0 or less is no
// limit. With limits 2 and 8 a class shows at scale 2 but no longer at 8, where one starting at 8
// can take over without both being drawn. Printing ignores the limits.
bool CVTXType::CheckScaleRange(bool printing) const {
  if (printing) return true;
  const DocumentLink* doc = GetDoc();
  const double s = doc ? doc->GetViewTransform().scale : kDefaultScale;
  if (minScale_ > 0 && s < minScale_) return false;
  if (maxScale_ > 0 && s >= maxScale_) return false;
  return true;
}

// Printing lifts the scale limits but not the visible flag. The shapes counted are the class's
// own, so one that just groups children has no output.
bool CVTXType::CheckOutput(bool printing) const {
  if (!visible_ || shapes_.IsEmpty()) return false;
  return CheckScaleRange(printing);
}

bool CVTXType::CheckSelect(KvtSelectModeEnum) const {
  if (!selectable_) return false;
  if (layer_ && !layer_->GetSelFlag()) return false;
  if (!CheckOutput(false)) return false;
  // Starts at the parent, because subtypeNoselect_ rules the classes below its owner and not the
  // owner itself. An ancestor of kind ciError ends the walk.
  for (const CVTXType* p = parent_; p && p->GetClassId() != ciError; p = p->parent_) {
    if (p->subtypeNoselect_) return false;
  }
  return true;
}

// Copies how the class looks and behaves, not what it is: the target keeps its GUID, open state,
// parameters_, children and shapes.
void CVTXType::PushParameters(CVTXType* target) const {
  if (!target || target == this) return;
  target->name_ = name_;
  target->visible_ = visible_;
  target->selectable_ = selectable_;
  target->subtypeInvisible_ = subtypeInvisible_;
  target->subtypeNoselect_ = subtypeNoselect_;
  target->findScale_ = findScale_;
  target->minScale_ = minScale_;
  target->maxScale_ = maxScale_;
  // Through the kind's own setter, so line shapes follow a new tension.
  target->SetViewParams(viewParams_);
}

void CVTXType::ShakeUp() {
  for (CVTXObject* shape : shapes_) shape->RecalcArea();
}

// The layer lets go of the class while it is still whole. The class must come from new, and the
// caller's pointer is dead afterwards.
void CVTXType::Delete() {
  if (layer_) layer_->DropType(this);
  delete this;
}

void CVTXType::EvSetCurrent() {
  if (DocumentLink* doc = GetDoc()) doc->EvTypeNowCurrent(this, true);
}

void CVTXType::EvKillCurrent() {
  if (DocumentLink* doc = GetDoc()) doc->EvTypeNowCurrent(this, false);
}

// ---------------------------------------------------------------------------------------------
// Child list and tree walks

void CVTXType::GetChilds(CVTXTypeList& out) const { out.assign(children_.begin(), children_.end()); }

// The child goes to the caller, since the destructor frees just what is still in the list. Its
// parent pointer stays as it was and is the caller's to change.
CVTXType* CVTXType::RemoveHead() {
  if (children_.empty()) return nullptr;
  CVTXType* child = children_.front();
  children_.pop_front();
  return child;
}

CVTXType* CVTXType::RemoveTail() {
  if (children_.empty()) return nullptr;
  CVTXType* child = children_.back();
  children_.pop_back();
  return child;
}

// Returns false and leaves the child with the caller when `at` is not in the list. On success the
// list owns it, so it must not be in there already, or the destructor would meet it twice. Setting
// the parent pointer is left to the caller.
bool CVTXType::InsertBefore(CVTXType* at, CVTXType* child) {
  auto it = std::find(children_.begin(), children_.end(), at);
  if (it == children_.end()) return false;
  children_.insert(it, child);
  return true;
}

bool CVTXType::InsertAfter(CVTXType* at, CVTXType* child) {
  auto it = std::find(children_.begin(), children_.end(), at);
  if (it == children_.end()) return false;
  children_.insert(std::next(it), child);
  return true;
}

bool CVTXType::RemoveChild(CVTXType* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  children_.erase(it);
  return true;
}

bool CVTXType::Find(const CVTXType* child) const {
  return std::find(children_.begin(), children_.end(), child) != children_.end();
}

CVTXType* CVTXType::FindIndex(long index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return nullptr;
  return *std::next(children_.begin(), index);
}

// Adds to the list without clearing it, a parent before its children: a class with children A and
// B, where A has a child A1, gives itself, A, A1, B. Leaving out the class itself concerns the top
// of the walk; those below are added regardless.
void CVTXType::MapToList(CVTXTypeList& out, bool includeSelf) {
  if (includeSelf) out.push_back(this);
  for (CVTXType* child : children_) child->MapToList(out, true);
}

void CVTXType::MapToMap(CMapGUIDToPtr& out, bool includeSelf) {
  // If two classes share a GUID, the one visited later takes the entry.
  if (includeSelf) out[guid_] = this;
  for (CVTXType* child : children_) child->MapToMap(out, true);
}

long CVTXType::FindGuidInList(const CVTXTypeList& list, const GUID& guid) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Null entries are passed over but keep their place, so the result is an index into the list
    // as given.
    if (list[i] && list[i]->GetGuid() == guid) return static_cast<long>(i);
  }
  return -1;
}

// The search begins with the class itself, so a library returns itself.
CVTXType* CVTXType::GetLibrary() {
  for (CVTXType* t = this; t && t->GetClassId() != ciError; t = t->parent_) {
    if (t->GetClassId() == ciLibrary) return t;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Shapes

void CVTXType::AttachShape(CVTXObject* shape, long index) {
  if (!shape) return;
  // Detached while the shape still points to its old class, because SetType overwrites that
  // pointer. A shape that already names this class skips the step and goes straight to its index.
  if (shape->GetType() != this) shape->DetachFromType();
  shape->SetType(this);
  shape->AttachToType(index);
}

bool CVTXType::SetShapeIndex(CVTXObject* shape, long index) {
  AttachShape(shape, index);
  return true;
}

bool CVTXType::DetachShape(CVTXObject* shape) { return shapes_.Remove(shape); }

bool CVTXType::GetShapeIndex(const CVTXObject* shape, long& index) const {
  index = shapes_.IndexOf(shape);
  return index >= 0;
}

// ---------------------------------------------------------------------------------------------
// Forwarded to the layer

bool CVTXType::GetDrawOrderIndex(int& index) const {
  // Set first, so that a class without a layer gives -1 along with false.
  index = -1;
  return layer_ && layer_->GetDrawOrderIndex(this, index);
}

bool CVTXType::Reposition(CVTXType* newParent, CVTXType* sibling, int position) {
  return layer_ && layer_->Reposition(this, newParent, sibling, position);
}

bool CVTXType::GetIndex(int& index) const {
  index = -1;
  return layer_ && layer_->GetIndex(this, index);
}

bool CVTXType::SetIndex(int position) { return layer_ && layer_->SetIndex(this, position); }

void CVTXType::Update() {
  SetModifiedFlag();
  if (layer_) layer_->OnTypeChange(this);
}

void CVTXType::SetModifiedFlag() {
  if (DocumentLink* doc = GetDoc()) doc->SetChangedFlag(true);
}

// ---------------------------------------------------------------------------------------------
// Shape loops

void CVTXType::DispatchDrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                                VTXGlobalNS::DrawPlusParams params, const VTXGlobalNS::DrawPatternData* pattern,
                                bool printing) {
  // A pattern draws its one shape at its own placement in place of the class's shapes, and without
  // asking CheckOutput. The parameters came by value, so the new state does not reach the caller.
  if (pattern) {
    params.state = pattern->state;
    if (pattern->shape) pattern->shape->DrawPlus(canvas, origin, clip, params, &pattern->placement, printing);
    return;
  }
  if (clip && indexedFor(true)) {
    std::vector<CVTXObject*> near;
    grid_.ShapesNear(shapes_, *clip, near);
    for (CVTXObject* shape : near) {
      // The grid goes by place alone, so whether a shape may be shown is still asked here, as in
      // the full walk below.
      if (!shape->CheckOutput(printing)) continue;
      shape->DrawPlus(canvas, origin, clip, params, nullptr, printing);
    }
    return;
  }
  for (CVTXObject* shape : shapes_) {
    if (!shape->CheckOutput(printing)) continue;
    shape->DrawPlus(canvas, origin, clip, params, nullptr, printing);
  }
}

// Built like DispatchDrawPlus, but calling Draw, so a change to one loop usually belongs in the
// other. The flag passed to indexedFor has to match the pass.
void CVTXType::DispatchDraw(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                            VTXGlobalNS::DrawParams params, const VTXGlobalNS::DrawPatternData* pattern,
                            bool printing) {
  if (pattern) {
    params.state = pattern->state;
    if (pattern->shape) pattern->shape->Draw(canvas, origin, clip, params, &pattern->placement, printing);
    return;
  }
  if (clip && indexedFor(false)) {
    std::vector<CVTXObject*> near;
    grid_.ShapesNear(shapes_, *clip, near);
    for (CVTXObject* shape : near) {
      if (!shape->CheckOutput(printing)) continue;
      shape->Draw(canvas, origin, clip, params, nullptr, printing);
    }
    return;
  }
  for (CVTXObject* shape : shapes_) {
    if (!shape->CheckOutput(printing)) continue;
    shape->Draw(canvas, origin, clip, params, nullptr, printing);
  }
}

bool CVTXType::indexedFor(bool plus) const {
  // Small classes are walked whole; so are kinds whose shapes do not all leave out what lies
  // beyond their areas in that pass.
  if (shapes_.GetCount() < kGridFrom) return false;
  const KvtClassEnum kind = GetClassId();
  // The kinds differ by pass: a large line class goes through the grid in DrawPlus and is walked
  // whole in Draw, and a text class the other way round. A kind may be added here once its shapes
  // skip what lies outside the clip in that pass; otherwise the grid would drop shapes the full
  // walk draws.
  if (plus) return kind == ciLine || kind == ciPolygon || kind == ciRectangle || kind == ciArc;
  return kind == ciText;
}

// Asks the grid whatever the kind and number of shapes; the limits in indexedFor concern drawing.
void CVTXType::ShapesNear(const CDRect& rect, std::vector<CVTXObject*>& out) const {
  grid_.ShapesNear(shapes_, rect, out);
}
