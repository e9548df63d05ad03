#pragma once
// Compositions. A composition class (CVTXPatternType) holds master shapes: copies of shapes of
// other classes of its layer, placed so that their combined pure rectangle starts at (0, 0). Each
// composition shape (CVTXPattern) of the class shows all masters through its placement (offset,
// scale, angle). Masters keep their own classes, so a change of such a class shows in every
// composition at once. With the class's use-as-contour flag, the masters of each composition are
// joined into one outline filled and stroked in the composition's own style.
//
// The masters belong to the class (they are in no class's shape list); a composition owns no
// shapes. Compositions nest: a master may be a composition of another class, never one that leads
// back to the class itself.

#include "engine/shapes/object.h"
#include "engine/shapes/type.h"
#include "platform/gfx/canvas.h"

#include <array>
#include <memory>
#include <vector>

class CVTXPattern;

// How deep compositions may nest inside compositions. No drawing needs more, and walks over the
// nesting stop here even when a damaged file made a loop.
inline constexpr int kMaxCompositionNesting = 32;

class CVTXPatternType : public CVTXType {
 public:
  CVTXPatternType() = default;
  // Deletes the masters.
  ~CVTXPatternType() override;

  std::string_view archiveClassName() const override { return "CVTXPatternType"; }
  // The class record, then the masters each followed by its class's GUID, the origin and the two
  // flags. Loaded masters keep that GUID until TuneMasterList binds them.
  void Serialize(platform::sys::Archive& archive) override;
  KvtClassEnum GetClassId() const override { return ciComposition; }
  bool IsPatternable() const override { return true; }
  bool HasGraphicObjects() const override { return true; }
  // A new composition carrying the class's use-as-contour flag.
  CVTXObject* CreateShape() override;
  void DrawPlus(platform::gfx::Canvas& canvas, const CDRect* clip, const QPointF& origin, bool printing,
                const VTXGlobalNS::DrawPatternData* pattern) override;
  void Draw(platform::gfx::Canvas& canvas, const CDRect* clip, const CPoint& origin, bool printing,
            const VTXGlobalNS::DrawPatternData* pattern) override;
  // This class, its masters' classes and, through nested compositions, theirs.
  void GetLinkedTypes(CVTXTypeList& out) override;
  // The base copy, then the target composition class gets this class's masters.
  void PushParameters(CVTXType* target) const override;
  void ShakeUp() override;
  bool ConvertMasterContours(CVTXType* master, double oldTension) override;

  // --- masters ---
  const CVTXObjectList& GetMasterList() const { return masters_; }
  CDRect GetMasterRect() const;
  // Copies of the shapes (repeats dropped) become the masters, moved to start at (0, 0); texts
  // keep their look through private parameters. False and no change when CheckList fails.
  bool SetMasterList(const CVTXObjectList& shapes);
  // False for an empty list, a shape of no class, of a class that cannot be a master or of
  // another layer, and a composition that is of `owner` or leads back to it.
  bool CheckList(const CVTXObjectList& shapes, const CVTXType* owner) const;
  // Masters in the layer's draw order of their classes; those of classes outside it stay first.
  void FlattenMasterList();
  // Binds loaded masters to their classes by GUID without putting them in the classes' lists.
  // Masters whose class is missing or of another kind are deleted.
  void TuneMasterList(const CVTXTypeList& classes);
  void TuneMasterList(const CMapGUIDToPtr& classes);
  // Whether a master's class is `type` or a composition class that depends on it.
  bool DependsFrom(const CVTXType* type) const;
  void OtherTypeChanged(CVTXType* type);
  void OtherTypeDeleted(CVTXType* type);
  // Whether a master is itself a composition (such classes always draw masters one by one).
  bool HasCompositionMaster() const;

  // --- fields ---
  const CDPoint& GetOrigin() const { return origin_; }
  void SetOrigin(const CDPoint& p) { origin_ = p; }
  bool GetUseAsContour() const { return useAsContour_ != 0; }
  // Every composition of the class takes the flag and is repainted.
  void SetUseAsContour(bool on);
  bool GetVisibleOnPat() const { return visibleOnPat_ != 0; }
  void SetVisibleOnPat(bool on) { visibleOnPat_ = on ? 1 : 0; }
  double GetMaxContourWidth() const { return maxContourWidth_; }

