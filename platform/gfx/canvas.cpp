#include "platform/gfx/canvas.h"

#include "platform/gfx/canvas_qt.h"
#include "platform/text/qstring.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform::gfx {

namespace {

// Our pens clip a miter whose length (inner corner to outer tip) exceeds ten pen widths instead of
// bevelling it. Qt's clipping miter join measures from the join point, half that length, in whole
// widths: five of them give the same threshold, and the cut lies where the limit is reached.
constexpr double kQtMiterLimit = 5.0;

// Dashes in pen widths: dash, gap, …
const QList<qreal>& dashPattern(DashStyle d) {
  static const QList<qreal> dash{3, 1}, dot{1, 1}, dashDot{3, 1, 1, 1}, dashDotDot{3, 1, 1, 1, 1, 1}, none;
  switch (d) {
    case DashStyle::Dash: return dash;
    case DashStyle::Dot: return dot;
    case DashStyle::DashDot: return dashDot;
    case DashStyle::DashDotDot: return dashDotDot;
    case DashStyle::Solid: break;
  }
  return none;
}

Qt::PenCapStyle qtCap(LineCap c) {
  switch (c) {
    case LineCap::Square: return Qt::SquareCap;
    case LineCap::Round: return Qt::RoundCap;
    case LineCap::Flat: break;
  }
  return Qt::FlatCap;
}

Qt::PenJoinStyle qtJoin(LineJoin j) {
  switch (j) {
    case LineJoin::Bevel: return Qt::BevelJoin;
    case LineJoin::Round: return Qt::RoundJoin;
    case LineJoin::Miter: break;
  }
  return Qt::MiterJoin;
}

// Fonts taller than this are drawn at this size; nothing on a map needs more, and the glyph
// cache would otherwise grow without bound.
constexpr int kMaxFontPixels = 4096;
// Pre-scaled pictures are limited to this many pixels a side.
constexpr double kMaxScaledSide = 16384;

}  // namespace

double Pen::effectiveWidth() const { return std::isfinite(width) && width >= 1 ? width : 1; }

QColor toQColor(Argb c) { return QColor::fromRgba(c); }

QBrush toQBrush(const Brush& b) {
  switch (b.kind) {
    case Brush::Kind::Null: return Qt::NoBrush;
    case Brush::Kind::Solid: return toQColor(b.color);
    case Brush::Kind::Hatch: return QBrush(hatchTile(b.hatchStyle, b.color, b.background));
    case Brush::Kind::LinearGradient: {
      if (b.from == b.to) return toQColor(b.color);
      QLinearGradient g(b.from, b.to);
      g.setColorAt(0, toQColor(b.color));
      g.setColorAt(1, toQColor(b.background));
      g.setSpread(QGradient::RepeatSpread);
      return g;
    }
    case Brush::Kind::Texture: {
      if (b.texture.isNull()) return Qt::NoBrush;
      QBrush q(b.texture);
      q.setTransform(QTransform::fromTranslate(b.textureOffset.x(), b.textureOffset.y()));
      return q;
    }
  }
  return Qt::NoBrush;
}

QPen toQPen(const Pen& p) {
  QPen q(toQBrush(p.brush), p.effectiveWidth(), Qt::SolidLine, qtCap(p.cap), qtJoin(p.join));
  q.setMiterLimit(kQtMiterLimit);
  if (p.dash != DashStyle::Solid) q.setDashPattern(dashPattern(p.dash));
  return q;
}

QFont toQFont(const Font& f) {
  QFont q(text::toQString(f.face));
  const int pixels = f.height == 0 ? 12 : std::min(std::abs(f.height), kMaxFontPixels);
  q.setPixelSize(std::max(pixels, 1));
  q.setWeight(static_cast<QFont::Weight>(f.weight <= 0 ? 400 : std::clamp(f.weight, 1, 1000)));
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  q.setStrikeOut(f.strikeOut);
  return q;
}

// ---------------------------------------------------------------------------------------------
// Paths

