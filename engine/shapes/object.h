#pragma once
// CVTXObject: the abstract base of every shape. A shape belongs to one class (its style and the
// list that gives its drawing order), may be a member of one group, may be connected to other
// shapes of its layer, and carries a name, an action string, two parameter maps and an id unique
// within its document.
//
// Deriving a shape (lines, polygons, rectangles, arcs, texts, groups, compositions):
//  - give it a default constructor, answer its file class name from archiveClassName() and attach
//    a factory under that name to ArchiveClassRegistry::engine() (dynamic creation by name is how
//    classes make shapes and how files load them);
//  - override Serialize: call CVTXObject::Serialize first (the common record), then the own fields;
//  - supply GetClassId, GetPureRect, RecalcArea, AutoCheck, HitTest (after HitAreaEx), DrawPlus and
//    DrawWF; texts also Draw (the plain pass), lines and polygons TransformContour;
//  - override Clone: make a new object of the own kind when the target is null (record it in the
//    map when one is given), call CVTXObject::Clone, then copy the own geometry;
//  - groups override DetachObject (a member leaves its group) and keep members' group pointers.

#include "engine/document/parameters.h"
#include "engine/shapes/draw_context.h"
#include "engine/shapes/draw_parameters.h"
#include "engine/shapes/geometry.h"
#include "engine/shapes/links.h"
#include "engine/shapes/shape_enums.h"
#include "engine/automation/lineforge_foundation.h"  // the automation interfaces
#include "platform/com/comptr.h"
#include "platform/com/guid.h"
#include "platform/gfx/canvas.h"
#include "platform/sys/archive.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CVTXType;
class CVTXObject;

using CVTXObjectList = std::vector<CVTXObject*>;
// Old shape → its copy, filled while groups are cloned.
using CloneMap = std::unordered_map<const CVTXObject*, CVTXObject*>;

struct GuidHash {
  std::size_t operator()(const GUID& g) const noexcept;
};
// Classes by their GUID, for binding shapes and classes again after loading.
using CMapGUIDToPtr = std::unordered_map<GUID, CVTXType*, GuidHash>;

class CVTXObject : public platform::sys::ArchiveObject {
 public:
  CVTXObject();
  ~CVTXObject() override;
  CVTXObject(const CVTXObject&) = delete;
  CVTXObject& operator=(const CVTXObject&) = delete;

  // --- file record ---
  // Entry of the archive for class-tagged records: every engine class is stored with schema 1.
  void serialize(platform::sys::Archive& archive) final;
  // The common part of every shape record; derived shapes append their own fields.
  virtual void Serialize(platform::sys::Archive& archive);

  // --- state and style ---
  virtual KvtShapeStateEnum GetState() const { return state_; }
  virtual void SetState(KvtShapeStateEnum state);
  virtual CDRect GetPureRect() const = 0;
  virtual void SetPureRect(const CDRect*) {}
  virtual const CVTXDrawParameters* GetPrivateVP() const { return privateVP_.get(); }
  // Replaces the private parameters with a copy; null drops them.
  virtual void SetPrivateVP(const CVTXDrawParameters* vp);
  virtual KvtClassEnum GetClassId() const = 0;
  // The automation object of the shape's kind (IShape, the kind's interface beside it): made on
  // first request and cached here without a reference, so it lives while clients hold it.
  virtual platform::com::ComPtr<IShape> GetInterface();
  // The cache field the automation object clears when it goes.
  IShape** AutomationCache() { return &automation_; }
  virtual double GetContourWidth() const { return 0; }
  virtual CDRect GetArea() const { return area_; }
  virtual CDRect GetSmallestArea() const { return GetArea(); }
  // The shapes this one stands for (itself; groups add their members).
  virtual void GetLinkedObjects(CVTXObjectList& out);
  virtual bool IsConnectable() const { return true; }

