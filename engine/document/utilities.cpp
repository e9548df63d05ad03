/*
 * Reads numeric settings from the user's store and loads pictures under a memory limit taken from
 * one of them, telling a picture that is too large from one that cannot be read.
 */
#include "engine/document/utilities.h"

#include "platform/settings/store.h"
#include "platform/text/qstring.h"

#include <QImageReader>

namespace VTXGlobalNS {

bool SmartQueryRegValue(std::string_view keyPath, std::string_view valueName, std::uint32_t& out) {
  using namespace platform::settings;
  const RegKey key(Store::user(), Hive::CurrentUser, keyPath);
  std::uint32_t v = 0;
  // Reading into a local first keeps `out` untouched on failure, which lets PictureMemoryLimitMB
  // preset its default.
  if (key.readNumber(valueName, v) != Status::Ok) return false;
  out = v;
  return true;
}

std::uint32_t PictureMemoryLimitMB() {
  std::uint32_t mb = kDefaultPictureLimitMB;
  SmartQueryRegValue(kSettingsKey, "PictureMemoryLimit", mb);
  // A stored 0 counts as unset, because Qt takes a limit of 0 as no limit.
  return mb == 0 ? kDefaultPictureLimitMB : mb;
}

QImage LoadPicture(const std::string& path, PictureError* error) {
  if (error) *error = PictureError::None;
  // The limit is process-wide in the toolkit; ours holds only while we read.
  const int previous = QImageReader::allocationLimit();
  const std::uint32_t limit = PictureMemoryLimitMB();
  // The cap keeps the value positive once it becomes an int.
  QImageReader::setAllocationLimit(static_cast<int>(std::min<std::uint32_t>(limit, 1u << 30)));
  QImageReader reader(platform::text::toQString(path));
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  QImage image = reader.read();
  QImageReader::setAllocationLimit(previous);
  if (!image.isNull()) return image;
  // For example, 10000 x 10000 pixels need 400,000,000 bytes, above the 268,435,456 of a 256 MB
  // limit, so the result is TooLarge.
  if (error) {
    // Four bytes a pixel is what the decoder would have needed.
    const bool tooLarge = size.isValid() && double(size.width()) * size.height() * 4 > double(limit) * 1024 * 1024;
    *error = tooLarge ? PictureError::TooLarge : PictureError::Unreadable;
  }
  return {};
}

}  // namespace VTXGlobalNS
