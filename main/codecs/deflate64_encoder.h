#pragma once
// Inner steps of the Deflate64 encoder, open to the codec's own tests: the match-finding pass as a
// token list, and the Huffman code builder. Callers outside the codec use DeflateBytes only.

#include <cstdint>
#include <span>
#include <vector>

namespace mdlArcDeflate {

// One token of the first pass: a literal byte (length 0) or a match of `length` bytes starting
// `distance` bytes back.
struct Token {
  std::uint32_t length = 0;
  std::uint32_t distance = 0;
  std::uint8_t literal = 0;
  bool operator==(const Token&) const = default;
};

// The tokens that DeflateBytes would code for this input, level (0..9) and mode.
std::vector<Token> TokensOf(const std::vector<std::uint8_t>& input, int level, bool deflate64);

// A Huffman code entry: the code as assigned (most significant bit first) and its length.
struct CodeEntry {
  std::uint32_t code = 0;
  std::uint32_t length = 0;
};

// Builds length-limited Huffman codes for symbols 0..lastSymbol from their frequencies into table
// (entries of symbols that get no code are left as they are). A lone used symbol gets a partner so
// that both have 1-bit codes. Returns true, leaving table alone, when no symbol has a frequency.
bool BuildCodeLengths(std::span<CodeEntry> table, std::span<const std::uint64_t> frequencies, int lastSymbol,
                      int longestLength);

}  // namespace mdlArcDeflate
