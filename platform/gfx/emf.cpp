/*
 * Implements a Qt paint device whose paint engine writes an enhanced metafile in memory instead of
 * painting pixels. The drawing calls map their geometry to device pixels with the stored transform
 * and append finished records to one buffer. finish() then puts the header in front, once the
 * bounds, the record count and the highest object handle are known, and the end record behind.
 * Shapes are written twice, as EMF+ records and as plain ones, while images and text exist only as
 * plain records that are announced to EMF+ readers.
 */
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
  EMR_COMMENT = 70,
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

// EMF+ records, carried in comment records ahead of the plain records that stand in for them.
enum : std::uint16_t {
  EmfPlusHeader = 0x4001,
  EmfPlusEndOfFile = 0x4002,
  EmfPlusGetDC = 0x4004,
  EmfPlusObject = 0x4008,
  EmfPlusFillPath = 0x4014,
  EmfPlusDrawPath = 0x4015,
};
constexpr std::uint32_t kEmfPlusIdent = 0x2B464D45;  // "EMF+"
constexpr std::uint32_t kEmfPlusVersion = 0xDBC01002;
enum : std::uint16_t { ObjectBrush = 1, ObjectPen = 2, ObjectPath = 3 };
// Object slots: each drawing defines its path, brush and pen anew.
enum : std::uint8_t { SlotPath = 0, SlotBrush = 1, SlotPen = 2 };
// The largest object data one record carries; longer objects continue in further records.
constexpr std::size_t kObjectChunk = 32000;

// Builds one plain record: the type, a size left at 0, then the fields in the order they are
// chained. done() pads to four bytes, as the format demands, writes the real size into bytes 4 to
// 7 and moves the buffer out, so a Record can be finished only once. A type with one field, such
// as EMR_SETBKMODE, comes to 12 bytes.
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

// One EMF+ record: type, flags, size, data size, data.
std::string plusRecord(std::uint16_t type, std::uint16_t flags, const std::string& data) {
  std::string out;
  const auto u16 = [&out](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  const auto u32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // Both sizes below count the padding, so the next record starts on a four-byte border: 5 bytes
  // of data grow to 8 and the record to 20.
  std::string padded = data;
  while (padded.size() % 4) padded.push_back('\0');
  u16(type), u16(flags);
  u32(static_cast<std::uint32_t>(12 + padded.size()));
  u32(static_cast<std::uint32_t>(padded.size()));
  return out + padded;
}

// Little-endian data of an EMF+ record or object.
struct PlusData {
  std::string bytes;
  PlusData& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  PlusData& f32(double v) {
    const float f = static_cast<float>(v);
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u32(u);
  }
  PlusData& u8(std::uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
};

// Opacity is folded into alpha, since the colours are the only place where the records written
// here can carry it: an opaque colour at 0.5 gives 127.5, rounded to 128. The channels are not
// premultiplied.
std::uint32_t argb(const QColor& c, double opacity) {
  const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(c.alphaF() * opacity, 0.0, 1.0) * 255));
  return (alpha << 24) | (static_cast<std::uint32_t>(c.red()) << 16) | (static_cast<std::uint32_t>(c.green()) << 8) |
         static_cast<std::uint32_t>(c.blue());
}

// Red goes into the lowest byte, the reverse of argb(), and alpha is dropped because plain records
// have no place for it: (1, 2, 3) becomes 0x00030201.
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

