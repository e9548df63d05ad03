/*
 * Draws the engine's icons in code and keeps them in fixed-size lists with up to seven overlay
 * slots. EngineIcon sorts an id into overlay or kind, rejects the rest, and paints on a
 * transparent square through one of two drawing helpers. Coordinates are fractions of the side
 * length, so one set of shapes serves both 16 and 32 pixels. A list stores what it is given and
 * knows nothing of ids.
 */
#include "engine/document/class_images.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace {

// The overlay marks: hidden (a grey bar at the bottom left), not clickable (a red cross at the
// bottom right), children hidden (a black minus at the top right); overlays 3, 5, 6 and 7 are
// their mixes, as the masks combine them.
void drawOverlay(QPainter& p, int overlay, double s) {
  // The overlay number is a bit mask: 5 is 4 + 1, so it draws the grey bar and the black minus but
  // no cross.
  const bool hidden = overlay & 1, unclickable = overlay & 2, childrenHidden = overlay & 4;
  if (hidden) p.fillRect(QRectF(0, s * 0.75, s * 0.5, s * 0.25), QColor(128, 128, 128));
  if (unclickable) {
    p.setPen(QPen(QColor(200, 0, 0), std::max(1.0, s / 12)));
    p.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.95, s * 0.95));
    p.drawLine(QPointF(s * 0.95, s * 0.6), QPointF(s * 0.6, s * 0.95));
  }
  if (childrenHidden) p.fillRect(QRectF(s * 0.6, s * 0.1, s * 0.35, std::max(1.0, s / 10)), Qt::black);
}

void drawKind(QPainter& p, std::uint32_t iconId, double s) {
  const QColor ink(0, 0, 128);
  // The pen is 1 pixel wide at 16 and 2 at 32; the lower bound keeps smaller icons from getting a
  // thinner line.
  p.setPen(QPen(ink, std::max(1.0, s / 16)));
  p.setBrush(Qt::NoBrush);
  const QRectF box(s * 0.15, s * 0.15, s * 0.7, s * 0.7);
  switch (iconId) {
    case kLayerIconId:  // two stacked sheets
      // The lower sheet is painted first, so the upper one covers it where they overlap.
      p.setBrush(QColor(255, 255, 200));
      p.drawPolygon(QPolygonF({QPointF(s * 0.1, s * 0.6), QPointF(s * 0.5, s * 0.4), QPointF(s * 0.9, s * 0.6),
                               QPointF(s * 0.5, s * 0.8)}));
      p.drawPolygon(QPolygonF({QPointF(s * 0.1, s * 0.4), QPointF(s * 0.5, s * 0.2), QPointF(s * 0.9, s * 0.4),
                               QPointF(s * 0.5, s * 0.6)}));
      break;
    case 24005:  // text: a capital T, drawn so that no font is needed
      p.setPen(QPen(ink, std::max(2.0, s / 6), Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(s * 0.2, s * 0.2), QPointF(s * 0.8, s * 0.2));
      p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.85));
      break;
    case 24006:  // line
      p.drawLine(QPointF(s * 0.15, s * 0.85), QPointF(s * 0.85, s * 0.15));
      break;
    case 24012:  // arc
      // drawArc counts in sixteenths of a degree: from 30 degrees, 240 degrees counterclockwise,
      // ending at 270.
      p.drawArc(box, 30 * 16, 240 * 16);
      break;
    case 24008:  // rectangle
      p.setBrush(QColor(200, 220, 255));
      p.drawRect(QRectF(s * 0.15, s * 0.25, s * 0.7, s * 0.5));
      break;
    case 24007:  // polygon
      p.setBrush(QColor(200, 255, 200));
      p.drawPolygon(QPolygonF({QPointF(s * 0.2, s * 0.8), QPointF(s * 0.15, s * 0.35), QPointF(s * 0.55, s * 0.15),
                               QPointF(s * 0.85, s * 0.5), QPointF(s * 0.6, s * 0.85)}));
      break;
    case 24011:  // composition: a shape inside a frame
      p.drawRect(box);
      // Set after the frame is drawn, so only the ellipse is filled.
      p.setBrush(QColor(255, 200, 200));
      p.drawEllipse(QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.4));
      break;
    case 24009:  // group: two shapes side by side
      p.setBrush(QColor(255, 220, 180));
      p.drawRect(QRectF(s * 0.1, s * 0.3, s * 0.4, s * 0.4));
      p.drawEllipse(QRectF(s * 0.5, s * 0.3, s * 0.4, s * 0.4));
      break;
    case 24010:  // folder
      p.setBrush(QColor(240, 200, 80));
      p.drawRect(QRectF(s * 0.1, s * 0.3, s * 0.8, s * 0.55));
      p.drawRect(QRectF(s * 0.1, s * 0.2, s * 0.35, s * 0.1));
      break;
    default:
      break;
  }
}

// Writes `overlay` only on a match, turning the table position into a number from 1: id 24018 at
// position 2 gives 3.
bool isOverlayId(std::uint32_t iconId, int& overlay) {
  for (int i = 0; i < 7; ++i)
    if (kOverlayIconIds[i] == iconId) {
      overlay = i + 1;
      return true;
    }
  return false;
}

// Must list the same ids as the switch in drawKind. An id missing here gives a null image, and one
// missing there gives an empty transparent picture.
bool isKindId(std::uint32_t iconId) {
  switch (iconId) {
    case kLayerIconId:
    case 24005:
    case 24006:
    case 24007:
    case 24008:
    case 24009:
    case 24010:
    case 24011:
    case 24012:
      return true;
    default:
      return false;
  }
}

}  // namespace

int CVTXImageList::Add(const QImage& image) {
  // Scaling ignores the aspect ratio, so an image that is not square is stretched to fill the
  // whole cell.
  QImage fitted = image.size() == QSize(size_, size_)
                      ? image
                      : image.scaled(size_, size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  images_.push_back(fitted.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  return static_cast<int>(images_.size()) - 1;
}

QImage CVTXImageList::GetImage(int index) const {
  return index >= 0 && index < GetImageCount() ? images_[static_cast<std::size_t>(index)] : QImage();
}

bool CVTXImageList::SetOverlayImage(int index, int overlay) {
  if (index < 0 || index >= GetImageCount() || overlay < 1 || overlay > 7) return false;
  overlays_[overlay] = index;
  return true;
}

// Slot 0 of the array stays unused, which lets overlay numbers index it directly.
int CVTXImageList::GetOverlayImage(int overlay) const { return overlay >= 1 && overlay <= 7 ? overlays_[overlay] : -1; }

void CVTXImageList::Clear() {
  images_.clear();
  // The slots hold indices into the images just removed, so they must be unset along with them.
  for (int& o : overlays_) o = -1;
}

QImage EngineIcon(std::uint32_t iconId, int size) {
  int overlay = 0;
  const bool isOverlay = isOverlayId(iconId, overlay);
  if (size <= 0 || (!isOverlay && !isKindId(iconId))) return {};
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it is cleared before anything is drawn.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (isOverlay) drawOverlay(p, overlay, size);
  else drawKind(p, iconId, size);
  return image;
}
