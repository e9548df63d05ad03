#pragma once
// A surface with fixed, documented metrics that draws nothing and records every call, so that layout
// numbers can be checked exactly without fonts:
//   text width  = characters x (0.75 x size + 1 when bold) pixels
//   text height = 1.625 x size pixels, whatever the text
// At the default 8 points a character is 6 pixels wide (7 bold) and a line 13 pixels high.

#include "platform/gfx/surface.h"

#include <string>
#include <vector>

namespace platform::gfx {

class FixedSurface final : public Surface {
 public:
  struct PrintCall {
    std::string text;
    double x = 0;
    double y = 0;
    FontState font;
  };
  struct LineCall {
    int x1, y1, x2, y2;
    Color color;
  };
  struct BoxCall {
    int left, top, right, bottom;
    Color color;
  };
  struct PictureCall {
    const Picture* picture;
    int x, y, width, height;
  };

  // Faces the surface knows; others are refused as unknown.
  explicit FixedSurface(int width = 400, int height = 300,
                        std::vector<std::string> knownFaces = {"Tahoma", "Arial", "Lucida Console"});

  int width() const override { return width_; }
  int height() const override { return height_; }
  void resize(int width, int height) override;

  double textWidth(std::string_view text) override;
  double textHeight(std::string_view text) override;

  void line(int x1, int y1, int x2, int y2, Color color) override;
  void box(int left, int top, int right, int bottom, Color color) override;
  void drawPicture(const Picture& picture, int x, int y, int width, int height) override;

  // What was drawn since the last clear.
  const std::vector<PrintCall>& prints() const { return prints_; }
  const std::vector<LineCall>& lines() const { return lines_; }
  const std::vector<BoxCall>& boxes() const { return boxes_; }
  const std::vector<PictureCall>& pictures() const { return pictures_; }
  int clears() const { return clears_; }

 protected:
  bool knowsFace(std::string_view face) const override;
  void fill(Color back) override;
  void drawText(std::string_view text, double x, double y) override;

 private:
  int width_;
  int height_;
  std::vector<std::string> knownFaces_;
  std::vector<PrintCall> prints_;
  std::vector<LineCall> lines_;
  std::vector<BoxCall> boxes_;
  std::vector<PictureCall> pictures_;
  int clears_ = 0;
};

}  // namespace platform::gfx
