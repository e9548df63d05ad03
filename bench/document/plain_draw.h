/*
 * Paints the map through a caller's QPainter, reading layers, classes and shapes from the engine
 * document but doing the transform, culling and painting itself. Call setScale with the same scale
 * first: the null-pen flags read here are the ones it changes, while the scale argument only sizes
 * pens, fonts and coordinates.
 */
#pragma once
// The seeded map drawn with plain QPainter calls: the anchor of the engine's drawing.

#include "bench/document/seeded_map.h"
#include "engine/shapes/line.h"
#include "engine/shapes/text.h"
#include "platform/text/qstring.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace seeded_map {

// Can return 0: with about 3780 pixels to a metre at 96 dpi, size 0.003 at scale 60 gives 0.19.
// Callers raise it to 1 because QFont needs a pixel size above zero.
inline int fontPixels(double size, double scale) {
  return static_cast<int>(std::lround(size * ViewTransform::PixelsPerMetre(96) / scale));
}

// The anchor's view of the map at one scale: what the engine shows there, in its drawing order,
// leaving out the shapes whose bounds (as the engine keeps them) miss the visible area.
inline void drawPlain(Map& m, QPainter& painter, double scale, QPointF offset, bool antialiasing, const CDRect& visible) {
  const double k = ViewTransform::PixelsPerMetre(96) / scale;
  auto device = [&](const CDPoint& p) { return QPointF((p.x - kArea.left) * k, (p.y - kArea.top) * k) - offset; };
  painter.setRenderHint(QPainter::Antialiasing, antialiasing);
  QFont font(QStringLiteral("Arial"));
  // Layers and classes are listed topmost first, the order plainFind searches in, so painting
  // walks both backwards: Rayons first, Photo last and on top.
  for (auto layer = m.layers.rbegin(); layer != m.layers.rend(); ++layer) {
    const auto& order = (*layer)->GetDrawOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      CVTXType* type = *it;
      if (!type->CheckOutput(false)) continue;
      const CVTXDrawParameters& vp = type->GetViewParams();
      const QColor contour = QColor::fromRgba(vp.GetContourArgb());
      const QColor fill = QColor::fromRgba(vp.GetObjectArgb());
      // Keeps thin outlines visible: 0.000381 at scale 45 is about 0.03 pixels and is raised to 1.
      QPen pen(contour, std::max(1.0, vp.GetPenWidth() * k));
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      const KvtClassEnum kind = type->GetClassId();
      if (kind == ciText) {
        font.setPixelSize(std::max(1, fontPixels(vp.GetFontSize(), scale)));
        painter.setFont(font);
        painter.setPen(fill);
        // drawText positions the baseline, but the origin is used as the top of the text, hence
        // the shift down by the ascent.
        const double ascent = QFontMetricsF(font).ascent();
        for (CVTXObject* s : type->GetShapes()) {
          if (!s->GetArea().IntersectsRect(visible)) continue;
          auto* t = static_cast<CVTXText*>(s);
          painter.drawText(device(t->GetOrigin()) + QPointF(0, ascent), platform::text::toQString(t->GetText()));
        }
        continue;
      }
      painter.setPen(vp.IsNullPen() ? QPen(Qt::NoPen) : pen);
      painter.setBrush(kind == ciPolygon ? QBrush(fill) : QBrush(Qt::NoBrush));
      for (CVTXObject* s : type->GetShapes()) {
        if (!s->GetArea().IntersectsRect(visible)) continue;
        const CDPointList& points = static_cast<CVTXLine*>(s)->GetPoints();
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(points.size()));
        for (const CDPoint& p : points) polygon.append(device(p));
        if (kind == ciPolygon) {
          painter.drawPolygon(polygon, Qt::OddEvenFill);
        } else {
          painter.drawPolyline(polygon);
        }
      }
    }
  }
}

}  // namespace seeded_map
