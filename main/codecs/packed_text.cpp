/*
 * Compresses a text, puts a 16-byte header in front and encodes the record, or undoes this in
 * reverse with a check at each stage. The codec calls replace the contents of the vector they are
 * given, so one vector holds plain bytes before a call and converted ones after it. PackText and
 * UnpackText clear the result first and turn an exception into -1.
 */
#include "main/codecs/packed_text.h"

#include <cstdint>
#include <vector>

#include "main/codecs/base64.h"
#include "main/codecs/deflate64.h"
#include "main/codecs/md5.h"

namespace mdlCipher {
namespace {

constexpr int kLevel = 5;  // the level every packed text is written at
constexpr std::size_t kTagOffset = 8;
constexpr std::size_t kTagLength = 8;
constexpr std::size_t kHeaderLength = 16;  // length, four zero bytes, tag

std::string tagOf(std::span<const std::uint8_t> stream) {
  return mdlMD5_2010::MD5BytesLowerOwn(stream).substr(0, kTagLength);
}

int pack(std::string_view text, std::string& out) {
  // unpack refuses a larger length, so such a text is turned away before any work is done.
  if (text.size() > mdlArcInflate::kPackedTextMaxOut) return -1;
  std::vector<std::uint8_t> stream(text.begin(), text.end());
  mdlArcDeflate::DeflateBytes(stream, kLevel, true);

  std::vector<std::uint8_t> record(kHeaderLength, 0);
  const auto length = std::uint32_t(text.size());
  // Lowest byte first: a length of 300 is stored as 2C 01 00 00.
  for (std::size_t i = 0; i < 4; ++i) record[i] = std::uint8_t(length >> (8 * i));
  // The tag covers the compressed bytes, so unpack can compare it before it inflates anything.
  const std::string tag = mdlMD5_2010::MD5BytesLower(stream).substr(0, kTagLength);
  std::copy(tag.begin(), tag.end(), record.begin() + kTagOffset);
  record.insert(record.end(), stream.begin(), stream.end());

  if (!Base64().Base64_String(record, true)) return -1;
  out.assign(record.begin(), record.end());
  return 0;
}

int unpack(std::string_view packed, std::string& out) {
  std::vector<std::uint8_t> record(packed.begin(), packed.end());
  if (!Base64().Base64_String(record, false)) return -1;
  // Even an empty text compresses to two bytes, so a bare header is not a valid record.
  if (record.size() < kHeaderLength + 1) return -1;

  const std::uint32_t length = std::uint32_t(record[0]) | std::uint32_t(record[1]) << 8 |
                               std::uint32_t(record[2]) << 16 | std::uint32_t(record[3]) << 24;
  if (length > mdlArcInflate::kPackedTextMaxOut) return -1;
  const std::string_view tag(reinterpret_cast<const char*>(record.data()) + kTagOffset, kTagLength);
  std::vector<std::uint8_t> stream(record.begin() + kHeaderLength, record.end());
  if (tag != tagOf(stream)) return -1;

  if (mdlArcInflate::InflateBytes(stream, std::int32_t(length), true, length) != mdlArcInflate::kInflateOk)
    return -1;
  // The tag does not cover the length field, so a changed length has to be caught here or by the
  // inflater.
  if (stream.size() != length) return -1;
  out.assign(stream.begin(), stream.end());
  return 0;
}

}  // namespace

int PackText(std::string_view text, std::string& out) {
  out.clear();
  try {
    return pack(text, out);
  } catch (...) {  // a packed text never fails its caller: memory or codec trouble is a -1
    out.clear();
    return -1;
  }
}

int UnpackText(std::string_view packed, std::string& out) {
  out.clear();
  try {
    return unpack(packed, out);
  } catch (...) {  // an unreadable stream is a -1 like any other damage
    out.clear();
    return -1;
  }
}

std::string ShortHash16(std::string_view text) { return mdlMD5_2010::MD5StringLower(text).substr(0, 16); }

}  // namespace mdlCipher
