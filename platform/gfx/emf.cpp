#include "platform/gfx/emf.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::gfx {

namespace {

// Record types of the enhanced metafile format.
enum : std::uint32_t {
  EMR_HEADER = 1,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_EOF = 14,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
};
constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kStockNullBrush = 0x80000005;
constexpr std::uint32_t kStockNullPen = 0x80000008;
constexpr std::uint32_t kTransparent = 1;
constexpr std::uint32_t kTaBaseline = 24;
// Pixels at 96 per inch in hundredths of a millimetre.
constexpr double kFramePerPixel = 2540.0 / 96.0;

class Record {
 public:
  explicit Record(std::uint32_t type) { u32(type), u32(0); }
  Record& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Record& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Record& i16(std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    bytes_.push_back(static_cast<char>(u & 0xFF));
    bytes_.push_back(static_cast<char>(u >> 8));
    return *this;
  }
  Record& f32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Record& raw(const void* p, std::size_t n) {
    bytes_.append(static_cast<const char*>(p), n);
    return *this;
  }
  Record& rect(const QRect& r) { return i32(r.left()).i32(r.top()).i32(r.right()).i32(r.bottom()); }
  std::size_t size() const { return bytes_.size(); }
  void pad() {
    while (bytes_.size() % 4) bytes_.push_back('\0');
  }
  std::string done() {
    pad();
    const auto n = static_cast<std::uint32_t>(bytes_.size());
    for (int i = 0; i < 4; ++i) bytes_[4 + static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
};

std::uint32_t colorRef(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

// The colour a brush stands for when the format cannot carry the brush itself.
QColor brushColor(const QBrush& b) {
  if (const QGradient* g = b.gradient(); g && !g->stops().isEmpty()) return g->stops().front().second;
  if (b.style() == Qt::TexturePattern) {
    const QImage t = b.textureImage().isNull() ? b.texture().toImage() : b.textureImage();
    if (!t.isNull()) return t.pixelColor(t.width() / 2, t.height() / 2);
  }
  return b.color();
}

int hatchOf(Qt::BrushStyle s) {
  switch (s) {
    case Qt::HorPattern: return 0;
    case Qt::VerPattern: return 1;
    case Qt::FDiagPattern: return 2;
    case Qt::BDiagPattern: return 3;
    case Qt::CrossPattern: return 4;
    case Qt::DiagCrossPattern: return 5;
    default: return -1;
  }
}

}  // namespace

class EmfPaintEngine final : public QPaintEngine {
 public:
  EmfPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override {
    records_.clear();
    count_ = 0;
    bounds_ = QRect();
    append(Record(EMR_SETBKMODE).u32(kTransparent).done());
    append(Record(EMR_SETTEXTALIGN).u32(kTaBaseline).done());
    return true;
  }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& state) override {
    if (state.state() & DirtyPen) pen_ = state.pen();
    if (state.state() & DirtyBrush) brush_ = state.brush();
    if (state.state() & DirtyTransform) transform_ = state.transform();
    if (state.state() & DirtyFont) font_ = state.font();
  }

  void drawPath(const QPainterPath& path) override {
    const QList<QPolygonF> polygons = path.toSubpathPolygons(transform_);
    if (polygons.isEmpty()) return;
    const bool fill = brush_.style() != Qt::NoBrush;
    if (fill) {
      append(Record(EMR_SETPOLYFILLMODE).u32(path.fillRule() == Qt::WindingFill ? 2 : 1).done());
      withObjects(true, false, [&] { polyPoly(polygons, true); });
    }
    if (pen_.style() != Qt::NoPen) withObjects(false, true, [&] { polyPoly(polygons, false); });
  }

  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) polygon << transform_.map(points[i]);
    const QList<QPolygonF> polygons{polygon};
    if (mode == PolylineMode) {
      if (pen_.style() != Qt::NoPen) withObjects(false, true, [&] { polyPoly(polygons, false); });
      return;
    }
    append(Record(EMR_SETPOLYFILLMODE).u32(mode == WindingMode ? 2 : 1).done());
    const bool fill = brush_.style() != Qt::NoBrush;
    const bool stroke = pen_.style() != Qt::NoPen;
    if (fill || stroke) withObjects(fill, stroke, [&] { polyPoly(polygons, true); });
  }

  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
  }

  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    const QImage src = image.copy(sr.toAlignedRect()).convertToFormat(QImage::Format_RGB32);
    if (src.isNull()) return;
    const QRect dest = transform_.mapRect(r).toAlignedRect();
    const int w = src.width(), h = src.height();
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    Record rec(EMR_STRETCHDIBITS);
    rec.rect(dest).i32(dest.left()).i32(dest.top()).i32(0).i32(0).i32(w).i32(h);
    rec.u32(80).u32(40).u32(120).u32(static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h)));
    rec.u32(0).u32(0x00CC0020).i32(dest.width()).i32(dest.height());
    rec.u32(40).i32(w).i32(h).i16(1).i16(32).u32(0).u32(static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h)));
    rec.u32(0).u32(0).u32(0).u32(0);
    for (int y = h - 1; y >= 0; --y) rec.raw(src.constScanLine(y), stride);
    grow(dest);
    append(rec.done());
  }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QString text = item.text();
    if (text.isEmpty()) return;
    const QFont font = item.font();
    const QPointF at = transform_.map(p);
    const double scale = std::sqrt(std::abs(transform_.determinant()));
    const double px = (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72) * scale;
    const std::uint32_t handle = newHandle();
    Record f(EMR_EXTCREATEFONTINDIRECTW);
    f.u32(handle).i32(-static_cast<std::int32_t>(std::lround(px))).i32(0).i32(0).i32(0).i32(font.weight() * 7 / 10 + 100);
    const char flags[8] = {static_cast<char>(font.italic()), static_cast<char>(font.underline()),
                           static_cast<char>(font.strikeOut()), 1, 0, 0, 0, 0};
    f.raw(flags, 8);
    char16_t face[32] = {};
    const QString family = font.family().left(31);
    std::memcpy(face, family.utf16(), static_cast<std::size_t>(family.size()) * 2);
    f.raw(face, sizeof face);
    append(f.done());
    append(Record(EMR_SELECTOBJECT).u32(handle).done());
    append(Record(EMR_SETTEXTCOLOR).u32(colorRef(pen_.color())).done());
    const QRect box(QPoint(static_cast<int>(at.x()), static_cast<int>(at.y() - px)),
                    QSize(static_cast<int>(px * text.size()), static_cast<int>(px * 1.3)));
    Record t(EMR_EXTTEXTOUTW);
    t.rect(box).u32(1).f32(1).f32(1);
    t.i32(static_cast<std::int32_t>(std::lround(at.x()))).i32(static_cast<std::int32_t>(std::lround(at.y())));
    const auto n = static_cast<std::uint32_t>(text.size());
    const std::uint32_t stringBytes = (n * 2 + 3) / 4 * 4;
    t.u32(n).u32(76).u32(0).rect(QRect()).u32(76 + stringBytes);
    t.raw(text.utf16(), n * 2);
    t.pad();
    const QFontMetricsF metrics(font);
    for (const QChar c : text) t.u32(static_cast<std::uint32_t>(std::lround(metrics.horizontalAdvance(c) * scale)));
    grow(box);
    append(t.done());
    append(Record(EMR_DELETEOBJECT).u32(handle).done());
    freeHandle();
  }

  std::string finish(int width, int height) {
    const QRect b = bounds_.isValid() ? bounds_ : QRect(0, 0, 1, 1);
    const std::string eof = Record(EMR_EOF).u32(0).u32(16).u32(20).done();
    const std::size_t total = 108 + records_.size() + eof.size();
    Record h(EMR_HEADER);
    h.rect(b);
    h.i32(static_cast<std::int32_t>(std::lround(b.left() * kFramePerPixel)))
        .i32(static_cast<std::int32_t>(std::lround(b.top() * kFramePerPixel)))
        .i32(static_cast<std::int32_t>(std::lround((b.right() + 1) * kFramePerPixel)))
        .i32(static_cast<std::int32_t>(std::lround((b.bottom() + 1) * kFramePerPixel)));
    h.u32(kSignature).u32(0x10000).u32(static_cast<std::uint32_t>(total)).u32(count_ + 2);
    h.i16(static_cast<std::int16_t>(maxHandles_ + 1)).i16(0).u32(0).u32(0).u32(0);
    h.i32(width).i32(height);
    const std::int32_t mmW = static_cast<std::int32_t>(std::lround(width * 25.4 / 96));
    const std::int32_t mmH = static_cast<std::int32_t>(std::lround(height * 25.4 / 96));
    h.i32(mmW).i32(mmH).u32(0).u32(0).u32(0).i32(mmW * 1000).i32(mmH * 1000);
    std::string out = h.done();
    out += records_;
    out += eof;
    return out;
  }

 private:
  void append(const std::string& record) {
    records_ += record;
    ++count_;
  }
  void grow(const QRect& r) { bounds_ = bounds_.isValid() ? bounds_.united(r) : r; }
  std::uint32_t newHandle() {
    ++handles_;
    maxHandles_ = std::max(maxHandles_, handles_);
    return handles_;
  }
  void freeHandle() { --handles_; }

  // Selects a brush (or the null brush) and a pen (or the null pen) for one drawing, then frees them.
  template <class Draw>
  void withObjects(bool fill, bool stroke, Draw draw) {
    std::uint32_t brush = kStockNullBrush, pen = kStockNullPen;
    if (fill) {
      brush = newHandle();
      const int hatch = hatchOf(brush_.style());
      append(Record(EMR_CREATEBRUSHINDIRECT)
                 .u32(brush)
                 .u32(hatch >= 0 ? 2 : 0)
                 .u32(colorRef(brushColor(brush_)))
                 .u32(static_cast<std::uint32_t>(std::max(hatch, 0)))
                 .done());
    }
    if (stroke) {
      pen = newHandle();
      const double scale = std::sqrt(std::abs(transform_.determinant()));
      const auto width = static_cast<std::int32_t>(std::lround(pen_.widthF() * (pen_.isCosmetic() ? 1 : scale)));
      const std::uint32_t style = pen_.style() == Qt::DashLine ? 1 : pen_.style() == Qt::DotLine ? 2 : 0;
      append(Record(EMR_CREATEPEN).u32(pen).u32(style).i32(width).i32(0).u32(colorRef(pen_.color())).done());
    }
    append(Record(EMR_SELECTOBJECT).u32(brush).done());
    append(Record(EMR_SELECTOBJECT).u32(pen).done());
    draw();
    append(Record(EMR_SELECTOBJECT).u32(kStockNullBrush).done());
    append(Record(EMR_SELECTOBJECT).u32(kStockNullPen).done());
    if (stroke) append(Record(EMR_DELETEOBJECT).u32(pen).done()), freeHandle();
    if (fill) append(Record(EMR_DELETEOBJECT).u32(brush).done()), freeHandle();
  }

  // One POLYPOLYGON or POLYPOLYLINE record, in 16-bit points when they fit.
  void polyPoly(const QList<QPolygonF>& polygons, bool closed) {
    std::vector<std::vector<QPoint>> parts;
    QRect box;
    bool small = true;
    for (const QPolygonF& polygon : polygons) {
      std::vector<QPoint> part;
      for (const QPointF& p : polygon) {
        const double x = std::clamp(p.x(), -1e9, 1e9), y = std::clamp(p.y(), -1e9, 1e9);
        const QPoint q(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        small = small && q.x() >= SHRT_MIN && q.x() <= SHRT_MAX && q.y() >= SHRT_MIN && q.y() <= SHRT_MAX;
        box = box.isValid() ? box.united(QRect(q, QSize(1, 1))) : QRect(q, QSize(1, 1));
        part.push_back(q);
      }
      if (part.size() >= 2) parts.push_back(std::move(part));
    }
    if (parts.empty()) return;
    std::uint32_t total = 0;
    for (const auto& part : parts) total += static_cast<std::uint32_t>(part.size());
    const std::uint32_t type =
        closed ? (small ? EMR_POLYPOLYGON16 : EMR_POLYPOLYGON) : (small ? EMR_POLYPOLYLINE16 : EMR_POLYPOLYLINE);
    Record r(type);
    r.rect(box).u32(static_cast<std::uint32_t>(parts.size())).u32(total);
    for (const auto& part : parts) r.u32(static_cast<std::uint32_t>(part.size()));
    for (const auto& part : parts) {
      for (const QPoint& q : part) {
        if (small) {
          r.i16(static_cast<std::int16_t>(q.x())).i16(static_cast<std::int16_t>(q.y()));
        } else {
          r.i32(q.x()).i32(q.y());
        }
      }
    }
    grow(box);
    append(r.done());
  }

  std::string records_;
  std::uint32_t count_ = 0;
  std::uint32_t handles_ = 0;
  std::uint32_t maxHandles_ = 0;
  QRect bounds_;
  QPen pen_;
  QBrush brush_;
  QTransform transform_;
  QFont font_;
};

EmfDevice::EmfDevice(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), engine_(std::make_unique<EmfPaintEngine>()) {}

EmfDevice::~EmfDevice() = default;

QPaintEngine* EmfDevice::paintEngine() const { return engine_.get(); }

std::string EmfDevice::finish() { return engine_->finish(width_, height_); }

int EmfDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return width_;
    case PdmHeight: return height_;
    case PdmWidthMM: return static_cast<int>(std::lround(width_ * 25.4 / 96));
    case PdmHeightMM: return static_cast<int>(std::lround(height_ * 25.4 / 96));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: return 0;
  }
}

}  // namespace platform::gfx
