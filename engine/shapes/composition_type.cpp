/*
 * Keeps the master shapes of a composition class and what follows from them: extent, contour
 * width, the classes they use and their file record. The class owns its masters as clones, moved
 * so that their bounding rectangle starts at (0, 0) and sorted by the layer's drawing order.
 * SetMasterList builds that list; Serialize reads it with class GUIDs, which TuneMasterList must
 * then turn into classes. When another class changes or goes, AcceptDependencyChanges measures the
 * masters again and shifts the compositions to match. Walks through nested compositions stop at
 * kMaxCompositionNesting.
 */
#include "engine/shapes/class_kinds.h"
#include "engine/shapes/composition.h"
#include "engine/shapes/shape_drawing.h"
#include "engine/document/strings.h"

#include <algorithm>

using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;
using platform::sys::ArchiveObject;

namespace {

// A master takes at least its class tag and its class's GUID.
constexpr std::size_t kMinMasterBytes = 2 + 16;

CVTXPatternType* patternTypeOf(const CVTXObject* shape) {
  return shape ? dynamic_cast<CVTXPatternType*>(shape->GetType()) : nullptr;
}

}  // namespace

CVTXPatternType::~CVTXPatternType() { deleteMasters(); }

void CVTXPatternType::deleteMasters() {
  // The list is emptied before the first master goes, so code reached through Delete finds no
  // pointers to deleted shapes in masters_.
  CVTXObjectList masters;
  masters.swap(masters_);
  // Masters are in no class's list; their classes may already be gone when a whole tree goes.
  for (CVTXObject* master : masters) {
    master->SetType(nullptr);
    master->Delete();
  }
}

// ---------------------------------------------------------------------------------------------
// File record

void CVTXPatternType::Serialize(Archive& archive) {
  CVTXType::Serialize(archive);
  if (archive.isStoring()) {
    archive.writeInt32(static_cast<std::int32_t>(masters_.size()));
    for (const CVTXObject* master : masters_) {
      archive.writeObject(master);
      // A master whose class is not resolved yet writes the GUID it was read with, so saving
      // before TuneMasterList does not lose the link. With neither, the GUID stays empty.
      GUID guid{};
      if (master->GetType()) {
        guid = master->GetType()->GetGuid();
      } else if (master->GetTypeGuid()) {
        guid = *master->GetTypeGuid();
      }
      archive.writeRaw(platform::com::guidToBytes(guid));
    }
    archive.writeDouble(origin_.x);
    archive.writeDouble(origin_.y);
    archive.writeInt32(useAsContour_);
    archive.writeInt32(visibleOnPat_);
    return;
  }

  if (archive.failed()) return;
  const std::int32_t count = archive.readInt32();
  if (!archive.checkCount(count, kMinMasterBytes)) return;
  // The masters become the class's only once the whole record was read.
  std::vector<std::unique_ptr<CVTXObject>> read;
  for (std::int32_t i = 0; i < count && !archive.failed(); ++i) {
    std::unique_ptr<ArchiveObject> object(archive.readObject(true));
    if (archive.failed()) return;
    auto* master = dynamic_cast<CVTXObject*>(object.get());
    if (!master) {
      archive.fail(ArchiveErrorKind::BadData, "not a shape in a composition's master list");
      return;
    }
    object.release();
    read.emplace_back(master);
    const auto guid = archive.readRaw(16);
    if (archive.failed()) return;
    // Only the GUID is known here; TuneMasterList later looks up the class by it.
    master->SetTypeGuid(std::make_unique<GUID>(platform::com::guidFromBytes(guid.data())));
  }
  // The tail is read into locals first: a failure here returns with the old masters, origin and
  // flags untouched.
  const double x = archive.readDouble();
  const double y = archive.readDouble();
  const std::int32_t contour = archive.readInt32();
  const std::int32_t visible = archive.readInt32();
  if (archive.failed()) return;
  deleteMasters();
  for (auto& master : read) masters_.push_back(master.release());
  origin_ = {x, y};
  useAsContour_ = contour;
  visibleOnPat_ = visible;
}

// ---------------------------------------------------------------------------------------------
// Kind operations

