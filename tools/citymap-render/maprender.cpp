/*
 * Turns a map data set into one picture in two passes. First the data driver feeds the map objects
 * to PaintBuilder, which files them as shapes under numeric class keys; then renderMap walks
 * kDrawOrder, finds the style for each key, skips classes outside their scale band and paints the
 * rest from bottom to top. The keys tie the passes together: the builder, the draw order and the
 * decoding in renderMap must agree on the offsets 500, 1000 and 2000. Shapes stay in document
 * units until they are painted.
 */
#include "tools/citymap-render/maprender.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "main/map/mapdatadriver.h"
#include "platform/text/qstring.h"

namespace citymap {

namespace {

using torvel_data::MapObjectTable;

// Device pixels per document unit at scale 1: a display of 96 dots per inch, units in metres.
constexpr double kPixelsPerUnit = 96 / 0.0254;
// House numbers use the street-name style without a size of their own.
constexpr double kHouseNumberSize = 0.006;

// The lowest byte is red, so 255 gives pure red and 255 << 16 pure blue. Bits above the lower 24
// are ignored.
QColor rgbColour(std::uint32_t value) { return QColor(value & 255, (value >> 8) & 255, (value >> 16) & 255); }

struct Style {
  QColor fill;
  bool brush = false;
  QColor pen;
  bool penOn = false;
  double penWidth = 0;  // document units; 0 = one pixel
  bool dashed = false;
  bool hatched = false;
  QColor ground;
  // The lower bound is inclusive and the upper one exclusive; 0 leaves that side open.
  double minScale = 0, maxScale = 0;
};

// The style templates by type code, as the main window creates them.
std::map<int, Style> styles() {
  std::map<int, Style> s;
  // The initialisers here are positional, so a new field in the middle of Style would shift the
  // values after it. Unless told otherwise, these classes vanish from scale 30 up.
  auto poly = [&](int type, QColor fill, QColor pen, double width, double maxScale = 30) {
    s[type] = Style{fill, true, pen, true, width, false, false, {}, 0, maxScale};
  };
  // A hatched class: the first colour draws the hatch lines, the last one the ground under them.
  s[12] = {QColor(0xcb, 0xd8, 0xc3), true, {}, false, 0, false, true, QColor(0xa2, 0xca, 0x89), 0, 5};
  s[24] = {QColor(201, 236, 196), true, {}, false, 0, false, false, {}, 0, 0};
  s[25] = {QColor(178, 220, 172), true, {}, false, 0, false, false, {}, 0, 0};
  s[13] = {QColor(255, 251, 221), true, {}, false, 0, false, false, {}, 0, 0};
  s[14] = {QColor(204, 228, 249), true, {}, false, 0, false, false, {}, 0, 0};
  s[11] = {QColor(219, 219, 220), true, QColor(219, 219, 220), true, 0, false, false, {}, 0, 0};
  s[10] = {QColor(208, 208, 208), true, {}, false, 0, false, false, {}, 0, 0};
  s[9] = {QColor(193, 193, 195), true, QColor(193, 193, 195), true, 0, false, false, {}, 0, 0};
  s[8] = {QColor(167, 169, 171), true, {}, false, 0, false, false, {}, 0, 0};
  poly(29, QColor(242, 236, 195), QColor(192, 192, 192), 0.001);
  // Must follow the poly call, which replaces the whole entry and would reset the flag.
  s[29].dashed = true;
  poly(1, QColor(250, 208, 174), QColor(183, 150, 128), 0.0005);
  poly(2, QColor(255, 181, 123), QColor(176, 135, 29), 0.0005);
  poly(3, QColor(229, 160, 137), QColor(162, 125, 24), 0.0005);
  poly(20, QColor(250, 206, 74), QColor(173, 134, 42), 0.0005);
  poly(5, QColor(210, 180, 150), QColor(149, 115, 18), 0.0005);
  poly(4, QColor(139, 126, 68), QColor(32, 32, 32), 0.0005);
  poly(6, QColor(217, 156, 225), QColor(151, 112, 158), 0.0005);
  poly(7, QColor(116, 126, 195), QColor(82, 89, 137), 0.0005);
  poly(21, QColor(89, 203, 89), QColor(68, 157, 68), 0.0005);
  poly(23, QColor(102, 153, 255), QColor(0, 85, 255), 0.0005);
  poly(22, QColor(255, 248, 223), QColor(192, 192, 192), 0.0005);
  poly(15, QColor(255, 255, 0), QColor(255, 153, 0), 0.002, 5);
  // No colour of its own: the fill has to come with each object as its backColor.
  s[18] = {QColor(), true, {}, false, 0, false, false, {}, 5, 0};
  s[66] = {QColor(), true, {}, false, 0, false, false, {}, 20, 0};
  s[31] = {{}, false, QColor(167, 169, 171), true, 0, false, false, {}, 0, 0};
  s[32] = {{}, false, QColor(193, 193, 195), true, 0, false, false, {}, 0, 0};
  // Lines are painted with the width stored in the shape, so AddLine repeats this number for type
  // 33; changing it here alone does not alter the picture.
  s[33] = {{}, false, QColor(216, 214, 128), true, 0.00376188976378, false, false, {}, 0, 0};
  s[34] = {{}, false, QColor(219, 219, 220), true, 0, false, false, {}, 0, 0};
  s[35] = {{}, false, QColor(250, 250, 250), true, 0, true, false, {}, 0, 0};
  s[36] = {{}, false, QColor(211, 209, 173), true, 0, false, false, {}, 0, 0};
  s[61] = {QColor(64, 64, 64), false, {}, false, 0, false, false, {}, 0, 5};
  // The bands of 67, 62 and 63 meet without overlapping: 3 to 7, 7 to 20, and 20 up. At exactly 7
  // it is 62 that shows.
  s[62] = {{}, false, {}, false, 0, false, false, {}, 7, 20};
  s[67] = {{}, false, {}, false, 0, false, false, {}, 3, 7};
  s[63] = {{}, false, {}, false, 0, false, false, {}, 20, 0};
  return s;
}

// Classes from the bottom of the map to its top: the layers from Rayons to Captions, and inside
// each layer its classes in the order they were created. Text classes are keyed 1000 + type and
// house numbers 2000, lines 500 + type, so one list covers every kind.
const std::vector<int> kDrawOrder = {
    18,                                                    // Rayons
    24, 25, 13, 14,                                        // Base
    535, 11, 534, 10, 533, 9, 532, 8, 531,                 // Roads
    12,                                                    // Misc
    29, 1, 2, 3, 20, 5, 4, 6, 7, 21, 23, 22, 15,           // Buildings
    64, 65, 66, 536, 1061, 2000, 1062, 1067, 1063, 63};    // Captions

// One record serves three kinds. The painting loop takes a shape with text as a caption, then one
// with `line` set as a polyline, and anything else as a polygon.
struct Shape {
  QPolygonF points;
  bool line = false;
  bool casing = false;
  double width = 0;
  // 0 means "not given", so a shape cannot ask for a pure black fill this way: it would get the
  // style's colour.
  std::uint32_t fill = 0, contour = 0;
  bool thinPen = false;
  QString text;
  double angle = 0, size = 0;
  QPointF centre;
  std::uint32_t textColour = 0;
};

// Sorts objects by the typeCode found in the table at the time of the call, so that code must be
// set before the object is added. The table is borrowed and must outlive the builder.
class PaintBuilder : public torvel_data::MapBuilder {
 public:
  explicit PaintBuilder(MapObjectTable& table) : table_(table) {}
  std::map<int, std::vector<Shape>> classes;