const QPainterPath& CanvasPath::path() const {
  if (pathMade_) return path_;
  path_ = QPainterPath();
  path_.setFillRule(Qt::OddEvenFill);
  if (form_ == Form::Polygon) {
    path_.moveTo(polygon_[0]);
    for (qsizetype i = 1; i < polygon_.size(); ++i) path_.lineTo(polygon_[i]);
    if (closed_) path_.closeSubpath();
  }
  pathMade_ = true;
  return path_;
}

void CanvasPath::toPath() {
  path();
  form_ = Form::Path;
  polygon_ = QPolygonF();
}

void CanvasPath::startFigure() {
  toPath();
  figureOpen_ = true;
  figureHasPoints_ = false;
}

void CanvasPath::closeFigure() {
  if (figureOpen_ && figureHasPoints_) path_.closeSubpath();
  figureOpen_ = false;
  figureHasPoints_ = false;
}

void CanvasPath::addPolygon(std::span<const QPointF> points, bool closed) {
  if (points.empty()) return;
  if (figureOpen_) {
    if (figureHasPoints_) {
      path_.lineTo(points[0]);
    } else {
      path_.moveTo(points[0]);
    }
    figureHasPoints_ = true;
    for (std::size_t i = 1; i < points.size(); ++i) path_.lineTo(points[i]);
    return;
  }
  if (form_ == Form::Empty && points.size() >= 2) {
    polygon_ = QPolygonF(QList<QPointF>(points.begin(), points.end()));
    closed_ = closed;
    form_ = Form::Polygon;
    pathMade_ = false;
    return;
  }
  toPath();
  path_.moveTo(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) path_.lineTo(points[i]);
  if (closed) path_.closeSubpath();
}

bool CanvasPath::addBeziers(std::span<const QPointF> points, bool closed) {
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) return false;
  toPath();
  if (figureOpen_) {
    if (figureHasPoints_) {
      path_.lineTo(points[0]);
    } else {
      path_.moveTo(points[0]);
    }
    figureHasPoints_ = true;
    for (std::size_t i = 1; i + 2 < points.size(); i += 3) path_.cubicTo(points[i], points[i + 1], points[i + 2]);
    return true;
  }
  path_.moveTo(points[0]);
  for (std::size_t i = 1; i + 2 < points.size(); i += 3) path_.cubicTo(points[i], points[i + 1], points[i + 2]);
  if (closed) path_.closeSubpath();
  return true;
}

namespace {

// QPainterPath ignores points it cannot hold; such polygons take the path itself.
bool pathHolds(QPointF p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < 1e128 && std::abs(p.y()) < 1e128;
}

// One edge's crossing of the ray to the left of p, counted as the toolkit's path containment
// counts it: (nearly) horizontal edges never, the lower end included, the upper one not.
// Most edges lie above or below p, so their span is looked at before the fuzzy comparison.
int crossing(QPointF a, QPointF b, QPointF p) {
  double x1 = a.x(), y1 = a.y(), x2 = b.x(), y2 = b.y();
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (!(p.y() >= y1 && p.y() < y2)) return 0;
  if (qFuzzyCompare(y1, y2)) return 0;
  const double x = x1 + ((x2 - x1) / (y2 - y1)) * (p.y() - y1);
  return x <= p.x() ? 1 : 0;
}

}  // namespace

bool closedPolygonContains(std::span<const QPointF> points, QPointF p) {
  if (points.size() < 2) return false;
  for (const QPointF& q : points) {
    if (!pathHolds(q)) {
      CanvasPath path;
      path.addPolygon(points, true);
      return path.contains(p);
    }
  }
  // The figure is the one CanvasPath::path() builds: a point (fuzzily) equal to the one kept before
  // it is dropped, and closing snaps a last point fuzzily equal to the first onto it. The last kept
  // point's edge is therefore held back until the end, as are its bounds.
  const QPointF first = points[0];
  QPointF before = first;  // start of the held edge
  QPointF last = first;    // the last point kept
  std::size_t kept = 1;
  double minX = first.x(), maxX = first.x(), minY = first.y(), maxY = first.y();
  int crossings = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const QPointF q = points[i];
    if (q == last) continue;
    if (kept > 1) {
      crossings += crossing(before, last, p);
      minX = std::min(minX, last.x());
      maxX = std::max(maxX, last.x());
      minY = std::min(minY, last.y());
      maxY = std::max(maxY, last.y());
    }
    before = last;
    last = q;
    ++kept;
  }
  if (kept < 2) return false;  // a lone point: an empty path
  const bool snapped = (first.x() != last.x() || first.y() != last.y()) && qFuzzyCompare(first.x(), last.x()) &&
                       qFuzzyCompare(first.y(), last.y());
  if (snapped) {
    crossings += crossing(before, first, p);
  } else {
    crossings += crossing(before, last, p) + crossing(last, first, p);
    minX = std::min(minX, last.x());
    maxX = std::max(maxX, last.x());
    minY = std::min(minY, last.y());
    maxY = std::max(maxY, last.y());
  }
  // The path's own bounds test comes first there and decides points on the box's edges.
  if (!QRectF(minX, minY, maxX - minX, maxY - minY).contains(p)) return false;
  return crossings % 2 != 0;
}

