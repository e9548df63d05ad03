#pragma once
// Constant tables of the raw Deflate64 stream, shared by the decoder and the encoder.

#include <cstdint>

namespace deflate64_format {

// Length symbols 257..285 (index 0..28): base length and extra bits. Index 28 (symbol 285) is the
// plain 258; with the deflate64 flag any decoded 258 is followed by a 16-bit length field instead.
inline constexpr int kLengthCodes = 29;
inline constexpr std::uint16_t kLengthBase[kLengthCodes] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                             15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::uint8_t kLengthExtra[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Distance codes 0..31; 30 and 31 exist only in Deflate64 and reach back 65,536 bytes.
inline constexpr int kDistanceCodes = 32;
inline constexpr std::uint32_t kDistanceBase[kDistanceCodes] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
inline constexpr std::uint8_t kDistanceExtra[kDistanceCodes] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                                7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// The order in which a dynamic header sends the lengths of the code-length code.
inline constexpr int kCodeLengthSymbols = 19;
inline constexpr std::uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

inline constexpr int kLiteralLengthSymbols = 288;  // 0..287; 286 and 287 are never valid in a stream
inline constexpr int kEndOfBlock = 256;
inline constexpr int kMaxCodeLength = 15;

// The fixed literal/length code of a type-1 block.
constexpr int FixedLiteralLength(int symbol) {
  if (symbol < 144) return 8;
  if (symbol < 256) return 9;
  if (symbol < 280) return 7;
  return 8;
}
inline constexpr int kFixedDistanceLength = 5;

// The low `count` bits of value in reverse order: Huffman codes are sent most significant bit first.
constexpr std::uint32_t ReverseBits(std::uint32_t value, int count) {
  std::uint32_t r = 0;
  for (int i = 0; i < count; ++i) {
    r = (r << 1) | (value & 1);
    value >>= 1;
  }
  return r;
}

}  // namespace deflate64_format
