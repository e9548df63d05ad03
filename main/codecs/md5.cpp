/*
 * Computes MD5 digests and writes them as hex. Data flows through Context: update compresses whole
 * 64-byte blocks and holds the remainder in block_, and finish sends the padding through update as
 * well before it reads the digest from the state. The one-shot digest functions wrap a single
 * Context, and the hex functions build on those. Between calls blockUsed_ stays below 64, which
 * both the filling of the block and the padding rely on.
 */
#include "main/codecs/md5.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace md5 {
namespace {

constexpr std::array<std::uint32_t, 4> kInitialState = {0x67452301u, 0xefcdab89u, 0x98badcfeu,
                                                        0x10325476u};

// s must lie in 1..31, because shifting a 32-bit value by 32 is undefined; the steps below use 4
// to 23.
inline std::uint32_t rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Building the word from single bytes gives the same value on every host byte order and asks no
// alignment of p.
inline std::uint32_t loadLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// The four round functions in the forms that need the fewest operations; each equals the
// RFC 1321 definition bit for bit.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// One step: the first register takes in the mix of the other three, message word k and constant t,
// is rotated by s, and then has b added. The calls rotate the register names instead of moving
// values between registers. The macro reads w from the scope it is used in.
#define MD5_STEP(f, a, b, c, d, k, t, s) \
  a += f(b, c, d) + w[k] + (t);          \
  a = rotl(a, s) + b;

// Runs the compression function over `blocks` consecutive 64-byte blocks.
void compress(std::array<std::uint32_t, 4>& state, const std::uint8_t* data, std::size_t blocks) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, data += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = loadLe32(data + 4 * i);
    // Kept because the state before the block is added to the result of its 64 steps.
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    // The first round takes the message words in order. The later rounds start at words 1, 5 and 0
    // and advance by 5, 3 and 7 modulo 16, so each round uses every word once.
    MD5_STEP(MD5_F, a, b, c, d, 0, 0xd76aa478, 7)
    MD5_STEP(MD5_F, d, a, b, c, 1, 0xe8c7b756, 12)
    MD5_STEP(MD5_F, c, d, a, b, 2, 0x242070db, 17)
    MD5_STEP(MD5_F, b, c, d, a, 3, 0xc1bdceee, 22)
    MD5_STEP(MD5_F, a, b, c, d, 4, 0xf57c0faf, 7)
    MD5_STEP(MD5_F, d, a, b, c, 5, 0x4787c62a, 12)
    MD5_STEP(MD5_F, c, d, a, b, 6, 0xa8304613, 17)
    MD5_STEP(MD5_F, b, c, d, a, 7, 0xfd469501, 22)
    MD5_STEP(MD5_F, a, b, c, d, 8, 0x698098d8, 7)
    MD5_STEP(MD5_F, d, a, b, c, 9, 0x8b44f7af, 12)
    MD5_STEP(MD5_F, c, d, a, b, 10, 0xffff5bb1, 17)
    MD5_STEP(MD5_F, b, c, d, a, 11, 0x895cd7be, 22)
    MD5_STEP(MD5_F, a, b, c, d, 12, 0x6b901122, 7)
    MD5_STEP(MD5_F, d, a, b, c, 13, 0xfd987193, 12)
    MD5_STEP(MD5_F, c, d, a, b, 14, 0xa679438e, 17)
    MD5_STEP(MD5_F, b, c, d, a, 15, 0x49b40821, 22)

