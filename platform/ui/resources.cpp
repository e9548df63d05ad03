/*
 * Turns a resource kind and name into a Qt resource path and loads what is there as bytes, an
 * image, a drawing picture or a cursor. The loaders all go through resourcePath, so they share one
 * matching rule. A miss there is an empty path, which becomes each loader's own empty result: no
 * bytes, a null image, nullptr or nullopt.
 */
#include "platform/ui/resources.h"

#include "platform/gfx/surface_qt.h"
#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"

#include <QDir>
#include <QFile>
#include <QPixmap>

#include <cstring>

namespace platform::ui {
namespace {

QString folderOf(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Bitmap: return QStringLiteral(":/bitmap/");
    case ResourceKind::Png: return QStringLiteral(":/png/");
    case ResourceKind::Icon: return QStringLiteral(":/icon/");
    case ResourceKind::Cursor: return QStringLiteral(":/cursor/");
  }
  return {};
}

// The entry's name without a picture file ending.
QString stemOf(const QString& entry) {
  // At most one ending is cut: "MAP.v2.PNG" gives "MAP.v2", and "NOTES.txt" stays whole.
  for (const char* ending : {".png", ".bmp", ".gif", ".ico", ".svg"})
    if (entry.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) return entry.chopped(int(std::strlen(ending)));
  return entry;
}

QImage imageOf(ResourceKind kind, std::string_view name) {
  const QString path = resourcePath(kind, name);
  return path.isEmpty() ? QImage() : QImage(path);
}

}  // namespace

QString resourcePath(ResourceKind kind, std::string_view name) {
  if (name.empty()) return {};
  const QString folder = folderOf(kind);
  const QString wanted = text::toQString(name);
  // The exact name first (the usual case), then any entry equal to it without regard to case.
  if (QFile::exists(folder + wanted)) return folder + wanted;
  // Sorted by name, so when two entries share a stem, such as X.bmp and X.png, the same one wins
  // each time.
  const QStringList entries = QDir(folder).entryList(QDir::Files, QDir::Name);
  for (const QString& entry : entries)
    if (stemOf(entry).compare(wanted, Qt::CaseInsensitive) == 0) return folder + entry;
  return {};
}

QByteArray resourceBytes(ResourceKind kind, std::string_view name) {
  const QString path = resourcePath(kind, name);
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QImage bitmapResource(std::string_view name) { return imageOf(ResourceKind::Bitmap, name); }

std::shared_ptr<const gfx::Picture> bitmapPicture(std::string_view name) {
  const QImage image = bitmapResource(name);
  if (image.isNull()) return nullptr;
  return std::make_shared<const gfx::Picture>(gfx::pictureFromImage(image));
}

std::optional<CursorPicture> cursorPicture(std::string_view name) {
  QImage image = imageOf(ResourceKind::Cursor, name);
  if (image.isNull()) return std::nullopt;
  CursorPicture cursor;
  // An absent key gives empty text, which toInt turns into 0, as it does text that is no number.
  // Both keys are read before the image is moved away.
  cursor.hotX = image.text(QStringLiteral("HotSpotX")).toInt();
  cursor.hotY = image.text(QStringLiteral("HotSpotY")).toInt();
  cursor.image = std::move(image);
  return cursor;
}

std::optional<QCursor> cursorResource(std::string_view name) {
  auto picture = cursorPicture(name);
  if (!picture) return std::nullopt;
  // QPixmap needs a running QGuiApplication; cursorPicture does without one.
  return QCursor(QPixmap::fromImage(picture->image), picture->hotX, picture->hotY);
}

}  // namespace platform::ui
