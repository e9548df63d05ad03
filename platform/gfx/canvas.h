#pragma once
// The drawing surface of the engine, in device pixels: pens, brushes (solid, hatch, gradient,
// texture), polygon and Bezier paths filled by the odd-even rule, images into a parallelogram and
// text written from its top-left corner. `PainterCanvas` draws through QPainter; `RecordingCanvas`
// (canvas_recording.h) keeps the calls for tests of the drawing code.
//
// Colours are 0xAARRGGBB words (opacity in the top byte).

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class QPainter;

namespace platform::gfx {

using Argb = std::uint32_t;

enum class DashStyle { Solid, Dash, Dot, DashDot, DashDotDot };
enum class LineCap { Flat, Square, Round };
enum class LineJoin { Miter, Bevel, Round };

// Number of hatch patterns; 0..5 are horizontal, vertical, forward diagonal, backward diagonal,
// cross and diagonal cross.
inline constexpr int kHatchStyleCount = 53;

struct Brush {
  enum class Kind { Null, Solid, Hatch, LinearGradient, Texture };
  Kind kind = Kind::Null;
  Argb color = 0xFF000000;       // solid colour; hatch foreground; gradient start colour
  Argb background = 0x00000000;  // hatch background; gradient end colour
  int hatchStyle = 0;            // 0..52; another value draws as 0
  QPointF from, to;              // gradient line; the pattern repeats beyond it
  QImage texture;                // tiled from the brush origin
  QPointF textureOffset;         // added to the brush origin for textures

  static Brush solid(Argb color) {
    Brush b;
    b.kind = Kind::Solid;
    b.color = color;
    return b;
  }
  static Brush hatch(int style, Argb fore, Argb back) {
    Brush b;
    b.kind = Kind::Hatch;
    b.hatchStyle = style;
    b.color = fore;
    b.background = back;
    return b;
  }
  static Brush gradient(QPointF from, QPointF to, Argb start, Argb end) {
    Brush b;
    b.kind = Kind::LinearGradient;
    b.color = start;
    b.background = end;
    b.from = from;
    b.to = to;
    return b;
  }
  static Brush textured(QImage image, QPointF offset = {}) {
    Brush b;
    b.kind = Kind::Texture;
    b.texture = std::move(image);
    b.textureOffset = offset;
    return b;
  }
};

struct Pen {
  Brush brush = Brush::solid(0xFF000000);
  double width = 1;  // below 1 pixel (or not a number) draws 1 pixel wide
  DashStyle dash = DashStyle::Solid;
  LineCap cap = LineCap::Flat;  // line ends and dash ends alike
  LineJoin join = LineJoin::Miter;

  static Pen solid(Argb color, double width) {
    Pen p;
    p.brush = Brush::solid(color);
    p.width = width;
    return p;
  }
  // The width actually drawn.
  double effectiveWidth() const;
};

// Whether p lies inside the closed polygon through `points`, odd-even: the answer a CanvasPath
// holding just that closed polygon gives from contains(), reached without building its
// QPainterPath. Hit tests ask this of every shape under the pointer, where making the path cost
// several times the test itself.
bool closedPolygonContains(std::span<const QPointF> points, QPointF p);

// Figures of polygons and Bezier runs in device pixels. A path that is one plain polygon keeps just
// its points, so that painters can draw most map shapes without building a QPainterPath; the path
// form is made the first time something asks for it.
class CanvasPath {
 public:
  void addPolygon(std::span<const QPointF> points, bool closed);
  // 3k + 1 points (k ≥ 1): node, control, control, node, … Another count adds nothing (false).
  bool addBeziers(std::span<const QPointF> points, bool closed);
  void addPath(const CanvasPath& other);
  // Opens a figure that the following polygons and Bezier runs continue: each starts with a line
  // from the end of the one before, instead of a new figure, until closeFigure.
  void startFigure();
  // Closes the open figure back to its first point; nothing without one.
  void closeFigure();

  bool isEmpty() const { return form_ == Form::Empty || (form_ == Form::Path && path_.isEmpty()); }
  // Odd-even rule.
  bool contains(QPointF p) const { return path().contains(p); }
  // Whether the pen's outline of the path covers p.
  bool strokeContains(QPointF p, const Pen& pen) const;
  QRectF bounds() const { return path().boundingRect(); }
  const QPainterPath& path() const;

  // The path's only figure when it is one polygon of two or more points; null otherwise.
  const QPolygonF* plainPolygon() const { return form_ == Form::Polygon ? &polygon_ : nullptr; }

 private:
  enum class Form { Empty, Polygon, Path };
  // Turns the path into the path form; further figures go there.
  void toPath();