    MD5_STEP(MD5_G, a, b, c, d, 1, 0xf61e2562, 5)
    MD5_STEP(MD5_G, d, a, b, c, 6, 0xc040b340, 9)
    MD5_STEP(MD5_G, c, d, a, b, 11, 0x265e5a51, 14)
    MD5_STEP(MD5_G, b, c, d, a, 0, 0xe9b6c7aa, 20)
    MD5_STEP(MD5_G, a, b, c, d, 5, 0xd62f105d, 5)
    MD5_STEP(MD5_G, d, a, b, c, 10, 0x02441453, 9)
    MD5_STEP(MD5_G, c, d, a, b, 15, 0xd8a1e681, 14)
    MD5_STEP(MD5_G, b, c, d, a, 4, 0xe7d3fbc8, 20)
    MD5_STEP(MD5_G, a, b, c, d, 9, 0x21e1cde6, 5)
    MD5_STEP(MD5_G, d, a, b, c, 14, 0xc33707d6, 9)
    MD5_STEP(MD5_G, c, d, a, b, 3, 0xf4d50d87, 14)
    MD5_STEP(MD5_G, b, c, d, a, 8, 0x455a14ed, 20)
    MD5_STEP(MD5_G, a, b, c, d, 13, 0xa9e3e905, 5)
    MD5_STEP(MD5_G, d, a, b, c, 2, 0xfcefa3f8, 9)
    MD5_STEP(MD5_G, c, d, a, b, 7, 0x676f02d9, 14)
    MD5_STEP(MD5_G, b, c, d, a, 12, 0x8d2a4c8a, 20)

    MD5_STEP(MD5_H, a, b, c, d, 5, 0xfffa3942, 4)
    MD5_STEP(MD5_H, d, a, b, c, 8, 0x8771f681, 11)
    MD5_STEP(MD5_H, c, d, a, b, 11, 0x6d9d6122, 16)
    MD5_STEP(MD5_H, b, c, d, a, 14, 0xfde5380c, 23)
    MD5_STEP(MD5_H, a, b, c, d, 1, 0xa4beea44, 4)
    MD5_STEP(MD5_H, d, a, b, c, 4, 0x4bdecfa9, 11)
    MD5_STEP(MD5_H, c, d, a, b, 7, 0xf6bb4b60, 16)
    MD5_STEP(MD5_H, b, c, d, a, 10, 0xbebfbc70, 23)
    MD5_STEP(MD5_H, a, b, c, d, 13, 0x289b7ec6, 4)
    MD5_STEP(MD5_H, d, a, b, c, 0, 0xeaa127fa, 11)
    MD5_STEP(MD5_H, c, d, a, b, 3, 0xd4ef3085, 16)
    MD5_STEP(MD5_H, b, c, d, a, 6, 0x04881d05, 23)
    MD5_STEP(MD5_H, a, b, c, d, 9, 0xd9d4d039, 4)
    MD5_STEP(MD5_H, d, a, b, c, 12, 0xe6db99e5, 11)
    MD5_STEP(MD5_H, c, d, a, b, 15, 0x1fa27cf8, 16)
    MD5_STEP(MD5_H, b, c, d, a, 2, 0xc4ac5665, 23)

    MD5_STEP(MD5_I, a, b, c, d, 0, 0xf4292244, 6)
    MD5_STEP(MD5_I, d, a, b, c, 7, 0x432aff97, 10)
    MD5_STEP(MD5_I, c, d, a, b, 14, 0xab9423a7, 15)
    MD5_STEP(MD5_I, b, c, d, a, 5, 0xfc93a039, 21)
    MD5_STEP(MD5_I, a, b, c, d, 12, 0x655b59c3, 6)
    MD5_STEP(MD5_I, d, a, b, c, 3, 0x8f0ccc92, 10)
    MD5_STEP(MD5_I, c, d, a, b, 10, 0xffeff47d, 15)
    MD5_STEP(MD5_I, b, c, d, a, 1, 0x85845dd1, 21)
    MD5_STEP(MD5_I, a, b, c, d, 8, 0x6fa87e4f, 6)
    MD5_STEP(MD5_I, d, a, b, c, 15, 0xfe2ce6e0, 10)
    MD5_STEP(MD5_I, c, d, a, b, 6, 0xa3014314, 15)
    MD5_STEP(MD5_I, b, c, d, a, 13, 0x4e0811a1, 21)
    MD5_STEP(MD5_I, a, b, c, d, 4, 0xf7537e82, 6)
    MD5_STEP(MD5_I, d, a, b, c, 11, 0xbd3af235, 10)
    MD5_STEP(MD5_I, c, d, a, b, 2, 0x2ad7d2bb, 15)
    MD5_STEP(MD5_I, b, c, d, a, 9, 0xeb86d391, 21)

    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state = {a, b, c, d};
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

}  // namespace

Context::Context() : state_(kInitialState) {}

