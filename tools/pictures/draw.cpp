/*
 * Draws the shared building blocks of the pictures as vector paths: captions, icon glyphs, button
 * faces and colour mixes. A glyph request runs from drawGlyph through glyph to one icon set, read
 * on first use and then kept; a caption runs from caption through captionPath to captionFont. Both
 * routes call ensureToolkit before touching a font, because Qt's fonts need an application object.
 * A missing font, glyph name or outline ends in PictureError rather than in a substitute shape.
 */
#include "tools/pictures/draw.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QRawFont>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace pictures {

namespace {

constexpr const char* kCaptionFamily = "Liberation Sans";

// The icon set: the font, and its glyph names from the stylesheet that ships with it
// (".fa-phone:before { content: "\f095"; }"), so that pictures name glyphs as the set does.
class IconSet {
 public:
  IconSet() {
    ensureToolkit();
    // The size 64 merely sets the scale of the outlines, since glyph() rescales them to its box;
    // hinting is off so that they are not bent to a pixel grid.
    font_.loadFromFile(QStringLiteral(QELVAR_ICON_FONT), 64, QFont::PreferNoHinting);
    if (!font_.isValid()) throw PictureError("cannot read the icon font " + std::string(QELVAR_ICON_FONT));
    QFile css(QStringLiteral(QELVAR_ICON_NAMES));
    if (!css.open(QIODevice::ReadOnly)) throw PictureError("cannot read the icon names " + std::string(QELVAR_ICON_NAMES));
    const QString text = QString::fromUtf8(css.readAll());
    static const QRegularExpression rule(QStringLiteral(R"(((?:\.fa-[a-z0-9-]+:before,?\s*)+)\{\s*content:\s*"\\([0-9a-fA-F]+)\")"));
    static const QRegularExpression selector(QStringLiteral(R"(\.fa-([a-z0-9-]+):before)"));
    for (auto m = rule.globalMatch(text); m.hasNext();) {
      const auto match = m.next();
      const char32_t code = match.captured(2).toUInt(nullptr, 16);
      // One rule may list several selectors, and each of those names gets the same code. A name
      // that turns up again in a later rule takes the later code.
      for (auto s = selector.globalMatch(match.captured(1)); s.hasNext();) codes_[s.next().captured(1).toStdString()] = code;
    }
    if (codes_.empty()) throw PictureError("no glyph names in " + std::string(QELVAR_ICON_NAMES));
  }

  QPainterPath path(const std::string& name) const {
    const auto found = codes_.find(name);
    if (found == codes_.end()) throw PictureError("the icon set has no glyph \"" + name + "\"");
    const char32_t code = found->second;
    const QList<quint32> indexes = font_.glyphIndexesForString(QString::fromUcs4(&code, 1));
    // Index 0 is a font's "missing glyph" shape, so it counts as absent.
    if (indexes.size() != 1 || indexes[0] == 0) throw PictureError("the icon font lacks the glyph \"" + name + "\"");
    QPainterPath path = font_.pathForGlyph(indexes[0]);
    // An empty outline has zero bounds, by which glyph() would divide.
    if (path.isEmpty()) throw PictureError("the glyph \"" + name + "\" is empty");
    return path;
  }

 private:
  QRawFont font_;
  std::map<std::string, char32_t> codes_;
};

// Read once and shared. If the constructor throws, the static stays unset and the next call tries
// again.
const IconSet& icons() {
  static const IconSet set;
  return set;
}

}  // namespace

void ensureToolkit() {
  if (QCoreApplication::instance() != nullptr) return;
  // A platform already chosen in the environment wins over "offscreen".
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps references to argc and argv, so they must live as long as it does, hence
  // static.
  static int argc = 1;
  static char name[] = "pictures";
  static char* argv[] = {name, nullptr};
  static auto* app = new QGuiApplication(argc, argv);
  (void)app;
}

QImage canvas(int width, int height, QColor fill) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so even a transparent canvas must be filled.
  image.fill(fill);
  return image;
}

