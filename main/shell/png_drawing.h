#pragma once
// Drawing a PNG picture into a picture box: decoded by codecs::PNGLoad, blended by
// codecs::composePNG over the persistent image of a background object, and copied into the box's
// persistent image. One object per drawing: set the properties, open once.
//
// Error numbers are the decoder's (0 drawn; 1 not a PNG, which includes a missing resource; 2, 3,
// 4, 5), and 6: no target was set (the picture is decoded, its properties readable, nothing drawn).

#include "main/codecs/png_compose.h"
#include "main/codecs/png_load.h"

#include <QImage>

#include <cstdint>
#include <span>
#include <string_view>

namespace platform::ui {
class PictureBox;
}

class PNGDrawing {
 public:
  static constexpr int32_t kNoTarget = 6;

  void PicBox(platform::ui::PictureBox* box) { target_ = box; }
  // The persistent image lying behind the picture; null: a plain colour (see SetOwnBkgndColor).
  // It is only read: a background smaller than the picture is never resized (pixels outside it
  // take the plain colour).
  void BackgroundPicture(const QImage* image) { background_ = image; }
  void SetAlpha(bool on) { settings_.blendAlpha = on; }
  void SetTrans(bool on) { settings_.applyTransparency = on; }
  void SetOwnBkgndColor(bool on, uint32_t colour) {
    settings_.ownColorOn = on;
    settings_.ownColor = colour;
  }
  // keepSize: the picture is drawn at its own size at (x, y) and the target keeps its size (parts
  // outside it are cut off); otherwise the target takes the picture's size.
  void SetToBkgrnd(bool keepSize, int x, int y) {
    keepSize_ = keepSize;
    x_ = x;
    y_ = y;
  }
  // Where the target's (x, y) lies in the background.
  void SetToBkgrndOffset(int x, int y) {
    offsetX_ = x;
    offsetY_ = y;
  }

  void OpenPNGfromBytes(std::span<const uint8_t> bytes);
  // A program resource: type "PNG" (or a bitmap kind) and name, through the program's lookups.
  void OpenPNGfromRes(std::string_view name, std::string_view type);

  int32_t ErrorNumber() const { return error_; }
  const codecs::PNGLoad& Decoder() const { return png_; }

 private:
  void draw();

  codecs::PNGLoad png_;
  codecs::PNGDrawSettings settings_;
  platform::ui::PictureBox* target_ = nullptr;
  const QImage* background_ = nullptr;
  bool keepSize_ = false;
  int x_ = 0, y_ = 0, offsetX_ = 0, offsetY_ = 0;
  int32_t error_ = 0;
};
