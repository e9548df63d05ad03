/*
 * Keeps a list of member shapes inside one shape and passes most shape operations on to each
 * member, so a nested group reaches its own members by recursion. Membership is held twice, in the
 * group's list and in each member's group pointer, and both must change together. Deleting a group
 * deletes its members, so code that wants to keep them has to detach them first. The group class
 * builds a group from a checked selection and dissolves it again with the members left alive.
 */
#include "engine/shapes/group.h"

#include "engine/shapes/class_kinds.h"

#include <memory>

using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;
using platform::sys::ArchiveObject;

namespace {

// A member takes at least its class tag and its class's GUID.
constexpr std::size_t kMinMemberBytes = 2 + 16;

}  // namespace

CVTXGroup::~CVTXGroup() {
  // Only a group that never reached a class (a record that failed to load) still holds members
  // here: a group in use is deleted through Delete, which empties the list first.
  while (CVTXObject* member = members_.RemoveHead()) {
    member->SetGroupPtr(nullptr);
    member->Delete();
  }
}

// ---------------------------------------------------------------------------------------------
// File record

void CVTXGroup::Serialize(Archive& archive) {
  CVTXObject::Serialize(archive);
  if (archive.isStoring()) {
    archive.writeInt32(static_cast<std::int32_t>(members_.GetCount()));
    for (const CVTXObject* member : members_) {
      archive.writeObject(member);
      GUID guid{};
      // The class's own GUID wins, then the one stored on the member; with neither, sixteen zero
      // bytes are written so that the record keeps its layout.
      if (member->GetType()) {
        guid = member->GetType()->GetGuid();
      } else if (member->GetTypeGuid()) {
        guid = *member->GetTypeGuid();
      }
      archive.writeRaw(platform::com::guidToBytes(guid));
    }
    return;
  }

  const std::int32_t count = archive.readInt32();
  // The count comes from the file, so it is checked against 18 bytes per member before the loop
  // relies on it.
  if (!archive.checkCount(count, kMinMemberBytes)) return;
  // Members join only once the whole list was read, so a broken record attaches nothing.
  std::vector<std::unique_ptr<CVTXObject>> read;
  for (std::int32_t i = 0; i < count && !archive.failed(); ++i) {
    std::unique_ptr<ArchiveObject> object(archive.readObject(true));
    if (archive.failed()) return;
    auto* member = dynamic_cast<CVTXObject*>(object.get());
    if (!member) {
      archive.fail(ArchiveErrorKind::BadData, "not a shape in a group's member list");
      return;
    }
    // Ownership moves only after the cast has succeeded. Until then the first pointer frees the
    // object on an early return, afterwards the vector does.
    object.release();
    read.emplace_back(member);
    const auto guid = archive.readRaw(16);
    if (archive.failed()) return;
    // Only the GUID is kept here; binding the member to a class is left to SetTypeByGuid.
    member->SetTypeGuid(std::make_unique<GUID>(platform::com::guidFromBytes(guid.data())));
  }
  members_.RemoveAll();
  for (auto& member : read) {
    member->SetGroupPtr(this);
    members_.AddTail(member.release());
  }
}

// ---------------------------------------------------------------------------------------------
// Shape operations

void CVTXGroup::SetState(KvtShapeStateEnum state) {
  for (CVTXObject* member : members_) member->SetState(state);
  CVTXObject::SetState(state);
}

CDRect CVTXGroup::GetPureRect() const {
  if (members_.IsEmpty()) return CVTXObject::GetArea();
  // Seeded with a real member, since a zero rectangle could pull the origin into the bounds. For
  // example, {0, 0, 10, 10} and {20, -5, 30, 0} give {0, -5, 30, 10}.
  CDRect all = members_.GetHead()->GetPureRect();
  for (const CVTXObject* member : members_) all.UnionRect(all, member->GetPureRect());
  return all;
}

CDRect CVTXGroup::GetArea() const {
  if (members_.IsEmpty()) return {};
  CDRect all = members_.GetHead()->GetArea();
  for (const CVTXObject* member : members_) all.UnionRect(all, member->GetArea());
  return all;
}

