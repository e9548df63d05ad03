#pragma once
// Test helpers: hand-built raw Deflate64 streams, bit by bit, so that each test shows the exact
// blocks, codes and fields it feeds the decoder.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace deflate64_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Canonical Huffman codes (most significant bit first) for the given lengths.
inline std::vector<std::pair<std::uint32_t, int>> CanonicalCodes(const std::vector<int>& lengths) {
  int perLength[16] = {};
  for (int l : lengths) ++perLength[l];
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (int len = 1; len < 16; ++len) {
    code = (code + (len > 1 ? perLength[len - 1] : 0)) << 1;
    next[len] = code;
  }
  std::vector<std::pair<std::uint32_t, int>> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = {next[lengths[s]]++, lengths[s]};
  return codes;
}

class StreamBuilder {
 public:
  // A header field or extra bits: least significant bit first.
  StreamBuilder& Bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
    return *this;
  }
  // A Huffman code: most significant bit first.
  StreamBuilder& Code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
    return *this;
  }
  StreamBuilder& Header(bool final, int type) { return Bits(final ? 1 : 0, 1).Bits(static_cast<std::uint32_t>(type), 2); }

  StreamBuilder& FixedSymbol(int symbol) {
    if (symbol < 144) return Code(0x30 + symbol, 8);
    if (symbol < 256) return Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return Code(symbol - 256, 7);
    return Code(0xC0 + symbol - 280, 8);
  }
  StreamBuilder& FixedDistance(int code) { return Code(static_cast<std::uint32_t>(code), 5); }

  // A stored block; len and nlen are given so that tests can break them.
  StreamBuilder& Stored(bool final, const Bytes& payload, std::uint32_t len, std::uint32_t nlen) {
    Header(final, 0);
    while (bitCount_ % 8) Bit(0);
    Bits(len, 16).Bits(nlen, 16);
    for (std::uint8_t b : payload) Bits(b, 8);
    return *this;
  }
  StreamBuilder& Stored(bool final, const Bytes& payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    return Stored(final, payload, n, n ^ 0xFFFF);
  }

  // A dynamic block header whose code-length code gives 4-bit codes to 0..12 and 5-bit codes to
  // 13..18; `symbols` are the code-length symbols with their extra-bit values.
  StreamBuilder& DynamicHeader(bool final, int hlit, int hdist, const std::vector<std::pair<int, int>>& symbols,
                               std::vector<int> codeLengthLengths = DefaultCodeLengthLengths()) {
    static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    Header(final, 2).Bits(hlit - 257, 5).Bits(hdist - 1, 5).Bits(19 - 4, 4);
    for (int i = 0; i < 19; ++i) Bits(static_cast<std::uint32_t>(codeLengthLengths[kOrder[i]]), 3);
    const auto codes = CanonicalCodes(codeLengthLengths);
    for (auto [symbol, extra] : symbols) {
      Code(codes[symbol].first, codes[symbol].second);
      if (symbol == 16) Bits(extra, 2);
      if (symbol == 17) Bits(extra, 3);
      if (symbol == 18) Bits(extra, 7);
    }
    return *this;
  }
  static std::vector<int> DefaultCodeLengthLengths() {
    std::vector<int> l(19, 4);
    for (int s = 13; s < 19; ++s) l[s] = 5;
    return l;
  }
  // Plain code-length symbols for a list of lengths.
  static std::vector<std::pair<int, int>> Plain(const std::vector<int>& lengths) {
    std::vector<std::pair<int, int>> out;
    for (int l : lengths) out.push_back({l, 0});
    return out;
  }

  Bytes Done() {
    Bytes out = bytes_;
    if (bitCount_ % 8) out.push_back(partial_);
    return out;
  }

 private:
  void Bit(std::uint32_t b) {
    partial_ |= static_cast<std::uint8_t>(b << (bitCount_ % 8));
    if (++bitCount_ % 8 == 0) {
      bytes_.push_back(partial_);
      partial_ = 0;
    }
  }
  Bytes bytes_;
  std::uint8_t partial_ = 0;
  std::size_t bitCount_ = 0;
};

}  // namespace deflate64_test