void prepare(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont captionFont(double pixels, bool bold) {
  ensureToolkit();
  QFont font(QString::fromLatin1(kCaptionFamily));
  // Qt rejects pixel sizes of 0 or less, hence the floor of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::NoFontMerging);
  // Qt silently substitutes a missing family; QFontInfo tells which one was really matched. It is
  // looked up once, but a missing font throws on every call.
  static const bool present = QFontInfo(font).family() == QString::fromLatin1(kCaptionFamily);
  if (!present) throw PictureError("the caption font Liberation Sans is not installed (fonts-liberation2)");
  return font;
}

QPainterPath captionPath(const QRectF& box, const QString& text, double pixels, bool bold, Qt::Alignment align) {
  QPainterPath path;
  double size = pixels;
  // Shrinks by 6% a turn: 21, 19.74, 18.56, which captionFont rounds to 21, 20, 19. It stops at
  // about 6 pixels even if the text is still too wide, and height is not checked.
  for (;;) {
    path = QPainterPath();
    path.addText(0, 0, captionFont(size, bold), text);
    if (path.boundingRect().width() <= box.width() || size <= 6) break;
    size *= 0.94;
  }
  const QFontMetricsF metrics(captionFont(size, bold));
  const QRectF bounds = path.boundingRect();
  double x = box.center().x() - bounds.center().x();
  if (align & Qt::AlignLeft) x = box.left() - bounds.left();
  if (align & Qt::AlignRight) x = box.right() - bounds.right();
  // Centred on the capital letters' height, so that captions with and without descenders line up.
  const double capital = metrics.capHeight();
  // The baseline goes half a capital below the centre: centre 20 and capitals 14 high give
  // baseline 27, so the capitals fill 13 to 27.
  double y = box.center().y() + capital / 2;
  if (align & Qt::AlignTop) y = box.top() + metrics.ascent();
  path.translate(x, y);
  return path;
}

void caption(QPainter& p, const QRectF& box, const QString& text, QColor colour, double pixels, bool bold,
             Qt::Alignment align) {
  p.fillPath(captionPath(box, text, pixels, bold, align), colour);
}

QPainterPath glyph(const std::string& name, const QRectF& box) {
  QPainterPath path = icons().path(name);
  const QRectF bounds = path.boundingRect();
  // The smaller ratio makes both sides fit: a 40 × 50 outline in a 20 × 20 box scales by 0.4 to 16
  // × 20.
  const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
  QTransform t;
  // The steps act on the path in reverse order: its centre moves to the origin, it is scaled, then
  // it moves to the box's centre.
  t.translate(box.center().x(), box.center().y());
  t.scale(scale, scale);
  t.translate(-bounds.center().x(), -bounds.center().y());
  return t.map(path);
}

void drawGlyph(QPainter& p, const std::string& name, const QRectF& box, QColor colour) {
  p.fillPath(glyph(name, box), colour);
}

// Works channel by channel, alpha included: 100 and 200 at t = 0.6 give 160. Keep t within 0 to 1,
// or a channel may leave 0 to 255.
QColor mix(QColor a, QColor b, double t) {
  const auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()), m(a.alpha(), b.alpha()));
}

void buttonFace(QPainter& p, const QRectF& box, double radius, QColor face, State state) {
  p.save();
  QColor top = face, bottom = face == look::kFace ? look::kFaceLow : face.darker(118), edge = face == look::kFace ? look::kEdge : face.darker(150);
  if (state == State::Pressed) {
    // Reads the released bottom colour, so it must run before the next line replaces it.
    top = bottom.darker(112);
    bottom = face.darker(104);
    edge = edge.darker(125);
  } else if (state == State::Disabled) {
    // A tint survives merely as brightness: kFace has grey 247, which gives a top of (240, 242,
    // 242) and a bottom of (227, 230, 230).
    const int grey = qGray(face.rgb());
    top = mix(QColor(grey, grey, grey), QColor(236, 238, 238), 0.6);
    bottom = mix(QColor(grey, grey, grey), QColor(214, 218, 218), 0.6);
    edge = QColor(176, 182, 182);
  }
  // A soft drop shadow under a raised face; none under a pressed one.
  if (state != State::Pressed) {
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, 1.5), radius, radius);
    p.fillPath(shadow, QColor(0, 0, 0, 40));
  }
  QPainterPath body;
  body.addRoundedRect(box, radius, radius);
  QLinearGradient g(box.topLeft(), box.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillPath(body, g);
  // A light line along the top inside a raised face, a dark one inside a pressed face.
  QPainterPath inner;
  // The radius shrinks by the same 1.5 as the box, so the line runs parallel to the edge.
  inner.addRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), std::max(0.0, radius - 1.5), std::max(0.0, radius - 1.5));
  p.setPen(QPen(state == State::Pressed ? QColor(0, 0, 0, 50) : QColor(255, 255, 255, 150), 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(inner);
  p.setPen(QPen(edge, 1.2));
  p.drawPath(body);
  p.restore();
}

QColor inkFor(State state, QColor normal) { return state == State::Disabled ? look::kDimInk : normal; }

}  // namespace pictures