void CVTXGroup::GetLinkedObjects(CVTXObjectList& out) {
  // Cleared here and not in MapToList, which appends and calls itself for nested groups.
  out.clear();
  MapToList(out);
}

void CVTXGroup::DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                       const TRANSINFO* placement, const platform::gfx::Pen& pen) {
  for (CVTXObject* member : members_) member->DrawWF(canvas, origin, clip, placement, pen);
}

// The group's area is computed from its members, so moving them moves it too.
void CVTXGroup::Move(const CDSize& by) {
  for (CVTXObject* member : members_) member->Move(by);
}

void CVTXGroup::Rotate(double angle, const CDPoint& centre) {
  CVTXObject::Rotate(angle, centre);
  for (CVTXObject* member : members_) member->Rotate(angle, centre);
}

void CVTXGroup::Transform(const TRANSINFO& t, const CDPoint& centre) {
  for (CVTXObject* member : members_) member->Transform(t, centre);
}

bool CVTXGroup::HitTest(const CDPoint& p) {
  for (CVTXObject* member : members_) {
    if (member->HitTest(p)) return true;
  }
  return false;
}

// An empty group fails, and so does one with a member whose group pointer names another group.
bool CVTXGroup::AutoCheck() const {
  if (members_.IsEmpty()) return false;
  for (const CVTXObject* member : members_) {
    if (member->GetGroupPtr() != this) return false;
  }
  return true;
}

void CVTXGroup::QueryRepaint(unsigned erase) {
  // Members get only the lowest bit: with erase 3 they receive 1, while the group's own call below
  // receives 3.
  for (CVTXObject* member : members_) member->QueryRepaint(erase & 1);
  // The group's own area is its members' union; its connections are drawn from its centre.
  CVTXObject::QueryRepaint(erase);
}

CVTXObject* CVTXGroup::Clone(CVTXObject* target, CloneMap* map) const {
  if (!target) {
    target = new CVTXGroup;
    // Entered before anything is copied, so the calls below can already find the new group in the
    // map.
    if (map) (*map)[this] = target;
  }
  CVTXObject::Clone(target, map);
  auto* group = dynamic_cast<CVTXGroup*>(target);
  if (!group) return target;
  for (const CVTXObject* member : members_) {
    CVTXObject* copy = member->Clone(nullptr, map);
    // A copy that already has a group is left there, because a shape belongs to one group at a
    // time.
    if (copy && !copy->GetGroupPtr()) {
      copy->SetGroupPtr(group);
      group->members_.AddTail(copy);
    }
  }
  return target;
}

void CVTXGroup::Delete() {
  // Taking the head each time avoids walking a list while its members are being deleted.
  while (CVTXObject* member = members_.RemoveHead()) {
    member->SetGroupPtr(nullptr);
    member->Delete();
  }
  CVTXObject::Delete();
}

void CVTXGroup::DetachFromType() {
  for (CVTXObject* member : members_) member->DetachFromType();
  CVTXObject::DetachFromType();
}

void CVTXGroup::AttachToType(long index) {
  CVTXObject::AttachToType(index);
  // The index places the group alone; members are always passed 0.
  for (CVTXObject* member : members_) member->AttachToType(0);
}

void CVTXGroup::SetTypeByGuid(const CMapGUIDToPtr& classes, bool bindOnly, CVTXObjectList* unresolved) {
  CVTXObject::SetTypeByGuid(classes, bindOnly, unresolved);
  for (CVTXObject* member : members_) member->SetTypeByGuid(classes, bindOnly, unresolved);
}

void CVTXGroup::SetTypeByGuid(const std::vector<CVTXType*>& classes, bool bindOnly, CVTXObjectList* unresolved) {
  CVTXObject::SetTypeByGuid(classes, bindOnly, unresolved);
  for (CVTXObject* member : members_) member->SetTypeByGuid(classes, bindOnly, unresolved);
}

