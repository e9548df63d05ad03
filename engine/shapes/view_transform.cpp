/*
 * Maps document coordinates to device pixels and back: shift by the origin, multiply by the
 * resolution, divide by the scale, with the way back undoing these in reverse order. Integer pixel
 * results all pass through Trunc, directly or by way of Round, while the F variants keep the
 * fractions. Sizes and lengths leave the origin out.
 */
#include "engine/shapes/view_transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::int32_t ViewTransform::Trunc(double v) {
  // NaN would pass through std::clamp unchanged, and casting it to an integer is undefined.
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), lo, hi));
}

// Zero and NaN take the second branch: -0.5 truncates to 0, and NaN stays NaN until Trunc answers
// 0.
std::int32_t ViewTransform::Round(double v) { return Trunc(v > 0 ? v + 0.5 : v - 0.5); }

CPoint ViewTransform::DocToDC(const CDPoint& p) const {
  return {Round((p.x - origin.x) * pxPerMetreX * (1 / scale)), Round((p.y - origin.y) * pxPerMetreY * (1 / scale))};
}

QPointF ViewTransform::DocToDCF(const CDPoint& p) const {
  return {(p.x - origin.x) * pxPerMetreX * (1 / scale), (p.y - origin.y) * pxPerMetreY * (1 / scale)};
}

CDPoint ViewTransform::DCToDoc(const CPoint& p) const {
  return {p.x / pxPerMetreX * scale + origin.x, p.y / pxPerMetreY * scale + origin.y};
}

CSize ViewTransform::DocToDC(const CDSize& s) const {
  return {Round(s.cx * pxPerMetreX / scale), Round(s.cy * pxPerMetreY / scale)};
}

QSizeF ViewTransform::DocToDCF(const CDSize& s) const { return {s.cx * pxPerMetreX / scale, s.cy * pxPerMetreY / scale}; }

CDSize ViewTransform::DCToDoc(const CSize& s) const { return {s.cx / pxPerMetreX * scale, s.cy / pxPerMetreY * scale}; }

CRect ViewTransform::DocToDC(const CDRect& r) const {
  // Each corner is rounded on its own, so rectangles sharing an edge still meet in pixels. The
  // width can therefore differ from the converted size: edges at 0.4 and 2.6 pixels give 0 and 3,
  // while a size of 2.2 gives 2.
  const CPoint a = DocToDC(CDPoint{r.left, r.top}), b = DocToDC(CDPoint{r.right, r.bottom});
  return {a.x, a.y, b.x, b.y};
}

QRectF ViewTransform::DocToDCF(const CDRect& r) const {
  const QPointF a = DocToDCF(CDPoint{r.left, r.top});
  return {a.x(), a.y(), (r.right - r.left) * pxPerMetreX / scale, (r.bottom - r.top) * pxPerMetreY / scale};
}

CDRect ViewTransform::DCToDoc(const CRect& r) const {
  const CDPoint a = DCToDoc(CPoint{r.left, r.top}), b = DCToDoc(CPoint{r.right, r.bottom});
  return {a.x, a.y, b.x, b.y};
}

std::int32_t ViewTransform::DocToDC(double length) const { return Round(DocToDCF(length)); }
double ViewTransform::DocToDCF(double length) const { return (pxPerMetreX + pxPerMetreY) / scale * length * 0.5; }
std::int32_t ViewTransform::DocToDCX(double length) const { return Round(length * pxPerMetreX / scale); }
std::int32_t ViewTransform::DocToDCY(double length) const { return Round(length * pxPerMetreY / scale); }
double ViewTransform::DCToDocX(std::int32_t n) const { return scale / pxPerMetreX * n; }
double ViewTransform::DCToDocY(std::int32_t n) const { return scale / pxPerMetreY * n; }

std::size_t ViewTransform::DocToDC(std::span<const CDPoint> in, std::span<CPoint> out, CPoint offset) const {
  const std::size_t n = std::min(in.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Truncation comes before the offset: 0.5 with offset 1 gives 0 - 1 = -1, where subtracting
    // first would give 0. The subtraction is done in double, so the outer Trunc can still saturate
    // the result.
    out[i] = {Trunc(std::trunc((in[i].x - origin.x) / scale * pxPerMetreX) - offset.x),
              Trunc(std::trunc((in[i].y - origin.y) / scale * pxPerMetreY) - offset.y)};
  }
  return n;
}

std::size_t ViewTransform::DocToDCF(std::span<const CDPoint> in, std::span<QPointF> out, QPointF offset) const {
  const std::size_t n = std::min(in.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = QPointF((in[i].x - origin.x) / scale * pxPerMetreX, (in[i].y - origin.y) / scale * pxPerMetreY) - offset;
  }
  return n;
}
