#pragma once
// CVTXLine: the open line shape (roads, borders, strokes). Its points are read by the tension of the
// drawing parameters in force for it: a broken line (tension 0; every point a node), a cardinal
// spline (above 0) or a free Bezier line (below 0). Curved lines hold node, control after it,
// control before the next node, next node, …: node i is point 3i, n nodes take 3n − 2 points.
//
// Node operations answer false and change nothing for an index or position out of range, and for
// a curved line whose point count does not fit that layout (only a loaded record can hold one).

// How a line's points are read, from its effective tension: KvtContourKindEnum of the type library.
#include "engine/automation/lineforge_foundation_enums.h"
#include "engine/shapes/object.h"

#include <cstdint>
#include <vector>

class CVTXLine : public CVTXObject {
 public:
  std::string_view archiveClassName() const override { return "CVTXLine"; }
  void Serialize(platform::sys::Archive& archive) override;

  // --- points and nodes ---
  int GetPointCount() const { return static_cast<int>(points_.size()); }
  void GetPointList(CDPointList& out) const { out = points_; }
  const CDPointList& GetPoints() const { return points_; }
  // Replaces every point, control points included; refused when the list does not fit the kind.
  virtual bool SetPointList(const CDPointList& points);
  // The nodes alone.
  void GetContour(CDPointList& out) const;
  // Builds the line from its nodes, as adding each at the tail would.
  virtual bool SetContour(const CDPointList& nodes);
  virtual int GetNodeCount() const;
  // The point index of node i; −1 outside the points.
  virtual int GetNodeIndex(int i) const;
  virtual bool GetNode(int i, CDPoint& out) const;
  virtual bool SetNode(int i, const CDPoint& p);
  virtual bool GetCtrlPoint(int i, KvtPosEnum pos, CDPoint& out) const;
  virtual bool SetCtrlPoint(int i, const CDPoint& p, KvtPosEnum pos);
  KvtContourKindEnum GetContourKind() const;

  // --- editing ---
  virtual bool AddNode(const CDPoint& p, KvtPosEnum pos);
  virtual bool InsertNode(const CDPoint& p, KvtPosEnum pos, int i);
  virtual bool RemoveNode(int i);
  void TransformContour(double oldTension) override;
  // Cardinal splines recompute their control points from the nodes.
  virtual void CardinalityCheck();
  // A Bezier line takes straight controls at the thirds of each chord.
  virtual void BezierAsBrokenLine();

  const std::vector<std::int32_t>& GetTags() const { return tags_; }
  void SetTags(std::vector<std::int32_t> tags) { tags_ = std::move(tags); }

  // --- shape operations ---
  KvtClassEnum GetClassId() const override { return ciLine; }
  CDRect GetPureRect() const override;
  void SetPrivateVP(const CVTXDrawParameters* vp) override;
  bool ChangeType(CVTXType* type) override;
  double GetContourWidth() const override;
  void DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) override;
  void DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip, const TRANSINFO* placement,
              const platform::gfx::Pen& pen) override;
  void Move(const CDSize& d) override;
  void Rotate(double angle, const CDPoint& centre) override;
  void Transform(const TRANSINFO& t, const CDPoint& centre) override;
  bool HitTest(const CDPoint& p) override;
  void RecalcArea() override;
  CDRect GetArea() const override;
  bool AutoCheck() const override;
  CVTXObject* Clone(CVTXObject* target, CloneMap* map) const override;

 protected:
  double Tension() const { return GetActiveVP().GetTension(); }
  bool IsCurved() const { return Tension() != 0; }
  // The factor of the control points the line makes itself.
  double ControlFactor() const;
  // False for a curved line whose points do not follow the open layout.
  bool HasLineLayout() const;
  // Adds without recalculating the area; SetContour recalculates once at the end.
  virtual bool AddNodePoints(const CDPoint& p, KvtPosEnum pos);
  // The nodes of the points read as a curved layout, whatever the tension now says.
  virtual void CurvedNodes(CDPointList& out) const;
  // Whether drawing and hit tests may use the points (non-finite coordinates are kept but skipped).
  bool Drawable() const;
  bool ClipHides(const CDRect* clip) const { return clip && !GetArea().IntersectsRect(*clip); }

  CDPointList points_;

 private:
  std::vector<std::int32_t> tags_;
  // Set by AddNode, cleared by RecalcArea: shapes are built node by node, and measuring the whole
  // contour again at each node made building a large one quadratic.
  mutable bool areaStale_ = false;
};