// The numbers are those of the format's hatch styles, shared by plain and EMF+ brushes. -1 covers
// solid, dense, gradient and texture brushes and sends the callers to their other brush forms.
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
  // Claiming all features makes QPainter hand shapes over in logical coordinates, so the drawing
  // functions must apply the transform themselves.
  EmfPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override {
    // Starts a fresh picture. The EMF+ header has to be the first record after the metafile
    // header, so it precedes the two plain settings. Baseline alignment matches the point that Qt
    // passes to drawTextItem().
    records_.clear();
    count_ = 0;
    bounds_ = QRect();
    opacity_ = 1;
    // Dual: readers of EMF+ draw the EMF+ records, others the plain records beside them.
    appendPlus(plusRecord(EmfPlusHeader, 1, PlusData().u32(kEmfPlusVersion).u32(0).u32(96).u32(96).bytes));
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
    if (state.state() & DirtyOpacity) opacity_ = state.opacity();
  }

  void drawPath(const QPainterPath& path) override {
    const QList<QPolygonF> polygons = path.toSubpathPolygons(transform_);
    if (polygons.isEmpty()) return;
    const bool fill = brush_.style() != Qt::NoBrush;
    plusShape(polygons, path.fillRule(), fill, pen_.style() != Qt::NoPen, true);
    if (fill) {
      // In the plain records fill and outline go out separately, the fill first so that the
      // outline lies on top. The outline is a polyline, since a polygon record would join the ends
      // of an open subpath. Fill mode 2 is winding and 1 alternate.
      append(Record(EMR_SETPOLYFILLMODE).u32(path.fillRule() == Qt::WindingFill ? 2 : 1).done());
      withObjects(true, false, [&] { polyPoly(polygons, true); });
    }
    if (pen_.style() != Qt::NoPen) withObjects(false, true, [&] { polyPoly(polygons, false); });
  }

  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) polygon << transform_.map(points[i]);
    const QList<QPolygonF> polygons{polygon};
    plusShape(polygons, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill,
              mode != PolylineMode && brush_.style() != Qt::NoBrush, pen_.style() != Qt::NoPen, mode != PolylineMode);
    if (mode == PolylineMode) {
      if (pen_.style() != Qt::NoPen) withObjects(false, true, [&] { polyPoly(polygons, false); });
      return;
    }
    // A polygon record fills and outlines in one go, so a single call serves both; withObjects()
    // puts in the null brush or null pen for the part not wanted.
    append(Record(EMR_SETPOLYFILLMODE).u32(mode == WindingMode ? 2 : 1).done());
    const bool fill = brush_.style() != Qt::NoBrush;
    const bool stroke = pen_.style() != Qt::NoPen;
    if (fill || stroke) withObjects(fill, stroke, [&] { polyPoly(polygons, true); });
  }

  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
  }

  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    // RGB32 takes four bytes a pixel, so each row already ends on the four-byte border that bitmap
    // rows need. An empty result leaves before any record is written.
    const QImage src = image.copy(sr.toAlignedRect()).convertToFormat(QImage::Format_RGB32);
    if (src.isNull()) return;
    // Tells EMF+ readers to play the plain records that follow; without it they would miss the
    // image, which has no EMF+ form here. drawTextItem() does the same.
    appendPlus(plusRecord(EmfPlusGetDC, 0, {}));
    const QRect dest = transform_.mapRect(r).toAlignedRect();
    const int w = src.width(), h = src.height();
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    Record rec(EMR_STRETCHDIBITS);
    rec.rect(dest).i32(dest.left()).i32(dest.top()).i32(0).i32(0).i32(w).i32(h);
    // Offsets from the record's start: 80 bytes of fixed fields, the 40-byte bitmap header, then
    // the pixels at 120. A 2 × 3 image has rows of 8 bytes and 24 bytes of pixels, 144 in the
    // whole record.
    rec.u32(80).u32(40).u32(120).u32(static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h)));
    rec.u32(0).u32(0x00CC0020).i32(dest.width()).i32(dest.height());
    rec.u32(40).i32(w).i32(h).i16(1).i16(32).u32(0).u32(static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h)));
    rec.u32(0).u32(0).u32(0).u32(0);
    // A positive height in the bitmap header means that the bottom row comes first.
    for (int y = h - 1; y >= 0; --y) rec.raw(src.constScanLine(y), stride);
    grow(dest);
    append(rec.done());
  }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QString text = item.text();
    if (text.isEmpty()) return;
    const QFont font = item.font();
    const QPointF at = transform_.map(p);
    appendPlus(plusRecord(EmfPlusGetDC, 0, {}));
    const double scale = std::sqrt(std::abs(transform_.determinant()));
    // Points become pixels at 96 per inch, and the scale is the root of the transform's
    // determinant: 12 pt with both axes doubled gives 16 × 2 = 32. The font record takes the value
    // negated, which means the em height rather than the line cell.
    const double px = (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72) * scale;
    const std::uint32_t handle = newHandle();
    Record f(EMR_EXTCREATEFONTINDIRECTW);
    f.u32(handle).i32(-static_cast<std::int32_t>(std::lround(px))).i32(0).i32(0).i32(0).i32(font.weight() * 7 / 10 + 100);
    const char flags[8] = {static_cast<char>(font.italic()), static_cast<char>(font.underline()),
                           static_cast<char>(font.strikeOut()), 1, 0, 0, 0, 0};
    f.raw(flags, 8);
    char16_t face[32] = {};
    // 31 units at most, so the zeroed array of 32 keeps its terminating zero.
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
    // The text starts at byte 76, after the fixed fields, and the advances follow on a four-byte
    // border: 3 characters take 6 bytes, rounded to 8, so the advances start at 84. The pad()
    // below must agree with this sum.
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
    // The end record is added once, so a second call returns the same bytes. Nothing may be drawn
    // after the first call, or it would follow the end of the EMF+ part.
    if (!finished_) appendPlus(plusRecord(EmfPlusEndOfFile, 0, {}));
    finished_ = true;
    const QRect b = bounds_.isValid() ? bounds_ : QRect(0, 0, 1, 1);
    const std::string eof = Record(EMR_EOF).u32(0).u32(16).u32(20).done();
    // The header is 108 bytes long and must state the size of the whole file and the number of
    // records; count_ + 2 below adds the header and the end record.
    const std::size_t total = 108 + records_.size() + eof.size();
    Record h(EMR_HEADER);
    h.rect(b);
    // The frame is in hundredths of a millimetre, 2540 for 96 px. Right and bottom get 1 added
    // because QRect's edges are the last pixels inside.
    h.i32(static_cast<std::int32_t>(std::lround(b.left() * kFramePerPixel)))
        .i32(static_cast<std::int32_t>(std::lround(b.top() * kFramePerPixel)))
        .i32(static_cast<std::int32_t>(std::lround((b.right() + 1) * kFramePerPixel)))
        .i32(static_cast<std::int32_t>(std::lround((b.bottom() + 1) * kFramePerPixel)));
    h.u32(kSignature).u32(0x10000).u32(static_cast<std::uint32_t>(total)).u32(count_ + 2);
    // One more than the most handles in use at once, since handle 0 is reserved for the metafile
    // itself.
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
  // Records must join the buffer through here, as finish() writes count_ into the header.
  void append(const std::string& record) {
    records_ += record;
    ++count_;
  }
  // EMF+ records in one comment record.
  void appendPlus(const std::string& plus) {
    Record r(EMR_COMMENT);
    r.u32(static_cast<std::uint32_t>(4 + plus.size())).u32(kEmfPlusIdent).raw(plus.data(), plus.size());
    append(r.done());
  }
  // An object in its slot, in pieces when it is long (each piece names the whole size).
  void plusObject(std::uint16_t kind, std::uint8_t slot, const std::string& data) {
    const auto flags = static_cast<std::uint16_t>((kind << 8) | slot);
    if (data.size() <= kObjectChunk) {
      appendPlus(plusRecord(EmfPlusObject, flags, data));
      return;
    }
    // 70000 bytes go out as 32000, 32000 and 6000. The piece size is a multiple of four, so
    // plusRecord() can pad only the last piece and no stray bytes land inside the object.
    for (std::size_t at = 0; at < data.size(); at += kObjectChunk) {
      PlusData piece;
      piece.u32(static_cast<std::uint32_t>(data.size()));
      piece.bytes += data.substr(at, kObjectChunk);
      appendPlus(plusRecord(EmfPlusObject, static_cast<std::uint16_t>(flags | 0x8000), piece.bytes));
    }
  }

  // The brush as an EMF+ brush object: solid, hatched, or a linear gradient with all its stops;
  // other gradients and textures stand as their first colour, as in the plain records.
  std::string plusBrush(const QBrush& brush) const {
    PlusData d;
    d.u32(kEmfPlusVersion);
    const int hatch = hatchOf(brush.style());
    if (hatch >= 0) {
      d.u32(1).u32(static_cast<std::uint32_t>(hatch)).u32(argb(brush.color(), opacity_)).u32(0);
      return d.bytes;
    }
    const QGradient* g = brush.gradient();
    if (g && g->type() == QGradient::LinearGradient && g->stops().size() >= 2 &&
        g->coordinateMode() == QGradient::LogicalMode) {
      const auto* linear = static_cast<const QLinearGradient*>(g);
      const QTransform toDevice = brush.transform() * transform_;
      const QPointF from = toDevice.map(linear->start()), to = toDevice.map(linear->finalStop());
      const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
      // Start and final stop on one point give no direction and a length of 0 to divide by, so
      // such a gradient falls through to the single colour at the end.
      if (length > 0) {
        const QGradientStops stops = g->stops();
        // The gradient runs along the x axis of its rectangle; the matrix turns it onto the line
        // from start to final stop. Stops at both ends are blended from the given ones.
        const double c = (to.x() - from.x()) / length, sn = (to.y() - from.y()) / length;
        d.u32(4).u32(0x02 | 0x04).u32(g->spread() == QGradient::RepeatSpread ? 0 : 4);
        // The rectangle is length wide from x 0 and reaches length to either side of the axis.
        // From (10, 10) to (10, 30) the length is 20 and c, sn are 0, 1; the matrix then sends
        // (20, 0) to (10, 30), the final stop.
        d.f32(0).f32(-length).f32(length).f32(2 * length);
        d.u32(argb(stops.front().second, opacity_)).u32(argb(stops.back().second, opacity_)).u32(0).u32(0);
        d.f32(c).f32(sn).f32(-sn).f32(c).f32(from.x()).f32(from.y());
        // EMF+ blends must run from 0 to 1, so missing ends are added with the nearest stop's
        // colour: stops at 0.2 and 0.8 give the positions 0, 0.2, 0.8, 1. All positions come
        // before the colours, in the same order.
        const bool needStart = stops.front().first > 0, needEnd = stops.back().first < 1;
        d.u32(static_cast<std::uint32_t>(stops.size() + needStart + needEnd));
        if (needStart) d.f32(0);
        for (const auto& stop : stops) d.f32(stop.first);
        if (needEnd) d.f32(1);
        if (needStart) d.u32(argb(stops.front().second, opacity_));
        for (const auto& stop : stops) d.u32(argb(stop.second, opacity_));
        if (needEnd) d.u32(argb(stops.back().second, opacity_));
        return d.bytes;
      }
    }
    d.u32(0).u32(argb(brushColor(brush), opacity_));
    return d.bytes;
  }

  // The shape as an EMF+ path, filled with the brush and stroked with the pen.
  void plusShape(const QList<QPolygonF>& polygons, Qt::FillRule rule, bool fill, bool stroke, bool closed) {
    if (!fill && !stroke) return;
    PlusData points, types;
    std::uint32_t count = 0;
    for (const QPolygonF& polygon : polygons) {
      if (polygon.size() < 2) continue;
      for (int i = 0; i < polygon.size(); ++i) {
        const double x = std::clamp(polygon[i].x(), -1e9, 1e9), y = std::clamp(polygon[i].y(), -1e9, 1e9);
        points.f32(x).f32(y);
        // 0 starts a figure, 1 draws a line and 0x80 closes it, so a closed triangle has 0, 1,
        // 0x81.
        std::uint8_t type = i == 0 ? 0 : 1;
        if (closed && i == polygon.size() - 1) type |= 0x80;
        types.u8(type);
        ++count;
      }
    }
    if (count == 0) return;
    // EMF+ paths carry no fill rule: readers fill them alternately, as most of our shapes need.
    (void)rule;
    PlusData path;
    path.u32(kEmfPlusVersion).u32(count).u32(0);
    path.bytes += points.bytes + types.bytes;
    plusObject(ObjectPath, SlotPath, path.bytes);
    if (fill) {
      const bool solid = brush_.style() == Qt::SolidPattern;
      if (solid) {
        // The flag 0x8000 says that the record holds a colour rather than a slot number, which
        // saves a brush object for solid fills.
        appendPlus(plusRecord(EmfPlusFillPath, 0x8000 | SlotPath, PlusData().u32(argb(brush_.color(), opacity_)).bytes));
      } else {
        plusObject(ObjectBrush, SlotBrush, plusBrush(brush_));
        appendPlus(plusRecord(EmfPlusFillPath, SlotPath, PlusData().u32(SlotBrush).bytes));
      }
    }
    if (stroke) {
      const double scale = std::sqrt(std::abs(transform_.determinant()));
      // Cosmetic pens keep their width at any scale; others grow with it, 2 at scale 3 giving 6.
      // Nothing goes below one pixel.
      const double width = std::max(pen_.widthF() * (pen_.isCosmetic() ? 1 : scale), 1.0);
      PlusData pen;
      const std::uint32_t dash = pen_.style() == Qt::DashLine ? 1 : pen_.style() == Qt::DotLine ? 2 : 0;
      pen.u32(kEmfPlusVersion).u32(0).u32(dash ? 0x20 : 0).u32(2).f32(width);
      if (dash) pen.u32(dash);
      pen.u32(kEmfPlusVersion).u32(0).u32(argb(pen_.color(), opacity_));
      plusObject(ObjectPen, SlotPen, pen.bytes);
      appendPlus(plusRecord(EmfPlusDrawPath, SlotPath, PlusData().u32(SlotPen).bytes));
    }
  }
  void grow(const QRect& r) { bounds_ = bounds_.isValid() ? bounds_.united(r) : r; }
  std::uint32_t newHandle() {
    // Handles start at 1 and work as a stack: freeHandle() only steps the counter back, so they
    // must be freed in reverse order. A filled and stroked shape uses 1 and 2, and the next shape
    // uses them again.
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
    // Selecting the stock objects first releases the brush and pen, since an object still selected
    // should not be deleted. The pen is then freed before the brush, the reverse of their
    // creation.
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
        // One coordinate outside the 16-bit range moves the whole record to 32-bit points, as a
        // record has a single point size.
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
    // The counts come before the points: a triangle and a square give 2 figures, 7 points, then 3
    // and 4.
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
  double opacity_ = 1;
  bool finished_ = false;
};

EmfDevice::EmfDevice(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), engine_(std::make_unique<EmfPaintEngine>()) {}

// Defined here because destroying the owned engine needs its full class, which is defined above.
EmfDevice::~EmfDevice() = default;

QPaintEngine* EmfDevice::paintEngine() const { return engine_.get(); }

// Call it after the QPainter has ended, when the last drawing has reached the engine.
std::string EmfDevice::finish() { return engine_->finish(width_, height_); }

// Everything rests on 96 pixels per inch and a pixel ratio of 1. These figures must stay in step
// with kFramePerPixel and the two headers, or sizes that Qt derives from the device would not
// match the file.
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