  // --- drawing ---
  // The anti-aliased pass. `origin` is subtracted from device coordinates; a clip rectangle in
  // document units skips shapes whose area lies outside it.
  virtual void DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                        const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) = 0;
  // The plain pass: only texts draw here.
  virtual void Draw(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                    const VTXGlobalNS::DrawParams& params, const TRANSINFO* placement, bool printing);
  // The outline alone with the given pen.
  virtual void DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                      const TRANSINFO* placement, const platform::gfx::Pen& pen) = 0;

  // --- geometry ---
  virtual void Move(const CDSize&) {}
  virtual void Rotate(double angle, const CDPoint& centre);
  virtual void Transform(const TRANSINFO&, const CDPoint&) {}
  virtual double GetAngle() const { return angle_; }
  // The exact test, called after HitAreaEx.
  virtual bool HitTest(const CDPoint& p) = 0;
  virtual void RecalcArea() = 0;
  // False for a degenerate shape that must not be kept.
  virtual bool AutoCheck() const = 0;
  // Lines and polygons re-form their points after the effective tension changed from `oldTension`.
  virtual void TransformContour(double /*oldTension*/) {}

  // --- life in a class ---
  virtual void QueryRepaint(unsigned erase);
  // Copies the common data into `target` (null target: null). The copy keeps the class, gets no
  // name, action string, connections or plug-in links, and takes a new id from the document.
  virtual CVTXObject* Clone(CVTXObject* target, CloneMap* map) const;
  // Removes the shape from its connections, group, selection and class, then destroys it.
  virtual void Delete();
  virtual void DetachFromType();
  // Into the class's list before the element at `index`; appended when there is none.
  virtual void AttachToType(long index);
  // Binds the shape to the class with its stored GUID. With `bindOnly` it is not put into the
  // class's list. Unfound: appended to `unresolved` when given; the GUID stays.
  virtual void SetTypeByGuid(const CMapGUIDToPtr& classes, bool bindOnly, CVTXObjectList* unresolved);
  virtual void SetTypeByGuid(const std::vector<CVTXType*>& classes, bool bindOnly, CVTXObjectList* unresolved);
  // Leaves the class's list keeping its GUID; false without a class or with a GUID already held.
  virtual bool SetGuidByType();
  // Moves to another class of the same kind, at the head of its list.
  virtual bool ChangeType(CVTXType* type);
  // Groups take a member out; false for everything else.
  virtual bool DetachObject(CVTXObject* /*member*/) { return false; }
  virtual void DoOperation(long, CVTXObject*) {}

  // --- plain accessors ---
  bool GetShapeVisible() const { return visible_; }
  void SetShapeVisible(bool on) { visible_ = on; }
  CVTXType* GetType() const { return type_; }
  void SetType(CVTXType* type) { type_ = type; }
  CVTXObject* GetGroupPtr() const { return group_; }
  void SetGroupPtr(CVTXObject* group) { group_ = group; }
  CVTXObject* GetRootGroupPtr() const;
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& GetActionString() const { return action_; }
  void SetActionString(std::string action) { action_ = std::move(action); }
  CVTXParameters* GetParameters() const { return parameters_.get(); }
  // Replaces the parameter map with a copy; null drops it.
  void SetParameters(const CVTXParameters* parameters);
  CVTXParameters& GetPlugInLinks() { return plugInLinks_; }
  const GUID* GetTypeGuid() const { return typeGuid_.get(); }
  // Takes the GUID over; null forgets it.
  void SetTypeGuid(std::unique_ptr<GUID> guid) { typeGuid_ = std::move(guid); }
  std::int32_t GetID() const { return id_; }
  void SetID(std::int32_t id) { id_ = id; }
  // A fresh id from the document (0 without one).
  void NewID();
  // Gives the id back when it is the last one the document handed out.
  void FreeID();
  std::int32_t GetReserved() const { return reserved_; }
  void SetReserved(std::int32_t v) { reserved_ = v; }

  // The private parameters when present, else the class's view parameters (defaults without a class).
  const CVTXDrawParameters& GetActiveVP() const;
  LayerLink* GetLayer() const;
  DocumentLink* GetDoc() const;

  // Connections by the layer's key; the layer keeps both ends and its own table in step.
  const std::map<std::int32_t, CVTXObject*>& GetConnectedObjects() const { return connections_; }
  CVTXObject* GetConnectedObject(std::int32_t key) const;
  std::size_t ConnectedObjectsCount() const { return connections_.size(); }
  void AddConnection(std::int32_t key, CVTXObject* other) { connections_[key] = other; }
  void RemoveConnection(std::int32_t key) { connections_.erase(key); }

  bool Select(KvtSelectionEnum mode);
  bool Unselect();
  // Every enclosing group's class must show.
  bool CheckOutput(bool printing) const;
  bool CheckSelect(KvtSelectModeEnum mode) const;
  bool HitArea(const CDPoint& p) const;
  // Quick pre-test: visible and within the area grown by the hit tolerance; `tolerance` gets the
  // larger margin in document units.
  bool HitAreaEx(const CDPoint& p, double& tolerance) const;
  void SetModifiedFlag();

  // Grows whenever any shape's area is set, so indexes of areas can tell cheaply that they are
  // still good. Shapes change their areas only through SetAreaRect and AreaWillChange.
  static std::uint64_t AreaGeneration() { return areaGeneration_; }

 protected:
  void SetAngle(double angle) { angle_ = angle; }
  void SetAreaRect(const CDRect& area) {
    area_ = area;
    ++areaGeneration_;
  }
  // For a shape whose area is to be worked out later, when next asked for: indexes must look again.
  static void AreaWillChange() { ++areaGeneration_; }

 private:
  bool visible_ = true;
  double angle_ = 0;
  CVTXType* type_ = nullptr;
  CVTXObject* group_ = nullptr;
  std::string name_;
  std::string action_;
  KvtShapeStateEnum state_ = ssNormal;
  std::unique_ptr<CVTXDrawParameters> privateVP_;
  std::unique_ptr<CVTXParameters> parameters_;
  std::unique_ptr<GUID> typeGuid_;
  std::int32_t id_ = 0;
  CDRect area_;
  std::map<std::int32_t, CVTXObject*> connections_;
  CVTXParameters plugInLinks_;
  std::int32_t reserved_ = 0;
  IShape* automation_ = nullptr;
  static inline std::uint64_t areaGeneration_ = 0;
};

namespace VTXGlobalNS {

// Union of the members' areas; (0, 0, 0, 0) for none.
CDRect ComputeArea(const CVTXObjectList& shapes);
// Union of the members' pure rectangles (arcs: their tight bounds); (0, 0, 0, 0) for none.
CDRect ComputePureRect(const CVTXObjectList& shapes);
void QueryRepaint(const CVTXObjectList& shapes, unsigned erase);
void Move(const CVTXObjectList& shapes, const CDSize& by);
void Rotate(const CVTXObjectList& shapes, double angle, const CDPoint& centre);
void PrioritizeConnections(const CVTXObjectList& shapes, CVTXObjectList& out);

}  // namespace VTXGlobalNS
