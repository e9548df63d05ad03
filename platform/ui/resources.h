#pragma once
// The program's bitmap and cursor resources, looked up by name as the program names them. They are
// toolkit resources compiled into the program: bitmaps ":/bitmaps/<NAME>.png" (or .bmp, .gif),
// cursors ":/cursors/<NAME>.png", names in upper case; a name is looked up without regard to case.
// A cursor picture carries its hot spot in the text keys "HotSpotX" and "HotSpotY" (0 when absent).

#include "platform/gfx/picture.h"

#include <QCursor>
#include <QImage>

#include <memory>
#include <optional>
#include <string_view>

namespace platform::ui {

// A null image when there is no bitmap of that name.
QImage bitmapResource(std::string_view name);
// The same as a picture for drawing surfaces; nullptr when there is none.
std::shared_ptr<const gfx::Picture> bitmapPicture(std::string_view name);

struct CursorPicture {
  QImage image;
  int hotX = 0;
  int hotY = 0;
};
std::optional<CursorPicture> cursorPicture(std::string_view name);
std::optional<QCursor> cursorResource(std::string_view name);

}  // namespace platform::ui