void CanvasPath::addPath(const CanvasPath& other) {
  toPath();
  path_.addPath(other.path());
}

bool CanvasPath::strokeContains(QPointF p, const Pen& pen) const {
  const QPen q = toQPen(pen);
  QPainterPathStroker s(q);
  return s.createStroke(path()).contains(p);
}

// ---------------------------------------------------------------------------------------------
// Text measuring

namespace {
class QtTextMeasurer final : public TextMeasurer {
 public:
  TextExtent measure(const Font& font, std::string_view text) override {
    const QFontMetricsF& m = metricsOf(font);
    return {m.horizontalAdvance(text::toQString(text)), m.height(), m.ascent()};
  }

 private:
  // Texts come class by class, so most are measured in the font of the text before. Building the
  // toolkit font and its metrics again for each one cost more than measuring the text; the last
  // font's metrics are kept instead. The escapement does not reach the toolkit font.
  const QFontMetricsF& metricsOf(const Font& font) {
    const bool same = last_ && font.face == lastFont_.face && font.height == lastFont_.height &&
                      font.weight == lastFont_.weight && font.italic == lastFont_.italic &&
                      font.underline == lastFont_.underline && font.strikeOut == lastFont_.strikeOut;
    if (!same) {
      last_.emplace(toQFont(font));
      lastFont_ = font;
    }
    return *last_;
  }
  std::optional<QFontMetricsF> last_;
  Font lastFont_;
};
}  // namespace

TextMeasurer& defaultTextMeasurer() {
  static QtTextMeasurer measurer;
  return measurer;
}

// ---------------------------------------------------------------------------------------------
// Painter canvas

PainterCanvas::PainterCanvas(QPainter& painter, TextMeasurer* measurer)
    : painter_(painter),
      measurer_(measurer ? measurer : &defaultTextMeasurer()),
      callerPen_(painter.pen()),
      callerBrush_(painter.brush()),
      callerFont_(painter.font()) {}

PainterCanvas::~PainterCanvas() {
  if (!painter_.isActive()) return;
  painter_.setPen(callerPen_);
  painter_.setBrush(callerBrush_);
  painter_.setFont(callerFont_);
}

void PainterCanvas::save() { painter_.save(); }
void PainterCanvas::restore() { painter_.restore(); }

void PainterCanvas::setAntialiasing(bool on) {
  painter_.setRenderHint(QPainter::Antialiasing, on);
  painter_.setRenderHint(QPainter::TextAntialiasing, on);
}

void PainterCanvas::setBrushOrigin(QPointF origin) { painter_.setBrushOrigin(origin); }
void PainterCanvas::setClipRect(const QRectF& rect) { painter_.setClipRect(rect); }
void PainterCanvas::setClipPath(const CanvasPath& path) { painter_.setClipPath(path.path()); }
void PainterCanvas::resetClip() { painter_.setClipping(false); }

void PainterCanvas::strokePath(const CanvasPath& path, const Pen& pen) {
  if (path.isEmpty() || pen.brush.kind == Brush::Kind::Null) return;
  // Strokes keep the path form even for a single polygon: the painter's polyline puts a few end
  // pixels elsewhere.
  painter_.strokePath(path.path(), toQPen(pen));
}

