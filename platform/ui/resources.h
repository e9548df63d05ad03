#pragma once
// The program's resources, looked up by name as the program names them. They are toolkit resources
// compiled into the program under one folder per kind, ":/<kind>/<name>" (":/png/ORGBACK0",
// ":/bitmap/MAPPLUS0", ":/icon/_qelvar", ":/cursor/HAND_CURSOR"), the file ending optional; a name
// is looked up without regard to case. Every lookup of the program goes through resourcePath, so
// the build's manifest and the program agree in this one place.
// A cursor picture carries its hot spot in the text keys "HotSpotX" and "HotSpotY" (0 when absent).

#include "platform/gfx/picture.h"

#include <QCursor>
#include <QImage>

#include <memory>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QString>

namespace platform::ui {

enum class ResourceKind { Bitmap, Png, Icon, Cursor };

// The resource path of that kind and name; empty when the program has none.
QString resourcePath(ResourceKind kind, std::string_view name);
// The stored bytes of a resource (a PNG resource's file as it is); empty when there is none.
QByteArray resourceBytes(ResourceKind kind, std::string_view name);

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
