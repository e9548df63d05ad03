#pragma once
// Groups: shapes of one layer bound together so that they are selected, moved, turned, copied,
// stored and deleted as one, while each member keeps its own class and is still drawn by it.
// CVTXGroupType is the class of group shapes and the only way to make and dissolve groups. Groups
// nest: a member may itself be a group (never the group itself or one that contains it).

#include "engine/shapes/indexed_list.h"
#include "engine/shapes/object.h"
#include "engine/shapes/type.h"

class CVTXGroup : public CVTXObject {
 public:
  CVTXGroup() = default;
  // Members still held (a group whose record failed to load) are freed with it.
  ~CVTXGroup() override;

  std::string_view archiveClassName() const override { return "CVTXGroup"; }
  // The common record, then the members each followed by its class's GUID. Loaded members keep
  // that GUID until the layer binds them to their classes.
  void Serialize(platform::sys::Archive& archive) override;

  void SetState(KvtShapeStateEnum state) override;
  // Union of the members' pure rectangles; the stored area without members.
  CDRect GetPureRect() const override;
  KvtClassEnum GetClassId() const override { return ciGroup; }
  // Union of the members' areas; (0, 0, 0, 0) without members.
  CDRect GetArea() const override;
  void GetLinkedObjects(CVTXObjectList& out) override;
  // Members are drawn by their own classes.
  void DrawPlus(platform::gfx::Canvas&, const QPointF&, const CDRect*, const VTXGlobalNS::DrawPlusParams&,
                const TRANSINFO*, bool) override {}
  void DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip, const TRANSINFO* placement,
              const platform::gfx::Pen& pen) override;
  void Move(const CDSize& by) override;
  void Rotate(double angle, const CDPoint& centre) override;
  void Transform(const TRANSINFO& t, const CDPoint& centre) override;
  bool HitTest(const CDPoint& p) override;
  void RecalcArea() override {}
  // False without members or when a listed member names another group as its parent.
  bool AutoCheck() const override;
  void QueryRepaint(unsigned erase) override;
  CVTXObject* Clone(CVTXObject* target, CloneMap* map) const override;
  // Deletes the members with the group.
  void Delete() override;
  void DetachFromType() override;
  void AttachToType(long index) override;
  void SetTypeByGuid(const CMapGUIDToPtr& classes, bool bindOnly, CVTXObjectList* unresolved) override;
  void SetTypeByGuid(const std::vector<CVTXType*>& classes, bool bindOnly, CVTXObjectList* unresolved) override;
  bool SetGuidByType() override;
  // Takes a member out; a shape of another group is left alone. Always true.
  bool DetachObject(CVTXObject* member) override;

  // Appends a shape without a group (moved to the end when listed). Refused: null, a shape of a
  // group, the group itself and any group that contains it.
  bool AttachObject(CVTXObject* shape);
  // Frees every member from the group without deleting it.
  void DetachAll();
  const CIndexedObList<CVTXObject>& GetMembers() const { return members_; }
  void GetMembers(CVTXObjectList& out) const;
  // Appends the group, then its members in order, nested groups replaced by their own lists.
  void MapToList(CVTXObjectList& out) const;

 private:
  CIndexedObList<CVTXObject> members_;
};

class CVTXGroupType : public CVTXType {
 public:
  std::string_view archiveClassName() const override { return "CVTXGroupType"; }
  KvtClassEnum GetClassId() const override { return ciGroup; }
  bool IsPatternable() const override { return false; }
  bool HasGraphicObjects() const override { return true; }
  CVTXObject* CreateShape() override;
  // Members of groups are drawn by their own classes, so a group class draws nothing itself.
  void DrawPlus(platform::gfx::Canvas&, const CDRect*, const QPointF&, bool,
                const VTXGlobalNS::DrawPatternData*) override {}
  void Draw(platform::gfx::Canvas&, const CDRect*, const CPoint&, bool, const VTXGlobalNS::DrawPatternData*) override {}
  // Groups are picked through their members, never by point themselves; by rectangle they can be.
  bool CheckSelect(KvtSelectModeEnum mode) const override;

  // A group of the listed shapes (repeats dropped), first in this class's list; null and no
  // change when the list fails CheckList.
  CVTXGroup* CreateGroup(const CVTXObjectList& shapes);
  // A group without members, first in this class's list.
  CVTXGroup* CreateEmpty();
  // Dissolves a group of this class: the members stay as free shapes. Other groups are left alone.
  void DestroyGroup(CVTXObject* group);
  // False for an empty list, a shape already grouped, or a shape of no class or of another layer.
  bool CheckList(const CVTXObjectList& shapes) const;
};