void PainterCanvas::fillPath(const CanvasPath& path, const Brush& brush) {
  if (path.isEmpty() || brush.kind == Brush::Kind::Null) return;
  const QPolygonF* polygon = path.plainPolygon();
  if (!polygon) {
    painter_.fillPath(path.path(), toQBrush(brush));
    return;
  }
  // A single polygon needs no path: the painter fills its points directly, with the same pixels.
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(qtBrush(brush));
  painter_.drawPolygon(*polygon, Qt::OddEvenFill);
}

void PainterCanvas::drawImage(const QImage& image, const QRectF& source, const std::array<QPointF, 3>& dest,
                              ImageQuality quality) {
  if (image.isNull() || !(source.width() > 0) || !(source.height() > 0)) return;
  const QPointF u = dest[1] - dest[0], v = dest[2] - dest[0];
  const double w = std::hypot(u.x(), u.y()), h = std::hypot(v.x(), v.y());
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;

  QImage picture = image;
  QRectF from = source;
  if (quality == ImageQuality::High && w <= kMaxScaledSide && h <= kMaxScaledSide) {
    // Scale once with a good filter; the transform below then only turns and shears it.
    const QSize size(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
    picture = image.copy(source.toAlignedRect()).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    from = QRectF(QPointF(0, 0), QSizeF(size));
  }
  const double sx = u.x() / from.width(), sy = u.y() / from.width();
  const double tx = v.x() / from.height(), ty = v.y() / from.height();
  const QTransform m(sx, sy, tx, ty, dest[0].x() - sx * from.x() - tx * from.y(),
                     dest[0].y() - sy * from.x() - ty * from.y());
  painter_.save();
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter_.setTransform(m, true);
  painter_.drawImage(from, picture, from);
  painter_.restore();
}

const QFont& PainterCanvas::qtFont(const Font& f) {
  // The escapement turns the painter, not the font.
  const bool same = lastFont_ && lastFont_->height == f.height && lastFont_->weight == f.weight &&
                    lastFont_->italic == f.italic && lastFont_->underline == f.underline &&
                    lastFont_->strikeOut == f.strikeOut && lastFont_->face == f.face;
  if (!same) {
    lastFont_ = f;
    lastQtFont_ = toQFont(f);
  }
  return lastQtFont_;
}

const QBrush& PainterCanvas::qtBrush(const Brush& b) {
  if (b.kind != Brush::Kind::Solid) {
    otherBrush_ = toQBrush(b);
    return otherBrush_;
  }
  if (lastSolid_ != b.color) {
    lastSolid_ = b.color;
    solidBrush_ = toQBrush(b);
  }
  return solidBrush_;
}

const QPen& PainterCanvas::textPen(Argb color) {
  if (lastTextColor_ != color) {
    lastTextColor_ = color;
    textPen_ = QPen(toQColor(color));
  }
  return textPen_;
}

void PainterCanvas::drawText(const TextRun& run) {
  if (run.text.empty()) return;
  // The text's own extent only matters for its ground box; the baseline depends on the font alone,
  // which a caching measurer answers once per font instead of once per text.
  const TextExtent ext = run.ground ? measurer_->measure(run.font, run.text) : TextExtent{0, 0, measurer_->ascent(run.font)};
  const QFont& font = qtFont(run.font);
  const QString s = text::toQString(run.text);
  // Only turned text needs its own coordinates; level text is placed directly.
  const bool turned = run.font.escapement != 0;
  QPointF at = run.origin;
  if (turned) {
    painter_.save();
    painter_.translate(run.origin);
    // Escapement turns counter-clockwise on the screen; Qt turns clockwise with y downwards.
    painter_.rotate(-run.font.escapement / 10.0);
    at = QPointF(0, 0);
  }
  if (run.ground) painter_.fillRect(QRectF(at.x(), at.y(), ext.width, ext.height), toQColor(*run.ground));
  const QPointF baseline = at + QPointF(0, ext.ascent);
  if (run.outline) {
    QPainterPath glyphs;
    glyphs.addText(baseline, font, s);
    painter_.strokePath(glyphs, toQPen(*run.outline));
  } else {
    painter_.setFont(font);
    painter_.setPen(textPen(run.color));
    painter_.drawText(baseline, s);
  }
  if (turned) painter_.restore();
}

}  // namespace platform::gfx
