/*
 * Holds what all shapes have in common: the stored record, binding to a class, ids, connections,
 * repainting, selection and the coarse hit tests. Nearly everything outward runs through the class
 * pointer, because GetDoc asks GetLayer and GetLayer asks the class, so steps that need the layer
 * or document must run while that pointer is set. A shape names its class either by pointer or by
 * a stored GUID: SetGuidByType swaps the pointer for the GUID and SetTypeByGuid swaps back. Class
 * lists, groups, connections and the selection hold plain pointers to shapes, which Delete has to
 * clear before the memory goes. The functions at the end apply single-shape operations to lists.
 */
#include "engine/shapes/object.h"

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"

#include "engine/shapes/selection.h"
#include "engine/shapes/type.h"

#include <algorithm>
#include <cstring>

using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;

namespace {

// The schema number of every engine class in files.
constexpr std::uint32_t kSchema = 1;

// Pixels added around a shape's area when it is repainted, so that selection hatches, round caps
// and anti-aliased edges that reach a little past the area are covered too.
constexpr std::int32_t kRepaintMargin = 8;

// Puts the edges in order so that a margin added later grows the rectangle. With left 50 and right
// 10, a margin of 8 would give 42 and 18; swapped first, it gives 2 and 58.
CRect normalised(CRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

CDPoint centreOf(const CDRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Reads a present flag byte: 0 or 1, anything else means the record is not where we think it is.
bool readPresentFlag(Archive& archive) {
  const std::uint8_t flag = archive.readByte();
  if (flag > 1) archive.fail(ArchiveErrorKind::BadData, "bad presence flag in a shape record");
  return flag == 1;
}

}  // namespace

std::size_t GuidHash::operator()(const GUID& g) const noexcept {
  // The sum of the four 32-bit words, as the engine has always hashed class GUIDs.
  std::uint32_t w[4];
  std::memcpy(w, &g, sizeof w);
  // Unsigned addition wraps at 32 bits. GUIDs made of the same words in another order share a
  // hash, and the map's equality test then tells them apart.
  return static_cast<std::uint32_t>(w[0] + w[1] + w[2] + w[3]);
}

CVTXObject::CVTXObject() = default;
// A client may still hold the automation object: it is detached, not left pointing here.
CVTXObject::~CVTXObject() { DropProxy(automation_); }

platform::com::ComPtr<IShape> CVTXObject::GetInterface() { return MakeShapeObject(*this); }

// ---------------------------------------------------------------------------------------------
// File record

void CVTXObject::serialize(Archive& archive) {
  // Checked on loading only, and before any field is read, so a record of another schema leaves
  // the shape as it was.
  if (archive.isLoading() && archive.objectSchema() != kSchema) {
    archive.fail(ArchiveErrorKind::BadSchema);
    return;
  }
  Serialize(archive);
}

// The order of the writes is the file format, and the loading half below must mirror it field by
// field. Visibility, state, class, group and connections are not part of this record.
void CVTXObject::Serialize(Archive& archive) {
  if (archive.isStoring()) {
    archive.writeString(action_);
    archive.writeString(name_);
    archive.writeInt32(id_);
    // Two placeholders that the loading half reads and drops. Leaving one out would shift every
    // later field by four bytes.
    archive.writeInt32(0);
    archive.writeInt32(0);
    archive.writeByte(privateVP_ ? 1 : 0);
    if (privateVP_) privateVP_->Write(archive);
    archive.writeByte(parameters_ ? 1 : 0);
    if (parameters_) parameters_->Serialize(archive);
    archive.writeInt32(reserved_);
    archive.writeDouble(angle_);
    plugInLinks_.Serialize(archive);
    // The engine never attaches foreign objects to shapes.
    archive.writeInt32(0);
    return;
  }

  action_ = archive.readString();
  name_ = archive.readString();
  id_ = archive.readInt32();
  archive.readInt32();
  archive.readInt32();
  // Called while the old private record still exists, as in SetPrivateVP; keep it ahead of the
  // reset.
  ForgetShapeStyles(automation_);
  privateVP_.reset();
  if (readPresentFlag(archive)) {
    privateVP_ = std::make_unique<CVTXDrawParameters>();
    privateVP_->Read(archive);
  }
  parameters_.reset();
  if (readPresentFlag(archive)) {
    parameters_ = std::make_unique<CVTXParameters>();
    parameters_->Serialize(archive);
  }
  reserved_ = archive.readInt32();
  angle_ = archive.readDouble();
  VTXGlobalNS::CheckAngle(angle_);
  // Unlike the private styles and the parameters, this map is a plain member that is not made
  // anew, so it is emptied before reading.
  plugInLinks_.RemoveAll();
  plugInLinks_.Serialize(archive);
  // Attachments would let a file create arbitrary objects inside a shape; we never write any.
  if (archive.readInt32() != 0) archive.fail(ArchiveErrorKind::BadData, "shape record with attachments");
}

// ---------------------------------------------------------------------------------------------
// Defaults of the virtual operations

void CVTXObject::SetState(KvtShapeStateEnum state) {
  // The area is worked out again even when the state stays the same.
  state_ = state;
  RecalcArea();
}

// Swaps the record and nothing more: recomputing the area, repainting and marking the document
// changed are left to the caller.
void CVTXObject::SetPrivateVP(const CVTXDrawParameters* vp) {
  // Copy before the old record goes: `vp` may be that very record (a client handing a shape its
  // own styles back).
  std::unique_ptr<CVTXDrawParameters> copy = vp ? std::make_unique<CVTXDrawParameters>(*vp) : nullptr;
  ForgetShapeStyles(automation_);
  privateVP_ = std::move(copy);
}

void CVTXObject::GetLinkedObjects(CVTXObjectList& out) {
  out.clear();
  out.push_back(this);
}

void CVTXObject::Draw(platform::gfx::Canvas&, const CPoint&, const CDRect*, const VTXGlobalNS::DrawParams&,
                      const TRANSINFO*, bool) {}

// Turns only the stored angle and ignores the centre; moving the points and updating the area is
// up to the derived shape.
void CVTXObject::Rotate(double angle, const CDPoint&) {
  angle_ += angle;
  VTXGlobalNS::CheckAngle(angle_);
}

// Covers the place where the shape is now, so a change of position needs one call before it and
// one after.
void CVTXObject::QueryRepaint(unsigned erase) {
  DocumentLink* doc = GetDoc();
  if (!doc) return;
  // A held window is redrawn whole when it paints again: building a map under it would otherwise
  // measure and invalidate every shape at every change.
  if (doc->InvalidateHeldWindow()) return;
  CPoint scroll;
  if (!doc->GetWindowScroll(scroll)) return;
  const ViewTransform& view = doc->GetViewTransform();
  auto invalidate = [&](const CDRect& r) {
    CRect px = normalised(view.DocToDC(r));
    // Goes from view pixels to client pixels and adds the margin. With left 100, right 200 and a
    // horizontal scroll of 30, the result is 62 to 178.
    px.left += -scroll.x - kRepaintMargin;
    px.right += -scroll.x + kRepaintMargin;
    px.top += -scroll.y - kRepaintMargin;
    px.bottom += -scroll.y + kRepaintMargin;
    doc->InvalidateWindow(px, (erase & 1) != 0);
  };
  invalidate(GetArea());
  // Also repaints the box spanned by the centres of both ends of each connection. For centres at
  // the same height the box is flat, and the margin alone makes it 16 pixels high.
  for (const auto& [key, other] : connections_) {
    if (!other) continue;
    const CDPoint a = centreOf(GetSmallestArea());
    const CDPoint b = centreOf(other->GetSmallestArea());
    invalidate(CDRect{a.x, a.y, b.x, b.y});
  }
}

// The copy points to the class but is not in its list, nor in a group; the caller has to attach
// it. Visibility and state stay as the target had them.
CVTXObject* CVTXObject::Clone(CVTXObject* target, CloneMap*) const {
  if (!target) return nullptr;
  target->angle_ = angle_;
  // Asked through the virtual call, since a derived shape may work its area out only on request.
  target->area_ = GetArea();
  target->type_ = type_;
  target->typeGuid_ = typeGuid_ ? std::make_unique<GUID>(*typeGuid_) : nullptr;
  target->privateVP_ = privateVP_ ? std::make_unique<CVTXDrawParameters>(*privateVP_) : nullptr;
  target->parameters_ = parameters_ ? std::make_unique<CVTXParameters>(*parameters_) : nullptr;
  target->reserved_ = reserved_;
  // A new object has no id yet: it takes one from the document of the class it joins.
  if (target->id_ == 0) target->NewID();
  return target;
}

// The shape must have been created with new, and no pointer to it may be used afterwards. The
// layer is fetched first and the class is left last, since the steps between depend on them.
void CVTXObject::Delete() {
  LayerLink* layer = GetLayer();
  for (const auto& [key, other] : connections_) {
    // A shape connected to itself is skipped here: erasing from the map being walked would
    // invalidate the loop's iterator. The clear after the loop removes that entry.
    if (other && other != this) other->RemoveConnection(key);
    if (layer) layer->RemoveConnection(key);
  }
  connections_.clear();
  if (group_) group_->DetachObject(this);
  group_ = nullptr;
  if (layer) layer->GetSelection().Detach(this);
  DetachFromType();
  delete this;
}

// Leaves the list but keeps the class pointer, so the layer and document stay reachable and
// AttachToType can put the shape back at another index.
void CVTXObject::DetachFromType() {
  if (type_) type_->GetShapes().Remove(this);
}

void CVTXObject::AttachToType(long index) {
  if (type_) type_->GetShapes().InsertAt(index, this);
}

namespace {

// Dropping the GUID at the end marks the shape as bound, so a further SetTypeByGuid returns at
// once. With `bindOnly` the caller answers for the shape's place in the class's list.
void bindTo(CVTXObject& shape, CVTXType* type, bool bindOnly) {
  if (shape.GetType() != type) shape.DetachFromType();
  shape.SetType(type);
  if (!bindOnly) type->GetShapes().AddHead(&shape);
  shape.SetTypeGuid(nullptr);
}

}  // namespace

// A shape without a stored GUID is passed over and not reported as unresolved. A GUID mapped to a
// null class counts as unfound.
void CVTXObject::SetTypeByGuid(const CMapGUIDToPtr& classes, bool bindOnly, CVTXObjectList* unresolved) {
  if (!typeGuid_) return;
  auto it = classes.find(*typeGuid_);
  if (it == classes.end() || !it->second) {
    if (unresolved) unresolved->push_back(this);
    return;
  }
  bindTo(*this, it->second, bindOnly);
}

void CVTXObject::SetTypeByGuid(const std::vector<CVTXType*>& classes, bool bindOnly, CVTXObjectList* unresolved) {
  if (!typeGuid_) return;
  // A negative index means that no class in the list has this GUID.
  const long i = CVTXType::FindGuidInList(classes, *typeGuid_);
  if (i < 0) {
    if (unresolved) unresolved->push_back(this);
    return;
  }
  bindTo(*this, classes[static_cast<std::size_t>(i)], bindOnly);
}

bool CVTXObject::SetGuidByType() {
  if (!type_ || typeGuid_) return false;
  // Has to come before the pointer is cleared, as it finds the list through it. From then until
  // the shape is bound again it has no document, and NewID would give 0.
  DetachFromType();
  typeGuid_ = std::make_unique<GUID>(type_->GetGuid());
  type_ = nullptr;
  return true;
}

// Refuses a null class, the present class, a class of another kind, and a shape that has no class
// yet.
bool CVTXObject::ChangeType(CVTXType* type) {
  if (!type || !type_ || type == type_ || type->GetClassId() != type_->GetClassId()) return false;
  DetachFromType();
  type_ = type;
  type->GetShapes().AddHead(this);
  SetModifiedFlag();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Plain operations

CVTXObject* CVTXObject::GetRootGroupPtr() const {
  // Climbs to the outermost group: for a shape in A, where A is in B, the answer is B. Null when
  // the shape is in no group.
  CVTXObject* root = group_;
  while (root && root->group_) root = root->group_;
  return root;
}

void CVTXObject::SetParameters(const CVTXParameters* parameters) {
  // The copy is finished before the assignment frees the old map, so the shape's own map may be
  // passed in.
  parameters_ = parameters ? std::make_unique<CVTXParameters>(*parameters) : nullptr;
}

void CVTXObject::NewID() {
  DocumentLink* doc = GetDoc();
  // Overwrites the present id without giving it back.
  id_ = doc ? doc->GenerateID() : 0;
}

void CVTXObject::FreeID() {
  DocumentLink* doc = GetDoc();
  // If the last id is 12, shape 12 lowers the counter and 12 can be handed out again; shape 9
  // would leave a gap. The shape's own id field is not cleared.
  if (doc && id_ != 0 && doc->GetLastID() == id_) doc->DecrementID();
}

// The reference may point into the shape's private record, so it must not be kept across
// SetPrivateVP.
const CVTXDrawParameters& CVTXObject::GetActiveVP() const {
  if (privateVP_) return *privateVP_;
  if (type_) return type_->GetViewParams();
  static const CVTXDrawParameters defaults;
  return defaults;
}

LayerLink* CVTXObject::GetLayer() const { return type_ ? type_->GetLayer() : nullptr; }

DocumentLink* CVTXObject::GetDoc() const {
  LayerLink* layer = GetLayer();
  return layer ? layer->GetDocumentLink() : nullptr;
}

CVTXObject* CVTXObject::GetConnectedObject(std::int32_t key) const {
  auto it = connections_.find(key);
  return it == connections_.end() ? nullptr : it->second;
}

bool CVTXObject::Select(KvtSelectionEnum mode) {
  LayerLink* layer = GetLayer();
  // A member of a group cannot be selected by itself.
  if (group_ || !layer) return false;
  layer->GetSelection().Attach(this, mode);
  return true;
}

bool CVTXObject::Unselect() {
  if (LayerLink* layer = GetLayer()) layer->GetSelection().Detach(this);
  return true;
}

// Looks at the enclosing groups only, not at the shape's own class, so an ungrouped shape always
// passes.
bool CVTXObject::CheckOutput(bool printing) const {
  for (const CVTXObject* g = group_; g; g = g->group_) {
    if (!g->type_ || !g->type_->CheckOutput(printing)) return false;
  }
  return true;
}

// A pick by rectangle takes ungrouped shapes only. A pick by point also takes members, provided
// the class of each enclosing group is selectable. Other modes are refused.
bool CVTXObject::CheckSelect(KvtSelectModeEnum mode) const {
  if (mode == smPickRect) return group_ == nullptr;
  if (mode != smPickPoint) return false;
  for (const CVTXObject* g = group_; g; g = g->group_) {
    if (!g->type_ || !g->type_->GetSelFlag()) return false;
  }
  return true;
}

bool CVTXObject::HitArea(const CDPoint& p) const { return visible_ && GetArea().PtInRect(p.x, p.y); }

bool CVTXObject::HitAreaEx(const CDPoint& p, double& tolerance) const {
  tolerance = 0;
  if (!visible_) return false;
  double ex = 0;
  double ey = 0;
  if (const DocumentLink* doc = GetDoc()) {
    const CSizeI miss = doc->GetMaxMiss();
    const ViewTransform& view = doc->GetViewTransform();
    // Pixels to document metres: 3 pixels at 4000 pixels per metre and scale 100 give 3 / 4000 *
    // 100 = 0.075. Without a document both margins stay 0.
    ex = miss.cx / view.pxPerMetreX * view.scale;
    ey = miss.cy / view.pxPerMetreY * view.scale;
  }
  tolerance = std::max(ex, ey);
  const CDRect a = GetArea();
  // The left and top limits count as inside, the right and bottom ones do not. With an area from 2
  // to 5 and a margin of 0.075, x may run from 1.925 to just below 5.075.
  return a.left - ex <= p.x && p.x < a.right + ex && a.top - ey <= p.y && p.y < a.bottom + ey;
}

void CVTXObject::SetModifiedFlag() {
  if (DocumentLink* doc = GetDoc()) doc->SetChangedFlag(true);
}

// ---------------------------------------------------------------------------------------------
// Helpers over lists of shapes

namespace VTXGlobalNS {

namespace {

// Starts from the first shape's rectangle and not from an empty one, so the origin cannot slip
// into the union. The list must hold no null pointers.
template <class RectOf>
CDRect unionOf(const CVTXObjectList& shapes, RectOf rectOf) {
  if (shapes.empty()) return {};
  CDRect all = rectOf(*shapes.front());
  for (std::size_t i = 1; i < shapes.size(); ++i) all.UnionRect(all, rectOf(*shapes[i]));
  return all;
}

}  // namespace

CDRect ComputeArea(const CVTXObjectList& shapes) {
  return unionOf(shapes, [](const CVTXObject& s) { return s.GetArea(); });
}

CDRect ComputePureRect(const CVTXObjectList& shapes) {
  return unionOf(shapes, [](const CVTXObject& s) {
    return s.GetClassId() == ciArc ? s.GetSmallestArea() : s.GetPureRect();
  });
}

void QueryRepaint(const CVTXObjectList& shapes, unsigned erase) {
  for (CVTXObject* s : shapes) s->QueryRepaint(erase);
}

void Move(const CVTXObjectList& shapes, const CDSize& by) {
  for (CVTXObject* s : shapes) s->Move(by);
}

void Rotate(const CVTXObjectList& shapes, double angle, const CDPoint& centre) {
  for (CVTXObject* s : shapes) s->Rotate(angle, centre);
}

// Appends the shapes in their given order after whatever `out` already holds. The two lists must
// be different objects, as a vector cannot insert a range of itself.
void PrioritizeConnections(const CVTXObjectList& shapes, CVTXObjectList& out) {
  out.insert(out.end(), shapes.begin(), shapes.end());
}

}  // namespace VTXGlobalNS
