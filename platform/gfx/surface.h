#pragma once
// A drawing surface in whole pixels, as a picture box with a pixel scale offers it: a back colour,
// a drawing font, a pen that printing moves, text metrics, 1-pixel lines, filled boxes and stretched
// pictures. Layout code sees only this interface; the Qt back end draws for real, the fixed-metrics
// back end measures by formula and records every call.

#include "platform/gfx/color.h"
#include "platform/gfx/picture.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::gfx {

// Font sizes outside (0, kMaxFontSize] points are refused, as a picture box refuses them.
inline constexpr float kMaxFontSize = 2160.0f;

struct FontState {
  std::string face;
  float size = 8.0f;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  Color color = kBlack;

  bool operator==(const FontState&) const = default;
};

class Surface {
 public:
  virtual ~Surface() = default;

  virtual int width() const = 0;
  virtual int height() const = 0;
  // Keeps the drawn pixels that stay inside; new area takes the back colour.
  virtual void resize(int width, int height) = 0;

  // Fills the whole surface with `back`, makes it the back colour and puts the pen at (0, 0).
  void clear(Color back);
  // A surface that does not keep its drawing (a hidden picture measuring a layout) still measures
  // and moves its pen but need not put anything on its pixels.
  void setKeepsDrawing(bool keeps) { keepsDrawing_ = keeps; }
  bool keepsDrawing() const { return keepsDrawing_; }
  Color backColor() const { return back_; }

  // Font state. A face the surface does not know is refused and the face stays as it was.
  bool setFontFace(std::string_view face);
  bool setFontSize(float points);
  void setBold(bool on);
  void setItalic(bool on);
  void setUnderline(bool on);
  void setForeColor(Color color);
  // Puts back a state read from font(); its face is taken as known.
  void setFont(const FontState& font);
  const FontState& font() const { return font_; }

  // Metrics of CP1251 text in the current font, fractional pixels.
  virtual double textWidth(std::string_view text) = 0;
  virtual double textHeight(std::string_view text) = 0;

  double penX() const { return penX_; }
  double penY() const { return penY_; }
  void setPen(double x, double y) {
    penX_ = x;
    penY_ = y;
  }
  void setPenX(double x) { penX_ = x; }
  void setPenY(double y) { penY_ = y; }

  // Prints CP1251 text in the current font and colour with its top at the pen y; the pen x moves to
  // the text's end.
  void print(std::string_view text);

  // A 1-pixel line that covers (x1, y1) and stops before (x2, y2).
  virtual void line(int x1, int y1, int x2, int y2, Color color) = 0;
  // A filled box; both corners are inside it.
  virtual void box(int left, int top, int right, int bottom, Color color) = 0;
  // The picture stretched nearest-neighbour to width x height at (x, y); transparent pixels show
  // what lies below.
  virtual void drawPicture(const Picture& picture, int x, int y, int width, int height) = 0;

 protected:
  virtual bool knowsFace(std::string_view face) const = 0;
  virtual void fontChanged() {}
  virtual void fill(Color back) = 0;
  virtual void drawText(std::string_view text, double x, double y) = 0;

 private:
  FontState font_;
  Color back_ = kWhite;
  double penX_ = 0;
  double penY_ = 0;
  bool keepsDrawing_ = true;
};

}  // namespace platform::gfx
