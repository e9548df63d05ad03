#pragma once
// CVTXArc: an elliptic arc, segment or sector. Its ellipse is the one inscribed in the rectangle's
// (possibly turned) corners; the arc runs counter-clockwise on the screen from its start parameter
// to its end parameter, and keeps a four-segment Bezier approximation of itself (the 14 arc
// points: the centre, then P1..P13 from the start point to the end point), rebuilt whenever the
// rectangle or the angles change. A new arc is the whole ellipse.

// Arc kinds: KvtArcTypeEnum of the type library.
#include "engine/automation/lineforge_foundation_enums.h"
#include "engine/shapes/rectangle.h"

#include <array>


class CVTXArc : public CVTXRectangle {
 public:
  CVTXArc();
  std::string_view archiveClassName() const override { return "CVTXArc"; }
  void Serialize(platform::sys::Archive& archive) override;

  KvtArcTypeEnum GetShape() const { return kind_; }
  void SetShape(KvtArcTypeEnum kind);
  // True directions from the centre in the ellipse's frame, in [0, 2π].
  double GetBeginAngle() const;
  void SetBeginAngle(double angle);
  double GetEndAngle() const;
  void SetEndAngle(double angle);
  double GetBeginParam() const { return start_; }
  double GetEndParam() const { return end_; }
  CDPoint GetCenter() const { return arc_[0]; }
  const std::array<CDPoint, 14>& GetArcPoints() const { return arc_; }
  void UpdateArc();
  // The box of the whole ellipse.
  virtual CDRect GetBigPureRect() const;

  // Whether parameter t lies on the arc from s counter-clockwise to e (e excluded).
  static bool IsParamInside(double t, double s, double e);
  bool PtOnArc(const CDPoint& p, double tol) const;
  bool PtInSector(const CDPoint& p) const;
  bool PtInSegment(const CDPoint& p) const;
  bool HitOn(const CDPoint& p, double tol) const;
  bool HitIn(const CDPoint& p) const;

  KvtClassEnum GetClassId() const override { return ciArc; }
  CDRect GetPureRect() const override { return GetBigPureRect(); }
  // The tight bounds of the arc itself.
  CDRect GetSmallestArea() const override;
  void DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) override;
  void DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip, const TRANSINFO* placement,
              const platform::gfx::Pen& pen) override;
  void Move(const CDSize& d) override;
  void Transform(const TRANSINFO& t, const CDPoint& centre) override;
  bool HitTest(const CDPoint& p) override;
  void RecalcArea() override;
  CVTXObject* Clone(CVTXObject* target, CloneMap* map) const override;

 private:
  struct Frame {
    double a = 0, b = 0, phi = 0;
    CDPoint centre;
  };
  Frame EllipseFrame() const;
  // A document point in the ellipse's own frame (x along the width edge, y counter-clockwise).
  static CDPoint ToFrame(const Frame& f, const CDPoint& p);
  // The figure from device points C, P1..P13: segments and sectors closed.
  bool MakeFigure(const std::vector<QPointF>& device, platform::gfx::CanvasPath& figure) const;
  bool Closed() const { return kind_ == atSegment || kind_ == atSector; }

  KvtArcTypeEnum kind_ = atSimple;
  double start_ = 0;
  double end_ = VTXGlobalNS::kTwoPi;
  std::array<CDPoint, 14> arc_{};
};