CVTXObject* CVTXPatternType::CreateShape() {
  CVTXObject* shape = VTXGlobalNS::CreateShapeOfKind(this, "CVTXPattern");
  if (auto* composition = dynamic_cast<CVTXPattern*>(shape)) composition->SetUseAsContour(GetUseAsContour());
  return shape;
}

void CVTXPatternType::DrawPlus(platform::gfx::Canvas& canvas, const CDRect* clip, const QPointF& origin,
                               bool printing, const VTXGlobalNS::DrawPatternData* pattern) {
  // With a pattern the class draws as a master inside a composition, so its own output check is
  // skipped.
  if (!pattern && !CheckOutput(printing)) return;
  if (GetUseAsContour()) {
    // Each composition fills and strokes its joined outline with the tools of an area class.
    VTXGlobalNS::DrawStrokedClassPlus(*this, canvas, clip, origin, printing, pattern, true);
    return;
  }
  DispatchDrawPlus(canvas, origin, clip, {}, pattern, printing);
}

void CVTXPatternType::Draw(platform::gfx::Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
                           const VTXGlobalNS::DrawPatternData* pattern) {
  if (!pattern && !CheckOutput(printing)) return;
  DispatchDraw(canvas, origin, clip, {}, pattern, printing);
}

void CVTXPatternType::GetLinkedTypes(CVTXTypeList& out) {
  out.clear();
  linkedTypes(out, 0);
}

