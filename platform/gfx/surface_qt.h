#pragma once
// The real drawing surface: an RGB32 QImage at 96 DPI painted with QPainter. Lines and boxes are
// set pixel by pixel without antialiasing; text uses the program's font setup (fonts.h), measured
// with QFontMetricsF on the image itself so that measuring and printing agree.

#include "platform/gfx/surface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform::gfx {

class QtSurface final : public Surface {
 public:
  // Needs a QGuiApplication. Starts white with the default face "Tahoma" at 8 points.
  QtSurface(int width, int height);
  ~QtSurface() override;

  int width() const override { return image_.width(); }
  int height() const override { return image_.height(); }
  void resize(int width, int height) override;

  double textWidth(std::string_view text) override;
  double textHeight(std::string_view text) override;

  void line(int x1, int y1, int x2, int y2, Color color) override;
  void box(int left, int top, int right, int bottom, Color color) override;
  void drawPicture(const Picture& picture, int x, int y, int width, int height) override;

  // The drawn image; painting in progress is finished first.
  const QImage& image();

 protected:
  bool knowsFace(std::string_view face) const override;
  void fontChanged() override;
  void fill(Color back) override;
  void drawText(std::string_view text, double x, double y) override;

 private:
  // One Qt font per font state in use, with its metrics and the widths it has measured: pages set
  // the same few fonts over and over and repeat their words, and Qt's shaping is the costly part.
  struct CachedFont {
    QFont font;
    QFontMetricsF metrics;
    double ascent;
    double height;
    std::unordered_map<std::string, double> widths;
    std::unordered_map<std::string, QStaticText> shaped;  // words laid out once for drawing
  };

  QPainter& painter();
  void endPainting();
  CachedFont& current();

  QImage image_;
  std::map<std::tuple<std::string, float, bool, bool, bool>, CachedFont> fonts_;
  CachedFont* current_ = nullptr;
  std::unique_ptr<QPainter> painter_;
};

// A platform colour (red in the low byte) as a QColor; the engine canvas has its own ARGB form.
QColor colorRefToQColor(Color color);
// A picture from any QImage (converted to non-premultiplied ARGB32).
Picture pictureFromImage(const QImage& image);

}  // namespace platform::gfx
