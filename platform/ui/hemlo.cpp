/*
 * Paints the extra cursors on request and supplies a fixed version record and tooltips. GetCursor
 * filters the ids first, since makeCursor draws the finger for any number it has no case for.
 */
#include "platform/ui/hemlo.h"

#include "platform/text/qstring.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolTip>

namespace Hemlo {
namespace {

constexpr int kCursorSize = 32;

// A magnifying glass, the common face of the three zoom cursors; its glass centre is the hot spot.
constexpr QPointF kGlassCentre{12.5, 12.5};
constexpr double kGlassRadius = 8;

void drawGlass(QPainter& p) {
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::white);
  p.drawEllipse(kGlassCentre, kGlassRadius, kGlassRadius);
  p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
  // The handle starts 6 pixels right and down of the centre, about 8.5 away, which lies within the
  // rim drawn 2 wide at radius 8, so no gap shows.
  p.drawLine(QPointF(18.5, 18.5), QPointF(27, 27));
}

QCursor makeCursor(unsigned id) {
  QImage image(kCursorSize, kCursorSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPoint hot(12, 12);
  switch (id) {
    case 40:
    case 41:
      drawGlass(p);
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(QPointF(8.5, 12.5), QPointF(16.5, 12.5));
      // Both zoom cursors have the horizontal bar; the upright turns the minus into a plus.
      if (id == 40) p.drawLine(QPointF(12.5, 8.5), QPointF(12.5, 16.5));
      break;
    case 42:
      drawGlass(p);
      p.setPen(QPen(Qt::black, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(8.5, 9.5, 8, 6));
      break;
    default: {  // 50: a pointing finger, its tip the hot spot
      QPainterPath hand;
      hand.addRoundedRect(QRectF(10.5, 1.5, 5, 16), 2.5, 2.5);
      hand.addRoundedRect(QRectF(7.5, 12.5, 17, 15), 4, 4);
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::white);
      // Finger and palm overlap from y 12.5 to 17.5. Without simplified() their inner outlines
      // would show and the default odd-even rule would leave the overlap unfilled.
      p.drawPath(hand.simplified());
      hot = QPoint(13, 2);
      break;
    }
  }
  // Painting must be finished before the image is converted to a pixmap.
  p.end();
  return QCursor(QPixmap::fromImage(image), hot.x(), hot.y());
}

}  // namespace

std::optional<QCursor> GetCursor(unsigned id) {
  if (id != 40 && id != 41 && id != 42 && id != 50) return std::nullopt;
  return makeCursor(id);
}

const OSVERSIONINFOA& GetVersionInfo() {
  static const OSVERSIONINFOA info{sizeof(OSVERSIONINFOA), 5, 1, 2600, kPlatformNt, {}};
  return info;
}

void ShowHint(QWidget* window, const std::string& text, QPoint screenPoint) {
  QToolTip::showText(screenPoint, platform::text::toQString(text), window);
}

}  // namespace Hemlo
