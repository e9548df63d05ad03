/*
 * Writes the print settings as a version, a length and a 28-byte body, and takes the margins back
 * from such a body; any other record leaves the fields as they were.
 */
#include "engine/document/print_record.h"

#include <algorithm>

using platform::sys::ArchiveErrorKind;

void CVTXPrintRecord::Serialize(platform::sys::Archive& archive) {
  if (archive.isStoring()) {
    archive.writeInt32(kVersion);
    archive.writeInt32(kBodyBytes);
    archive.writeWord(0);
    archive.writeWord(static_cast<std::uint16_t>(orientation));
    archive.writeInt32(0);
    archive.writeInt32(0);
    archive.writeInt32(topMargin);
    archive.writeInt32(leftMargin);
    archive.writeInt32(bottomMargin);
    archive.writeInt32(rightMargin);
    return;
  }
  const std::int32_t version = archive.readInt32();
  const std::int32_t length = archive.readInt32();
  if (archive.failed()) return;
  if (length < 0 || static_cast<std::uint64_t>(length) > archive.remaining()) {
    archive.fail(ArchiveErrorKind::BadData, "print settings longer than the file");
    return;
  }
  const auto body = archive.readRaw(static_cast<std::size_t>(length));
  // The body has already been read here, so the archive stands behind the record even when its
  // contents are ignored.
  if (archive.failed() || version != kVersion || length < kBodyBytes) return;
  // Only the 28 bytes this system writes carry meaning; a longer body's tail is skipped.
  auto at = [&body](std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | body[offset + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(v);
  };
  // Two words and two integers, 2 + 2 + 4 + 4 = 12 bytes, come before the top margin.
  topMargin = at(12);
  leftMargin = at(16);
  bottomMargin = at(20);
  rightMargin = at(24);
}
