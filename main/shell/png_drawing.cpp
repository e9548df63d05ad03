/*
 * Decodes a PNG, composes it over an optional background and paints the result into the target
 * box. Both open calls end in the byte version, which draws at once, so target, background and
 * options must be set beforehand.
 */
#include "main/shell/png_drawing.h"

#include "platform/text/cp1251.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/resources.h"

#include <QPainter>

void PNGDrawing::OpenPNGfromBytes(std::span<const uint8_t> bytes) {
  png_.OpenPNGfromBytes(bytes);
  error_ = png_.ErrorNumber();
  if (error_ == 0 || error_ == 5) draw();  // a damaged picture shows what could be decoded
}

void PNGDrawing::OpenPNGfromRes(std::string_view name, std::string_view type) {
  const auto kind = platform::text::upper(type) == "PNG" ? platform::ui::ResourceKind::Png
                                                          : platform::ui::ResourceKind::Bitmap;
  const QByteArray bytes = platform::ui::resourceBytes(kind, name);
  OpenPNGfromBytes({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())});
}

void PNGDrawing::draw() {
  // This replaces the decoder's number, even a 5.
  if (!target_) {
    error_ = kNoTarget;
    return;
  }
  // Declared out here because `pixels` points into its buffer, which must live until composePNG
  // returns.
  QImage back;
  codecs::BackgroundPixels pixels;
  const codecs::BackgroundPixels* behind = nullptr;
  if (background_ && !background_->isNull()) {
    back = background_->convertToFormat(QImage::Format_RGB32);
    pixels = {reinterpret_cast<const uint32_t*>(back.constBits()), back.width(), back.height(),
              static_cast<int>(back.bytesPerLine() / 4), offsetX_, offsetY_};
    behind = &pixels;
  }
  const codecs::ComposedImage composed = codecs::composePNG(png_, settings_, behind);
  if (composed.empty()) return;  // nothing the stage can draw: the target stays as it was
  // This QImage wraps the composed pixels without copying them, so `composed` must outlive it.
  const QImage picture(reinterpret_cast<const uchar*>(composed.pixels.data()), composed.width, composed.height,
                       composed.width * 4, QImage::Format_RGB32);
  // Resizing comes before the image is fetched, so that the canvas has the new size.
  if (!keepSize_) platform::ui::resizeNow(target_, composed.width, composed.height);
  target_->clear();
  QImage canvas = target_->image();
  {
    QPainter painter(&canvas);
    // Blending is already done, so Source mode overwrites the canvas pixels instead of mixing them
    // again.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(x_, y_, picture);  // parts outside the target are cut off
  }
  target_->setImage(std::move(canvas));
  target_->update();
}