  // After loading, masters whose class leads back to the class that holds them are dropped, one
  // class at a time in the order given, with one log entry per class that lost masters. Answers
  // how many classes lost masters.
  static int BreakCycles(const CVTXTypeList& classes);

 private:
  bool checkList(const CVTXObjectList& shapes, const CVTXType* owner, int depth) const;
  bool dependsFrom(const CVTXType* type, int depth) const;
  void linkedTypes(CVTXTypeList& out, int depth);
  void otherTypeDeleted(CVTXType* type, int depth);
  double updateMaxContourWidth(int depth);
  void AcceptDependencyChanges();
  void UpdateMaxContourWidth() { updateMaxContourWidth(0); }
  void deleteMasters();
  template <class Classes>
  void tune(const Classes& classes);

  CVTXObjectList masters_;
  CDPoint origin_;
  std::int32_t useAsContour_ = 0;
  std::int32_t visibleOnPat_ = 1;
  double maxContourWidth_ = 0;
};

class CVTXPattern : public CVTXObject {
 public:
  CVTXPattern() = default;

  std::string_view archiveClassName() const override { return "CVTXPattern"; }
  // The common record, then the placement as 40 bytes: offset, scale, angle, contour flag and a
  // reserved word. A scale that is not a finite number loads as offset (0, 0) and scale 1.
  void Serialize(platform::sys::Archive& archive) override;

  // The composition class, or null when the shape sits in a class of another kind.
  CVTXPatternType* GetPatternType() const;
  const TRANSINFO& GetTransInfo() const { return placement_; }
  // False and no change for a scale that is 0 or not finite.
  bool SetTransInfo(const TRANSINFO& t);
  void SetOrigin(const CDPoint& p);
  void SetX(double x);
  void SetY(double y);
  bool SetScale(double s);
  bool GetUseAsContour() const { return placement_.useAsContour != 0; }
  void SetUseAsContour(bool on) { placement_.useAsContour = on ? 1 : 0; }
  // The class's masters; empty without a class.
  const CVTXObjectList& GetMasterList() const;
  // The masters' pure rectangle mapped through the placement: (left, top), (right, top),
  // (right, bottom), (left, bottom).
  void GetContur(CDPoint corners[4]) const;
  // Fits the composition into four corners: angle of c0→c1, scale the smaller fit, offset c0.
  // A side whose master extent is 0 is not asked; with both 0 nothing changes.
  void SetContur(const CDPoint corners[4]);
  // Independent copies of the masters as this composition shows them, each put at the end of its
  // class's list and appended to `out`. The composition itself is not changed.
  void CreatePrimitives(CVTXObjectList& out) const;
  // Copies of the masters moved by the offset only, put at the end of their classes' lists.
  void Revert(CVTXObjectList* out) const;

  KvtClassEnum GetClassId() const override { return ciComposition; }
  CDRect GetPureRect() const override;
  void DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) override;
  void DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip, const TRANSINFO* placement,
              const platform::gfx::Pen& pen) override;
  void Move(const CDSize& by) override;
  void Rotate(double angle, const CDPoint& centre) override;
  bool HitTest(const CDPoint& p) override;
  void RecalcArea() override;
  bool AutoCheck() const override { return true; }
  CVTXObject* Clone(CVTXObject* target, CloneMap* map) const override;

  // The placement with the shape's angle, combined with an outer composition's when given.
  TRANSINFO EffectivePlacement(const TRANSINFO* outer) const;
  // Whether the composition draws its masters one by one (a master is a composition, or the class
  // does not use the contour).
  bool IsPlainMode() const;
  // Collects the outlines of the masters (texts left out) into `path` in device floats: open
  // pieces chained end to start into closed figures, closed pieces as they are.
  void GeneratePath(platform::gfx::Canvas& canvas, const QPointF& origin, bool printing,
                    VTXGlobalNS::DrawPatternData& data, const CVTXObjectList& masters,
                    platform::gfx::CanvasPath& path) const;

  // Helpers of GeneratePath.
  static bool GetObjPoints(const CVTXObject* shape, CDPoint& start, CDPoint& end);
  static CVTXObject* FindNearestObj(const CDPoint& p, CVTXObjectList& list);
  static bool CanClosePath(const CDPoint& start, const CDPoint& end, const CVTXObjectList& list);
  static void RestoreObjsFromPattern(const CVTXObjectList& list, CVTXObjectList& chain, CVTXObjectList& others,
                                     int depth = 0);

 private:
  TRANSINFO placement_;
};