  Form form_ = Form::Empty;
  QPolygonF polygon_;  // the only figure in the polygon form
  bool closed_ = false;  // whether that polygon is closed
  mutable QPainterPath path_;      // the path form; made on demand for the others
  mutable bool pathMade_ = false;  // path_ holds every figure and the odd-even rule
  bool figureOpen_ = false;        // between startFigure and closeFigure
  bool figureHasPoints_ = false;   // the open figure has its first point
};

// A font description in device pixels. `height` follows the platform font convention: negative is
// the character height, positive the cell height, 0 the default size.
struct Font {
  std::string face = "Arial";  // system code page
  int height = -12;
  int weight = 400;  // 0 = default, 700 = bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int escapement = 0;  // tenths of a degree, counter-clockwise on the screen
};

struct TextExtent {
  double width = 0;
  double height = 0;  // line height
  double ascent = 0;
};

// Measures text; drawing code measures through it so tests can fix the metrics.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual TextExtent measure(const Font& font, std::string_view text) = 0;
  // The font's ascent, which is the same for every text: an empty text's unless a measurer knows
  // a cheaper way.
  virtual double ascent(const Font& font) { return measure(font, {}).ascent; }
};

// Measures with the toolkit's own font metrics.
TextMeasurer& defaultTextMeasurer();

struct TextRun {
  std::string text;  // system code page
  Font font;
  QPointF origin;    // top-left corner of the unrotated text box
  Argb color = 0xFF000000;
  std::optional<Argb> ground;  // box behind the text
  std::optional<Pen> outline;  // stroke the glyph outlines instead of filling them
};

enum class ImageQuality { Default, High };

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void setAntialiasing(bool on) = 0;
  virtual void setBrushOrigin(QPointF origin) = 0;
  virtual void setClipRect(const QRectF& rect) = 0;
  virtual void setClipPath(const CanvasPath& path) = 0;
  virtual void resetClip() = 0;

  virtual void strokePath(const CanvasPath& path, const Pen& pen) = 0;
  virtual void fillPath(const CanvasPath& path, const Brush& brush) = 0;
  // The source rectangle of the image goes to the parallelogram whose top-left, top-right and
  // bottom-left corners are `dest`.
  virtual void drawImage(const QImage& image, const QRectF& source, const std::array<QPointF, 3>& dest,
                         ImageQuality quality) = 0;
  virtual void drawText(const TextRun& run) = 0;
  virtual TextMeasurer& measurer() = 0;
};

// Draws through a painter the caller owns (on an image, a widget or a printer). The canvas sets the
// painter's pen, brush and font as it draws and gives the caller's back when it goes.
class PainterCanvas final : public Canvas {
 public:
  explicit PainterCanvas(QPainter& painter, TextMeasurer* measurer = nullptr);
  ~PainterCanvas() override;
  PainterCanvas(const PainterCanvas&) = delete;
  PainterCanvas& operator=(const PainterCanvas&) = delete;

  void save() override;
  void restore() override;
  void setAntialiasing(bool on) override;
  void setBrushOrigin(QPointF origin) override;
  void setClipRect(const QRectF& rect) override;
  void setClipPath(const CanvasPath& path) override;
  void resetClip() override;
  void strokePath(const CanvasPath& path, const Pen& pen) override;
  void fillPath(const CanvasPath& path, const Brush& brush) override;
  void drawImage(const QImage& image, const QRectF& source, const std::array<QPointF, 3>& dest,
                 ImageQuality quality) override;
  void drawText(const TextRun& run) override;
  TextMeasurer& measurer() override { return *measurer_; }

 private:
  // Toolkit forms kept from the last call: shapes come class by class, so most calls reuse them,
  // and the painter skips a pen, brush or font it already has.
  const QFont& qtFont(const Font& font);
  const QBrush& qtBrush(const Brush& brush);
  const QPen& textPen(Argb color);

  QPainter& painter_;
  TextMeasurer* measurer_;
  QPen callerPen_;
  QBrush callerBrush_;
  QFont callerFont_;
  std::optional<Font> lastFont_;
  QFont lastQtFont_;
  std::optional<Argb> lastSolid_;
  QBrush solidBrush_;
  QBrush otherBrush_;
  std::optional<Argb> lastTextColor_;
  QPen textPen_;
};

// The 8×8 pattern of a hatch style: bit 7 of row byte r is the pixel (0, r).
std::array<std::uint8_t, 8> hatchPattern(int style);
// The premultiplied 8×8 tile of a hatch in the given colours, made once per style and colours.
QImage hatchTile(int style, Argb fore, Argb back);

}  // namespace platform::gfx