  void AddPoly(const std::vector<double>& x, const std::vector<double>& y, double id, double cx, double cy,
               std::int32_t backColor) override {
    const auto& entry = table_.at(static_cast<int>(std::lround(id)));
    // The house number goes to a class of its own, far up the draw order, so no neighbouring
    // building can cover it.
    if (!entry.house.empty() && entry.typeCode != 23) {
      Shape number;
      number.text = platform::text::toQString(entry.house);
      number.centre = {cx, cy};
      number.size = kHouseNumberSize;
      number.textColour = 0x404040;
      classes[2000].push_back(number);
    }
    Shape s;
    s.points = polygon(x, y);
    s.fill = static_cast<std::uint32_t>(backColor);
    classes[entry.typeCode].push_back(s);
    // Both polygon methods share this counter, so ids run 1, 2, 3 in order of arrival; lines and
    // texts take none.
    entry_(id).shapeId = ++nextShape_;
  }
  void AddPoly2(const std::vector<double>& x, const std::vector<double>& y, double id, std::int32_t backColor,
                std::int32_t contourColor, std::int32_t thinPen) override {
    Shape s;
    s.points = polygon(x, y);
    s.fill = static_cast<std::uint32_t>(backColor);
    s.contour = static_cast<std::uint32_t>(contourColor);
    s.thinPen = thinPen != 0;
    classes[entry_(id).typeCode].push_back(s);
    entry_(id).shapeId = ++nextShape_;
  }
  void AddLine(const std::vector<double>& x, const std::vector<double>& y, double id, double, double, double width,
               double) override {
    const int type = entry_(id).typeCode;
    Shape s;
    s.points = polygon(x, y);
    s.line = true;
    s.width = type == 33 ? 0.00376188976378 : width;
    // The wider dark casing is pushed first, so the line itself covers its middle. A width of 10
    // gives a casing of 14, which leaves an edge of 2 on either side.
    if (type == 35) {
      Shape casing = s;
      casing.casing = true;
      casing.width = 1.4 * width;
      classes[500 + type].push_back(casing);
    }
    classes[500 + type].push_back(s);
  }
  void AddText(double cx, double cy, double id, const std::string& text, double angle, std::int32_t colour,
               double size) override {
    Shape s;
    // Leaves a single newline as the line break, so that Qt measures and draws captions of several
    // lines without stray carriage returns.
    s.text = platform::text::toQString(text).replace("\r\n", "\n");
    s.centre = {cx, cy};
    s.angle = angle;
    s.size = size;
    s.textColour = static_cast<std::uint32_t>(colour);
    classes[1000 + entry_(id).typeCode].push_back(s);
  }