// The digest depends on the sequence of bytes, not on how calls split it. A partly filled block is
// topped up first, whole blocks are then compressed straight from the caller's memory, and the
// rest is kept. With 10 bytes held and 150 given, 54 complete the block, 64 are compressed in
// place and 32 remain.
void Context::update(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  length_ += n;
  if (blockUsed_ > 0) {
    const std::size_t take = std::min(n, block_.size() - blockUsed_);
    std::memcpy(block_.data() + blockUsed_, p, take);
    blockUsed_ += take;
    p += take;
    n -= take;
    // The input is used up and the block is still not full, so there is nothing to compress yet.
    if (blockUsed_ < block_.size()) return;
    compress(state_, block_.data(), 1);
    blockUsed_ = 0;
  }
  if (n >= 64) {
    compress(state_, p, n / 64);
    p += n / 64 * 64;
    n %= 64;
  }
  // The block is empty at this point, so the remainder goes to its start.
  if (n > 0) std::memcpy(block_.data(), p, n);
  blockUsed_ = n;
}

Digest Context::finish() {
  // Taken before the padding passes through update, which adds to length_ too.
  const std::uint64_t bits = length_ * 8;  // modulo 2^64, as the standard counts
  // The padding is a 0x80 byte, then zeros. With 3 bytes held it is 53 long, and 3 + 53 + 8 fills
  // one block. With 56 held the bit count no longer fits, so 64 bytes are added and the count ends
  // a second block at 128.
  std::uint8_t tail[128] = {0x80};
  // Pad to 56 bytes past a block boundary, then the bit count low byte first.
  const std::size_t padLength = (blockUsed_ < 56 ? 56 : 120) - blockUsed_;
  for (int i = 0; i < 8; ++i) tail[padLength + i] = std::uint8_t(bits >> (8 * i));
  // The total now ends on a block boundary, so nothing stays in block_ and state_ is final.
  update({tail, padLength + 8});
  Digest out;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = std::uint8_t(state_[i] >> (8 * k));
  *this = Context();
  return out;
}

Digest digest(std::span<const std::uint8_t> bytes) {
  Context context;
  context.update(bytes);
  return context.finish();
}

Digest digest(std::string_view bytes) {
  return digest({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string toHex(const Digest& d, HexCase letters) {
  const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string hex(32, '0');
  for (std::size_t i = 0; i < d.size(); ++i) {
    // The high half of the byte comes first, so 0x0c is written as "0c".
    hex[2 * i] = digits[d[i] >> 4];
    hex[2 * i + 1] = digits[d[i] & 15];
  }
  return hex;
}

}  // namespace md5

std::vector<std::uint8_t> cMD5::HashString(std::span<const std::uint8_t> bytes) const {
  const std::string hex = md5::toHex(md5::digest(bytes), md5::HexCase::Lower);
  return {hex.begin(), hex.end()};
}

namespace mdlMD5_2010 {

std::string MD5StringLower(std::string_view text) {
  return md5::toHex(md5::digest(text), md5::HexCase::Lower);
}

// Goes through cMD5 and turns its bytes back into a string; the result equals that of
// MD5BytesLowerOwn.
std::string MD5BytesLower(std::span<const std::uint8_t> bytes) {
  const std::vector<std::uint8_t> form = cMD5().HashString(bytes);
  return {form.begin(), form.end()};
}

std::string MD5BytesLowerOwn(std::span<const std::uint8_t> bytes) {
  return md5::toHex(md5::digest(bytes), md5::HexCase::Lower);
}

}  // namespace mdlMD5_2010

namespace mdlMD5Halvern {

std::string MD5StringUpper(std::string_view text) {
  return MD5BytesUpper({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0);
}

std::string MD5BytesUpper(std::span<const std::uint8_t> bytes, std::size_t count) {
  // first(count) requires a count within the span, so a larger one is refused here.
  if (count > bytes.size()) throw std::out_of_range("MD5BytesUpper: count beyond the array");
  // As 0 means everything, an empty prefix of a non-empty array cannot be requested.
  if (count == 0) count = bytes.size();
  return md5::toHex(md5::digest(bytes.first(count)), md5::HexCase::Upper);
}

}  // namespace mdlMD5Halvern
