// The contact sheet: every picture at its own size with its name under it, in rows as wide as
// the page allows.

#include <algorithm>

#include "tools/pictures/pictures.h"

namespace pictures {

QImage contactSheet(const std::vector<std::pair<std::string, QImage>>& pictures) {
  ensureToolkit();
  constexpr int kPageWidth = 1600, kGap = 16, kLabel = 18;
  // Lay out first, so that the page is as tall as its rows.
  struct Place {
    int x, y;
  };
  std::vector<Place> places;
  int x = kGap, y = kGap, rowHeight = 0;
  for (const auto& [name, picture] : pictures) {
    const int cell = std::max(picture.width(), 90);
    if (x + cell > kPageWidth - kGap && x > kGap) {
      x = kGap;
      y += rowHeight + kLabel + kGap;
      rowHeight = 0;
    }
    places.push_back({x, y});
    x += cell + kGap;
    rowHeight = std::max(rowHeight, picture.height());
  }
  QImage page = canvas(kPageWidth, y + rowHeight + kLabel + kGap, QColor(250, 250, 250));
  QPainter p(&page);
  prepare(p);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto& [name, picture] = pictures[i];
    const QRect box(places[i].x, places[i].y, picture.width(), picture.height());
    // A chequer under the picture shows what is transparent.
    for (int cy = 0; cy < box.height(); cy += 8)
      for (int cx = 0; cx < box.width(); cx += 8)
        p.fillRect(QRect(box.x() + cx, box.y() + cy, std::min(8, box.width() - cx), std::min(8, box.height() - cy)),
                   ((cx + cy) / 8) % 2 ? QColor(204, 204, 204) : QColor(236, 236, 236));
    p.drawImage(box.topLeft(), picture);
    p.setPen(QPen(QColor(200, 60, 60, 120), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(-1, -1, 0, 0));
    caption(p, QRectF(box.x(), box.bottom() + 3, std::max(box.width(), 90), kLabel - 4), QString::fromStdString(name),
            QColor(40, 40, 40), 12, false, Qt::AlignLeft | Qt::AlignVCenter);
  }
  return page;
}

}  // namespace pictures