void CVTXPatternType::linkedTypes(CVTXTypeList& out, int depth) {
  auto add = [&out](CVTXType* t) {
    if (t && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  };
  add(this);
  if (depth >= kMaxCompositionNesting) return;
  for (const CVTXObject* master : masters_) {
    if (CVTXPatternType* nested = patternTypeOf(master)) {
      // A nested composition already listed is not entered again, which ends the walk on a loop.
      // The call adds the nested class itself through add(this).
      if (std::find(out.begin(), out.end(), nested) == out.end()) nested->linkedTypes(out, depth + 1);
    } else {
      add(master->GetType());
    }
  }
}

void CVTXPatternType::PushParameters(CVTXType* target) const {
  CVTXType::PushParameters(target);
  // SetMasterList clones the shapes, so the two classes do not share masters. It also runs the
  // target's own checks; if they refuse the list, the target keeps its old masters.
  if (auto* composition = dynamic_cast<CVTXPatternType*>(target); composition && composition != this) {
    composition->SetMasterList(masters_);
  }
}

void CVTXPatternType::ShakeUp() {
  for (CVTXObject* master : masters_) master->RecalcArea();
  UpdateMaxContourWidth();
  CVTXType::ShakeUp();
}

bool CVTXPatternType::ConvertMasterContours(CVTXType* master, double oldTension) {
  for (CVTXObject* shape : masters_) {
    if (shape->GetType() == master && !shape->GetPrivateVP()) shape->TransformContour(oldTension);
  }
  // Also true when the class is used only through a nested composition, whose masters the loop
  // above does not touch.
  return DependsFrom(master);
}

// ---------------------------------------------------------------------------------------------
// Masters

CDRect CVTXPatternType::GetMasterRect() const { return VTXGlobalNS::ComputePureRect(masters_); }

bool CVTXPatternType::SetMasterList(const CVTXObjectList& shapes) {
  CVTXObjectList list;
  for (CVTXObject* shape : shapes) {
    if (std::find(list.begin(), list.end(), shape) == list.end()) list.push_back(shape);
  }
  if (!CheckList(list, this)) return false;
  // The copies are made before the old masters go: the list may hold those very masters.
  const CDRect r = VTXGlobalNS::ComputePureRect(list);
  CVTXObjectList copies;
  for (const CVTXObject* shape : list) {
    CVTXObject* copy = shape->Clone(nullptr, nullptr);
    if (!copy) continue;
    // A text master keeps the look it has now, whatever its class becomes later.
    if (copy->GetClassId() == ciText && !copy->GetPrivateVP() && copy->GetType()) {
      copy->SetPrivateVP(&copy->GetType()->GetViewParams());
    }
    // Moves the group so that its top-left corner lands on (0, 0). With r.left = 3 and r.top = 1,
    // a point at (3.5, 2) goes to (0.5, 1). The rectangle comes from the whole list, so the copies
    // keep their distances.
    copy->Move({-r.left, -r.top});
    copies.push_back(copy);
  }
  deleteMasters();
  masters_ = std::move(copies);
  FlattenMasterList();
  SetModifiedFlag();
  if (LayerLink* layer = GetLayer()) {
    layer->OnTypeChange(this);
  } else {
    ShakeUp();
  }
  return true;
}

bool CVTXPatternType::CheckList(const CVTXObjectList& shapes, const CVTXType* owner) const {
  return checkList(shapes, owner, 0);
}

// Each shape needs a patternable class of its own kind in the same layer as this class. The walk
// goes down through nested compositions and refuses when it meets the owner, which would then
// contain itself. An empty list is refused at each level, so a nested composition without masters
// fails the whole check.
bool CVTXPatternType::checkList(const CVTXObjectList& shapes, const CVTXType* owner, int depth) const {
  if (shapes.empty() || depth >= kMaxCompositionNesting) return false;
  for (const CVTXObject* shape : shapes) {
    const CVTXType* type = shape ? shape->GetType() : nullptr;
    if (!type || !type->IsPatternable() || type->GetLayer() != GetLayer()) return false;
    if (shape->GetClassId() != type->GetClassId()) return false;
    if (type->GetClassId() != ciComposition) continue;
    if (type == owner) return false;
    const auto* nested = dynamic_cast<const CVTXPatternType*>(type);
    if (!nested || !nested->checkList(nested->masters_, owner, depth + 1)) return false;
  }
  return true;
}

// Sorts the masters into the order in which the layer draws its classes, keeping their order
// within a class. Masters whose class is not in that order come first. With draw order A, B and
// masters a1, b1, c1, a2, the passes take out a1 and a2, then b1, and c1 is left: the result is
// c1, a1, a2, b1.
void CVTXPatternType::FlattenMasterList() {
  const LayerLink* layer = GetLayer();
  if (!layer) return;
  CVTXObjectList ordered;
  CVTXObjectList rest = masters_;
  for (const CVTXType* type : layer->GetDrawOrder()) {
    auto moved = std::stable_partition(rest.begin(), rest.end(), [type](const CVTXObject* m) { return m->GetType() != type; });
    ordered.insert(ordered.end(), moved, rest.end());
    rest.erase(moved, rest.end());
  }
  rest.insert(rest.end(), ordered.begin(), ordered.end());
  masters_ = std::move(rest);
}

template <class Classes>
void CVTXPatternType::tune(const Classes& classes) {
  CVTXObjectList kept;
  for (CVTXObject* master : masters_) {
    CVTXObjectList unresolved;
    master->SetTypeByGuid(classes, true, &unresolved);
    // A master must be of its class's own kind: a composition in a line class would be drawn as
    // if it were a line.
    const CVTXType* type = master->GetType();
    // A GUID still present after the lookup is taken as an unresolved link, and the master is
    // dropped like one without a class.
    if (!unresolved.empty() || master->GetTypeGuid() || !type || type->GetClassId() != master->GetClassId() ||
        !type->IsPatternable()) {
      master->SetType(nullptr);
      master->Delete();
      continue;
    }
    kept.push_back(master);
  }
  masters_ = std::move(kept);
}

void CVTXPatternType::TuneMasterList(const CVTXTypeList& classes) { tune(classes); }
void CVTXPatternType::TuneMasterList(const CMapGUIDToPtr& classes) { tune(classes); }

bool CVTXPatternType::DependsFrom(const CVTXType* type) const { return dependsFrom(type, 0); }

bool CVTXPatternType::dependsFrom(const CVTXType* type, int depth) const {
  // Nesting this deep is taken for a loop.
  if (depth >= kMaxCompositionNesting) return true;
  for (const CVTXObject* master : masters_) {
    if (master->GetType() == type) return true;
    if (const CVTXPatternType* nested = patternTypeOf(master); nested && nested->dependsFrom(type, depth + 1)) {
      return true;
    }
  }
  return false;
}

bool CVTXPatternType::HasCompositionMaster() const {
  return std::any_of(masters_.begin(), masters_.end(),
                     [](const CVTXObject* m) { return m->GetClassId() == ciComposition; });
}

void CVTXPatternType::OtherTypeChanged(CVTXType* type) {
  if (type && type != this && type->IsPatternable() && DependsFrom(type)) AcceptDependencyChanges();
}

void CVTXPatternType::OtherTypeDeleted(CVTXType* type) { otherTypeDeleted(type, 0); }

void CVTXPatternType::otherTypeDeleted(CVTXType* type, int depth) {
  if (!type || !type->IsPatternable() || depth >= kMaxCompositionNesting) return;
  bool changed = false;
  CVTXObjectList kept;
  for (CVTXObject* master : masters_) {
    if (master->GetType() == type) {
      master->SetType(nullptr);
      master->Delete();
      changed = true;
      continue;
    }
    kept.push_back(master);
  }
  // The shortened list is in place before nested classes are told, so the second loop meets no
  // deleted master.
  masters_ = std::move(kept);
  for (CVTXObject* master : masters_) {
    if (CVTXPatternType* nested = patternTypeOf(master); nested && nested != this) {
      nested->otherTypeDeleted(type, depth + 1);
      changed = true;
    }
  }
  if (changed) AcceptDependencyChanges();
}

// Brings the masters back to (0, 0) after their extent changed and moves the compositions the
// other way to make up for it. A composition's step is scaled: with r.left = 0.5 and scale 2, the
// masters move by -0.5 and the composition by 2 × 0.5 = 1.
void CVTXPatternType::AcceptDependencyChanges() {
  const CDRect r = GetMasterRect();
  for (CVTXObject* master : masters_) master->Move({-r.left, -r.top});
  UpdateMaxContourWidth();
  for (CVTXObject* shape : GetShapes()) {
    if (auto* composition = dynamic_cast<CVTXPattern*>(shape)) {
      const double s = composition->GetTransInfo().scale;
      composition->Move({s * r.left, s * r.top});
      composition->RecalcArea();
    }
  }
}

double CVTXPatternType::updateMaxContourWidth(int depth) {
  double widest = 0;
  for (const CVTXObject* master : masters_) {
    CVTXPatternType* nested = patternTypeOf(master);
    const double w = nested && nested != this && depth < kMaxCompositionNesting
                         ? nested->updateMaxContourWidth(depth + 1)
                         : master->GetContourWidth();
    widest = std::max(widest, w);
  }
  maxContourWidth_ = widest;
  return widest;
}

void CVTXPatternType::SetUseAsContour(bool on) {
  useAsContour_ = on ? 1 : 0;
  for (CVTXObject* shape : GetShapes()) {
    auto* composition = dynamic_cast<CVTXPattern*>(shape);
    if (!composition) continue;
    // Each composition holds its own copy of the flag, and its area is worked out again after the
    // flag is set.
    composition->SetUseAsContour(on);
    composition->RecalcArea();
    composition->QueryRepaint(3);
  }
}

// Drops masters that lead back to their own class and returns how many classes lost one. Each
// class is finished before the next is looked at, so a loop is cut once: if A holds B and B holds
// A, A drops its B master, B then keeps A, and the result is 1. As DependsFrom is true at the
// nesting limit, a master with a chain that deep goes too.
int CVTXPatternType::BreakCycles(const CVTXTypeList& classes) {
  int broken = 0;
  for (CVTXType* type : classes) {
    auto* composition = dynamic_cast<CVTXPatternType*>(type);
    if (!composition) continue;
    CVTXObjectList kept;
    bool dropped = false;
    for (CVTXObject* master : composition->masters_) {
      const CVTXPatternType* nested = patternTypeOf(master);
      if (nested && (nested == composition || nested->DependsFrom(composition))) {
        master->SetType(nullptr);
        master->Delete();
        dropped = true;
        continue;
      }
      kept.push_back(master);
    }
    composition->masters_ = std::move(kept);
    if (!dropped) continue;
    ++broken;
    shape_drawing::LogError(VTXGlobalNS::IDS_COMPOSITION_CYCLE, composition->GetName());
  }
  return broken;
}
