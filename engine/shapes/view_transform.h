#pragma once
// Conversion between document units and screen pixels for one view: the document area's top-left
// corner is the device origin, `pixelsPerMetre` the display's resolution, `scale` the document
// metres shown per metre of screen (larger is farther away).
//
// Single points, sizes and lengths round half away from zero; contour arrays truncate toward zero,
// so a contour keeps the pixels the drawing code has always filled. Results beyond the 32-bit
// range saturate instead of wrapping.

#include "engine/shapes/geometry.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <span>

struct ViewTransform {
  CDPoint origin;                   // left, top of the document area
  double pxPerMetreX = 96 / 0.0254;  // 96 logical pixels per inch
  double pxPerMetreY = 96 / 0.0254;
  double scale = 1;

  // Pixels per metre of a display with `dpi` logical pixels per inch.
  static double PixelsPerMetre(double dpi) { return dpi * 39.37007874015748; }

  CPoint DocToDC(const CDPoint& p) const;
  QPointF DocToDCF(const CDPoint& p) const;
  CDPoint DCToDoc(const CPoint& p) const;
  CSize DocToDC(const CDSize& s) const;
  QSizeF DocToDCF(const CDSize& s) const;
  CDSize DCToDoc(const CSize& s) const;
  CRect DocToDC(const CDRect& r) const;
  QRectF DocToDCF(const CDRect& r) const;
  CDRect DCToDoc(const CRect& r) const;
  // A length through the mean of the two resolutions.
  std::int32_t DocToDC(double length) const;
  double DocToDCF(double length) const;
  std::int32_t DocToDCX(double length) const;
  std::int32_t DocToDCY(double length) const;
  double DCToDocX(std::int32_t n) const;
  double DCToDocY(std::int32_t n) const;
  // Contours: truncated, minus `offset`; answers the number of points converted.
  std::size_t DocToDC(std::span<const CDPoint> in, std::span<CPoint> out, CPoint offset = {}) const;
  std::size_t DocToDCF(std::span<const CDPoint> in, std::span<QPointF> out, QPointF offset = {}) const;

  // Rounding half away from zero and truncation toward zero, both saturating; NaN gives 0.
  static std::int32_t Round(double v);
  static std::int32_t Trunc(double v);
};
