#pragma once
// MD5 digests (RFC 1321) and the hexadecimal forms the program names and checks data by.
//
// Every entry point runs the same digest core; they differ only in what they take (a cp1251 text,
// used byte for byte, or a byte array), in letter case and in result form. Lengths are counted in
// 64 bits, so inputs of any size get their true digest. No entry point yields to the event loop:
// a digest always runs to its end before anything else happens.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace md5 {

using Digest = std::array<std::uint8_t, 16>;

// Incremental digest for callers that feed data in pieces (files, streams).
class Context {
 public:
  Context();
  void update(std::span<const std::uint8_t> bytes);
  Digest finish();  // the context starts afresh afterwards

 private:
  std::array<std::uint32_t, 4> state_;
  std::uint64_t length_ = 0;  // bytes seen so far
  std::array<std::uint8_t, 64> block_{};
  std::size_t blockUsed_ = 0;
};

Digest digest(std::span<const std::uint8_t> bytes);
Digest digest(std::string_view bytes);

enum class HexCase { Lower, Upper };
std::string toHex(const Digest& d, HexCase letters);

}  // namespace md5

// The digest as 32 ASCII bytes of lower-case hex.
class cMD5 {
 public:
  std::vector<std::uint8_t> HashString(std::span<const std::uint8_t> bytes) const;
};

namespace mdlMD5_2010 {
std::string MD5StringLower(std::string_view text);
std::string MD5BytesLower(std::span<const std::uint8_t> bytes);
std::string MD5BytesLowerOwn(std::span<const std::uint8_t> bytes);
}  // namespace mdlMD5_2010

namespace mdlMD5Halvern {
std::string MD5StringUpper(std::string_view text);
// Digest of the first `count` bytes; 0 stands for the whole array. A count beyond the array
// throws std::out_of_range.
std::string MD5BytesUpper(std::span<const std::uint8_t> bytes, std::size_t count);
}  // namespace mdlMD5Halvern