bool CVTXGroup::SetGuidByType() {
  // Without a class there is no GUID to take, and a GUID already stored is not replaced. The
  // members' results are ignored.
  if (!GetType() || GetTypeGuid()) return false;
  DetachFromType();
  for (CVTXObject* member : members_) member->SetGuidByType();
  return CVTXObject::SetGuidByType();
}

// ---------------------------------------------------------------------------------------------
// Members

bool CVTXGroup::AttachObject(CVTXObject* shape) {
  if (!shape || shape->GetGroupPtr()) return false;
  // A group inside itself would make every walk over members run for ever.
  for (const CVTXObject* g = this; g; g = g->GetGroupPtr()) {
    // Covers the group itself and every group around it: if this lies in B and B in C, attaching B
    // or C is refused.
    if (g == shape) return false;
  }
  members_.AddTail(shape);
  shape->SetGroupPtr(this);
  return true;
}

bool CVTXGroup::DetachObject(CVTXObject* member) {
  // A shape that is not in the list keeps its group pointer, and the answer is still true.
  // Detaching never deletes the shape.
  if (!members_.Remove(member)) return true;
  member->SetGroupPtr(nullptr);
  return true;
}

void CVTXGroup::DetachAll() {
  while (CVTXObject* member = members_.RemoveHead()) member->SetGroupPtr(nullptr);
}

void CVTXGroup::GetMembers(CVTXObjectList& out) const { out.assign(members_.begin(), members_.end()); }

// Each group comes before its members: G holding a, H and c, with b in H, appends G, a, H, b, c.
void CVTXGroup::MapToList(CVTXObjectList& out) const {
  out.push_back(const_cast<CVTXGroup*>(this));
  for (CVTXObject* member : members_) {
    if (auto* group = dynamic_cast<const CVTXGroup*>(member)) {
      group->MapToList(out);
    } else {
      out.push_back(member);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Group classes

CVTXObject* CVTXGroupType::CreateShape() { return VTXGlobalNS::CreateShapeOfKind(this, "CVTXGroup"); }

bool CVTXGroupType::CheckSelect(KvtSelectModeEnum mode) const {
  if (mode != smPickRect) return false;
  return CVTXType::CheckSelect(mode);
}

bool CVTXGroupType::CheckList(const CVTXObjectList& shapes) const {
  if (shapes.empty()) return false;
  for (const CVTXObject* shape : shapes) {
    // Shapes must be ungrouped and have a class, and that class must share this one's layer.
    if (!shape || shape->GetGroupPtr() || !shape->GetType()) return false;
    if (shape->GetType()->GetLayer() != GetLayer()) return false;
  }
  return true;
}

CVTXGroup* CVTXGroupType::CreateGroup(const CVTXObjectList& shapes) {
  CIndexedObList<CVTXObject> unique;
  for (CVTXObject* shape : shapes) {
    // A selection of a, b, a becomes a, b; the second attempt to attach a would be refused.
    if (!unique.Has(shape)) unique.AddTail(shape);
  }
  const CVTXObjectList list(unique.begin(), unique.end());
  if (!CheckList(list)) return nullptr;
  auto* group = dynamic_cast<CVTXGroup*>(CreateShape());
  if (!group) return nullptr;
  for (CVTXObject* shape : list) group->AttachObject(shape);
  if (!group->AutoCheck()) {
    // Detaching comes first, as Delete would otherwise take the caller's shapes with it.
    group->DetachAll();
    group->Delete();
    return nullptr;
  }
  GetShapes().AddHead(group);
  SetModifiedFlag();
  return group;
}

// The new group has no members, so AutoCheck is false until one is attached. The modified flag is
// not set here.
CVTXGroup* CVTXGroupType::CreateEmpty() {
  auto* group = dynamic_cast<CVTXGroup*>(CreateShape());
  if (group) GetShapes().AddHead(group);
  return group;
}

void CVTXGroupType::DestroyGroup(CVTXObject* group) {
  auto* g = dynamic_cast<CVTXGroup*>(group);
  // Null, a shape that is no group and a group of another class are ignored, without setting the
  // modified flag.
  if (!g || g->GetType() != this) return;
  g->DetachAll();
  g->Delete();
  SetModifiedFlag();
}