 private:
  MapObjectTable& table_;
  int nextShape_ = 0;
  // Ids arrive as doubles; rounding, unlike a plain cast, still finds 8359 when the value is
  // 8358.9999.
  torvel_data::MapObjectEntry& entry_(double id) { return table_.at(static_cast<int>(std::lround(id))); }
  static QPolygonF polygon(const std::vector<double>& x, const std::vector<double>& y) {
    QPolygonF p;
    // Needs y to be at least as long as x.
    for (std::size_t i = 0; i < x.size(); ++i) p << QPointF(x[i], y[i]);
    return p;
  }
};

bool visible(const Style& s, double scale) {
  if (s.minScale > 0 && scale < s.minScale) return false;
  if (s.maxScale > 0 && scale >= s.maxScale) return false;
  return true;
}

void drawText(QPainter& painter, const Shape& s, double unit, const QTransform& toDevice) {
  QFont font("Arial");
  // Document units become pixels: 0.006 at scale 1.5 is about 15. Qt rejects a pixel size of 0,
  // hence the lower limit of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(s.size * unit))));
  painter.setFont(font);
  painter.setPen(rgbColour(s.textColour));
  const QPointF at = toDevice.map(s.centre);
  painter.save();
  painter.translate(at);
  // The angle is in radians and counter-clockwise, while Qt turns clockwise in degrees, hence the
  // minus sign. Since the origin already sits on the caption's centre, the text turns about its
  // own middle.
  painter.rotate(-s.angle * 180 / 3.14159265358979323846);
  const QRectF box = QFontMetricsF(font).boundingRect(QRectF(-2000, -2000, 4000, 4000), Qt::AlignCenter, s.text);
  painter.drawText(box, Qt::AlignCenter, s.text);
  painter.restore();
}

}  // namespace

QImage renderMap(const torvel_data::MapDataSet& data, const View& view) {
  MapObjectTable table;
  PaintBuilder builder(table);
  torvel_data::PhotoCatalogue catalogue;
  // Fills builder.classes, so it has to run before the painting loop.
  torvel_data::MapDataDriver(data, table, builder, catalogue);

  QImage image(view.width, view.height, QImage::Format_RGB32);
  image.fill(QColor(242, 239, 233));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double unit = kPixelsPerUnit / view.scale;
  QTransform toDevice;
  // The steps apply to a point in reverse order: it is moved relative to the view centre, scaled,
  // then moved to the middle of the image. In a 1600 by 1000 picture the view centre lands on
  // (800, 500).
  toDevice.translate(view.width / 2.0, view.height / 2.0);
  toDevice.scale(unit, unit);
  toDevice.translate(-view.centreX, -view.centreY);
  const auto all = styles();
  for (int key : kDrawOrder) {
    // Undoes the key offsets: 535 becomes 35, 1062 becomes 62, and 2000 borrows the style of 61.
    const int type = key >= 2000 ? 61 : key >= 1000 ? key - 1000 : key >= 500 ? key - 500 : key;
    const auto styleIt = all.find(type);
    if (styleIt == all.end()) continue;
    const Style& style = styleIt->second;
    if (!visible(style, view.scale)) continue;
    for (const Shape& s : builder.classes[key]) {
      if (!s.text.isEmpty()) {
        drawText(painter, s, unit, toDevice);
        continue;
      }
      const QPolygonF device = toDevice.map(s.points);
      if (s.line) {
        QPen pen(s.casing ? QColor(64, 64, 64) : style.pen);
        pen.setWidthF(std::max(1.0, s.width * unit));
        if (style.dashed && !s.casing) pen.setStyle(Qt::DashLine);
        // Qt's default square cap would run half the pen width past the end points.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(device);
        continue;
      }
      const QColor fill = s.fill ? rgbColour(s.fill) : style.fill;
      // A pattern brush leaves gaps between its lines, so the ground colour is laid first, without
      // an outline; the shared drawPolygon below adds the hatch and any outline.
      if (style.hatched) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.ground);
        painter.drawPolygon(device);
        painter.setBrush(QBrush(fill, Qt::HorPattern));
      } else {
        painter.setBrush(fill);
      }
      // The object's own outline replaces the style's. A thin pen without a contour colour is
      // black, and its 0.01 units make about 25 pixels at scale 1.5; a contour alone is one pixel
      // wide.
      if (s.contour || s.thinPen) {
        QPen pen(s.contour ? rgbColour(s.contour) : QColor(0, 0, 0));
        pen.setWidthF(std::max(1.0, (s.thinPen ? 0.01 : 0) * unit));
        painter.setPen(pen);
      } else if (style.penOn) {
        QPen pen(style.pen);
        // Keeps outlines visible far out: 0.0005 units are about 1.3 pixels at scale 1.5 but under
        // 0.1 at scale 25, where the limit of one pixel takes over.
        pen.setWidthF(std::max(1.0, style.penWidth * unit));
        if (style.dashed) pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
      } else {
        painter.setPen(Qt::NoPen);
      }
      painter.drawPolygon(device);
    }
  }
  return image;
}

}  // namespace citymap
