#pragma once
// CVTXPolygon: the closed, filled shape (buildings, blocks, areas). A line whose last node joins
// the first: broken for tension 0, a closed cardinal spline above 0, a closed Bezier contour below.
// Curved polygons of three or more nodes hold node, control after it, control before the next
// node, …, the control before node 0 last (3n points); with fewer nodes they hold the nodes alone,
// and the third node brings the controls of all three segments.
//
// Incomplete polygons (fewer than three nodes, or a curved point count that is not a closed
// layout) draw nothing, and their control and insert operations answer false.

#include "engine/shapes/line.h"

#include <array>

class CVTXPolygon : public CVTXLine {
 public:
  std::string_view archiveClassName() const override { return "CVTXPolygon"; }

  bool SetPointList(const CDPointList& points) override;
  bool SetContour(const CDPointList& nodes) override;
  int GetNodeCount() const override;
  int GetNodeIndex(int i) const override;
  int GetVertexIndex(int i) const { return GetNodeIndex(i); }
  bool SetNode(int i, const CDPoint& p) override;
  bool GetCtrlPoint(int i, KvtPosEnum pos, CDPoint& out) const override;
  bool SetCtrlPoint(int i, const CDPoint& p, KvtPosEnum pos) override;
  bool InsertNode(const CDPoint& p, KvtPosEnum pos, int i) override;
  bool RemoveNode(int i) override;
  void CardinalityCheck() override;
  void BezierAsBrokenLine() override;

  KvtClassEnum GetClassId() const override { return ciPolygon; }
  CDRect GetPureRect() const override;
  void DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) override;
  void DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip, const TRANSINFO* placement,
              const platform::gfx::Pen& pen) override;
  bool HitTest(const CDPoint& p) override;
  bool AutoCheck() const override;
  CVTXObject* Clone(CVTXObject* target, CloneMap* map) const override;

 protected:
  bool AddNodePoints(const CDPoint& p, KvtPosEnum pos) override;
  void CurvedNodes(CDPointList& out) const override;

 private:
  // Curved and holding control points (more than two points).
  bool HasControls() const { return IsCurved() && points_.size() > 2; }
  // False for a curved polygon whose points are not a whole closed layout.
  bool HasClosedLayout() const;
  // The outline as one closed figure in the given device points (node 0 repeated for curves).
  bool MakeFigure(std::vector<QPointF>& device, platform::gfx::CanvasPath& figure) const;
  // The unrotated bounds turned back into place, in device floats: where a gradient runs.
  std::array<QPointF, 4> GradientBox(const TRANSINFO* placement, const QPointF& origin, bool printing) const;
  bool InteriorContains(const CDPoint& p) const;
  // Sets the controls of node `at` from its neighbours in the ring.
  void SetCardinalControls(std::size_t at);
};
