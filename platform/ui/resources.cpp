#include "platform/ui/resources.h"

#include "platform/gfx/surface_qt.h"
#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"

#include <QFile>
#include <QPixmap>

namespace platform::ui {
namespace {

QImage firstImage(const char* folder, std::string_view name, std::initializer_list<const char*> extensions) {
  if (name.empty()) return {};
  const QString base = QString::fromLatin1(folder) + text::toQString(text::upper(name));
  for (const char* extension : extensions) {
    const QString path = base + QString::fromLatin1(extension);
    if (!QFile::exists(path)) continue;
    QImage image(path);
    if (!image.isNull()) return image;
  }
  return {};
}

}  // namespace

QImage bitmapResource(std::string_view name) {
  return firstImage(":/bitmaps/", name, {".png", ".bmp", ".gif"});
}

std::shared_ptr<const gfx::Picture> bitmapPicture(std::string_view name) {
  const QImage image = bitmapResource(name);
  if (image.isNull()) return nullptr;
  return std::make_shared<const gfx::Picture>(gfx::pictureFromImage(image));
}

std::optional<CursorPicture> cursorPicture(std::string_view name) {
  QImage image = firstImage(":/cursors/", name, {".png"});
  if (image.isNull()) return std::nullopt;
  CursorPicture cursor;
  cursor.hotX = image.text(QStringLiteral("HotSpotX")).toInt();
  cursor.hotY = image.text(QStringLiteral("HotSpotY")).toInt();
  cursor.image = std::move(image);
  return cursor;
}

std::optional<QCursor> cursorResource(std::string_view name) {
  auto picture = cursorPicture(name);
  if (!picture) return std::nullopt;
  return QCursor(QPixmap::fromImage(picture->image), picture->hotX, picture->hotY);
}

}  // namespace platform::ui
