// Decoder of raw Deflate64 streams.
//
// Speed comes from a 64-bit bit buffer refilled a word at a time and from decoding tables that give
// a symbol in one lookup (plus one more for the rare codes longer than the primary table). Every
// read is checked against the real input, so a cut stream fails instead of decoding padding.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "main/codecs/deflate64.h"
#include "main/codecs/deflate64_format.h"

namespace mdlArcInflate {
namespace {

using namespace deflate64_format;

static_assert(std::endian::native == std::endian::little, "the bit reader loads input words little-endian");

// First output buffer when the caller's expected size is not trusted beyond this: a lying size
// field must not make us grab gigabytes up front.
constexpr std::size_t kMaxFirstBuffer = std::size_t{16} << 20;
// Smallest step of the output's usable size: small enough that a lying size hint does not make us
// touch pages we may never write, large enough that growth checks stay rare.
constexpr std::size_t kMinGrowth = std::size_t{64} << 10;
// Room kept behind a match so that it can be copied in whole 8-byte words.
constexpr std::size_t kCopySlack = 16;  // short periods lay down 16 bytes first

// Primary table sizes: codes up to this many bits decode in one lookup. 10 bits covers nearly
// every literal/length code of real data while the table stays within the first-level cache.
constexpr int kLiteralTableBits = 10;
constexpr int kDistanceTableBits = 8;
constexpr int kCodeLengthTableBits = 7;

// One decoding table entry. `bits` is how many bits the code takes (for a subtable link: the
// primary bits); `flags` says what the entry is, its low nibble holding the extra-bit count (or the
// subtable's index width); `value` is the literal, the base length or distance, or the subtable start.
struct Entry {
  std::uint16_t value;
  std::uint8_t flags;
  std::uint8_t bits;
};
constexpr std::uint8_t kLiteral = 0x80;
constexpr std::uint8_t kEnd = 0x40;
constexpr std::uint8_t kSubtable = 0x20;
constexpr std::uint8_t kBad = 0x10;  // value 0: no code here; value 1: forbidden symbol (286, 287)
constexpr std::uint8_t kLowNibble = 0x0F;

constexpr Entry kNoCode = {0, kBad, 0};

[[noreturn]] void Fail(InflateFailure reason, const char* what) { throw InflateError(reason, what); }

// What each symbol of an alphabet decodes to, before its code length is known.
using SymbolEntries = std::vector<Entry>;

SymbolEntries LiteralLengthEntries() {
  SymbolEntries e(kLiteralLengthSymbols);
  for (int s = 0; s < 256; ++s) e[s] = {static_cast<std::uint16_t>(s), kLiteral, 0};
  e[kEndOfBlock] = {0, kEnd, 0};
  for (int i = 0; i < kLengthCodes; ++i) e[257 + i] = {kLengthBase[i], kLengthExtra[i], 0};
  e[286] = e[287] = {1, kBad, 0};
  return e;
}

SymbolEntries DistanceEntries() {
  SymbolEntries e(kDistanceCodes);
  for (int i = 0; i < kDistanceCodes; ++i) e[i] = {static_cast<std::uint16_t>(kDistanceBase[i]), kDistanceExtra[i], 0};
  return e;
}

SymbolEntries CodeLengthEntries() {
  SymbolEntries e(kCodeLengthSymbols);
  for (int i = 0; i < kCodeLengthSymbols; ++i) e[i] = {static_cast<std::uint16_t>(i), 0, 0};
  return e;
}

enum class Completeness { Complete, Incomplete, OverSubscribed };

// A decoding table built from code lengths: the primary part is indexed by the next `primaryBits`
// bits (first bit lowest); codes longer than that continue in subtables placed after it.
struct Table {
  std::vector<Entry> entries;
  int primaryBits = 1;

  Completeness Build(const std::uint8_t* lengths, int count, const SymbolEntries& symbols, int tableBits) {
    int perLength[kMaxCodeLength + 1] = {};
    int maxLen = 0;
    for (int s = 0; s < count; ++s) {
      ++perLength[lengths[s]];
      maxLen = std::max<int>(maxLen, lengths[s]);
    }
    // Kraft: free codes left at each length; negative means over-subscribed.
    long left = 1;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      left = 2 * left - perLength[len];
      if (left < 0) return Completeness::OverSubscribed;
    }
    primaryBits = std::clamp(maxLen, 1, tableBits);
    const int subBits = std::max(0, maxLen - primaryBits);
    const std::uint32_t primarySize = 1u << primaryBits;
    entries.assign(primarySize, kNoCode);

    std::uint32_t next[kMaxCodeLength + 2] = {};
    std::uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      code = (code + static_cast<std::uint32_t>(perLength[len - 1] * (len > 1))) << 1;
      next[len] = code;
    }
    for (int s = 0; s < count; ++s) {
      const int len = lengths[s];
      if (len == 0) continue;
      const std::uint32_t reversed = ReverseBits(next[len]++, len);
      Entry e = symbols[s];
      if (len <= primaryBits) {
        e.bits = static_cast<std::uint8_t>(len);
        for (std::uint32_t i = reversed; i < primarySize; i += 1u << len) entries[i] = e;
        continue;
      }
      const std::uint32_t prefix = reversed & (primarySize - 1);
      if (!(entries[prefix].flags & kSubtable)) {
        const std::size_t start = entries.size();
        entries.resize(start + (std::size_t{1} << subBits), kNoCode);
        entries[prefix] = {static_cast<std::uint16_t>(start), static_cast<std::uint8_t>(kSubtable | subBits),
                           static_cast<std::uint8_t>(primaryBits)};
      }
      const std::size_t start = entries[prefix].value;
      const int rest = len - primaryBits;
      e.bits = static_cast<std::uint8_t>(rest);
      for (std::uint32_t i = reversed >> primaryBits; i < (1u << subBits); i += 1u << rest) entries[start + i] = e;
    }
    return left == 0 ? Completeness::Complete : Completeness::Incomplete;
  }
};

// The bit reader: bits are taken from each byte starting with the least significant one. `count`
// is the number of real input bits held; bits above it are either future input or zero, so peeking
// is always safe and consuming checks that the bits were really there.
struct BitReader {
  const std::uint8_t* in;
  const std::uint8_t* end;
  std::uint64_t buffer = 0;
  unsigned count = 0;

  void Refill() {
    if (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      buffer |= word << count;
      in += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56 && in < end) {
      buffer |= std::uint64_t{*in++} << count;
      count += 8;
    }
  }
  void Consume(unsigned n) {
    if (n > count) Fail(InflateFailure::Truncated, "the stream ends before its final block is complete");
    buffer >>= n;
    count -= n;
  }
  std::uint32_t Bits(unsigned n) {
    const std::uint32_t v = static_cast<std::uint32_t>(buffer & ((std::uint64_t{1} << n) - 1));
    Consume(n);
    return v;
  }
  // Looks up one symbol; the caller has refilled enough bits for the longest code.
  Entry Decode(const Table& t) {
    Entry e = t.entries[buffer & ((1u << t.primaryBits) - 1)];
    if (e.flags & kSubtable) {
      Consume(e.bits);
      e = t.entries[e.value + (buffer & ((1u << (e.flags & kLowNibble)) - 1))];
    }
    if (e.flags & kBad) {
      if (e.value == 0) Fail(InflateFailure::InvalidCode, "bits that form no code");
      Consume(e.bits);
      Fail(InflateFailure::InvalidSymbol, "literal/length symbol 286 or 287");
    }
    Consume(e.bits);
    return e;
  }
  // Drops the bits up to the next byte boundary and hands the whole bytes still held back to the input.
  void AlignToByte() {
    Consume(count & 7);
    in -= count >> 3;
    buffer = 0;
    count = 0;
  }
};

class Inflater {
 public:
  Inflater(const std::vector<std::uint8_t>& input, bool deflate64, std::size_t maxOut, std::size_t firstBuffer)
      : deflate64_(deflate64), maxOut_(maxOut) {
    bits_.in = input.data();
    bits_.end = input.data() + input.size();
    Reserve(firstBuffer);
  }

  std::int32_t Run() {
    std::int32_t result = kInflateOk;
    for (;;) {
      bits_.Refill();
      const bool isFinal = bits_.Bits(1) != 0;
      switch (bits_.Bits(2)) {
        case 0:
          if (!StoredBlock()) result = kInflateStoredLenMismatch;
          break;
        case 1:
          UseFixedTables();
          Symbols(fixedLiteral_, fixedDistance_);
          break;
        case 2:
          DynamicHeader();
          Symbols(literal_, distance_);
          break;
        default:
          // An invalid block type is noted and skipped; the next header follows at once.
          result = kInflateBlockType3;
          break;
      }
      if (isFinal) break;
    }
    out_.resize(count_);
    if (out_.capacity() != count_) out_.shrink_to_fit();
    return result;
  }

  std::vector<std::uint8_t>& Output() { return out_; }

 private:
  void Reserve(std::size_t capacity) {
    try {
      out_.reserve(capacity);
    } catch (const std::bad_alloc&) {
      Fail(InflateFailure::OutOfMemory, "no memory for the decoded output");
    } catch (const std::length_error&) {
      Fail(InflateFailure::OutOfMemory, "no memory for the decoded output");
    }
  }

  // Makes out_ usable up to count_ + need, and up to count_ + need + slack when that stays within
  // the caller's limit. The capacity grows geometrically but never beyond maxOut_.
  void MakeRoom(std::size_t need, std::size_t slack) {
    const std::size_t target = count_ + need;
    if (need > maxOut_ || count_ > maxOut_ - need) Fail(InflateFailure::OutputTooLarge, "the output passes its limit");
    std::size_t capacity = out_.capacity();
    if (target > capacity) {
      const std::size_t grown = std::max({target + slack, capacity * 2, kMinGrowth});
      capacity = std::min(grown, maxOut_);
      Reserve(capacity);
    }
    const std::size_t size = out_.size();
    const std::size_t usable = std::min(capacity, std::max({target + slack, size * 2, kMinGrowth}));
    if (usable > size) out_.resize(usable);
  }

  // Returns false when NLEN is not the ones' complement of LEN; the bytes are copied either way.
  bool StoredBlock() {
    bits_.AlignToByte();
    if (bits_.end - bits_.in < 4) Fail(InflateFailure::Truncated, "the stream ends inside a stored block header");
    const std::size_t len = bits_.in[0] | (bits_.in[1] << 8);
    const std::size_t nlen = bits_.in[2] | (bits_.in[3] << 8);
    bits_.in += 4;
    if (static_cast<std::size_t>(bits_.end - bits_.in) < len)
      Fail(InflateFailure::Truncated, "the stream ends inside a stored block");
    if (count_ + len > out_.size()) MakeRoom(len, 0);
    if (len != 0) std::memcpy(out_.data() + count_, bits_.in, len);
    count_ += len;
    bits_.in += len;
    return len == (nlen ^ 0xFFFF);
  }

  void UseFixedTables() {
    if (!fixedLiteral_.entries.empty()) return;
    std::uint8_t lengths[kLiteralLengthSymbols];
    for (int s = 0; s < kLiteralLengthSymbols; ++s) lengths[s] = static_cast<std::uint8_t>(FixedLiteralLength(s));
    fixedLiteral_.Build(lengths, kLiteralLengthSymbols, literalSymbols_, kLiteralTableBits);
    std::uint8_t distances[kDistanceCodes];
    std::fill(std::begin(distances), std::end(distances), kFixedDistanceLength);
    fixedDistance_.Build(distances, kDistanceCodes, distanceSymbols_, kDistanceTableBits);
  }

  void DynamicHeader() {
    bits_.Refill();
    const int hlit = static_cast<int>(bits_.Bits(5)) + 257;
    const int hdist = static_cast<int>(bits_.Bits(5)) + 1;
    const int hclen = static_cast<int>(bits_.Bits(4)) + 4;
    std::uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
    for (int i = 0; i < hclen; ++i) {
      bits_.Refill();
      codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits_.Bits(3));
    }
    if (codeLength_.Build(codeLengthLengths, kCodeLengthSymbols, codeLengthSymbols_, kCodeLengthTableBits) !=
        Completeness::Complete)
      Fail(InflateFailure::BadHeader, "the code-length code is not complete");

    // HLIT may reach 288 and HDIST 32: both are taken as they come.
    std::uint8_t lengths[kLiteralLengthSymbols + kDistanceCodes] = {};
    const int total = hlit + hdist;
    int i = 0;
    while (i < total) {
      bits_.Refill();
      const int symbol = bits_.Decode(codeLength_).value;
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      int times;
      if (symbol == 16) {
        if (i == 0) Fail(InflateFailure::BadHeader, "a repeat before any code length");
        repeated = lengths[i - 1];
        times = 3 + static_cast<int>(bits_.Bits(2));
      } else if (symbol == 17) {
        times = 3 + static_cast<int>(bits_.Bits(3));
      } else {
        times = 11 + static_cast<int>(bits_.Bits(7));
      }
      if (times > total - i) Fail(InflateFailure::BadHeader, "code lengths repeat past the header's count");
      std::fill(lengths + i, lengths + i + times, repeated);
      i += times;
    }
    if (literal_.Build(lengths, hlit, literalSymbols_, kLiteralTableBits) != Completeness::Complete) {
      const bool loneCode = std::count(lengths, lengths + hlit, 0) == hlit - 1 &&
                            std::count(lengths, lengths + hlit, 1) == 1;
      Fail(InflateFailure::BadHeader, loneCode ? "the literal/length code is a single 1-bit code"
                                               : "the literal/length code is not complete");
    }
    // An incomplete distance code is allowed (one code, or none in a block of literals only); a
    // distance read that reaches no code then fails on its own.
    if (distance_.Build(lengths + hlit, hdist, distanceSymbols_, kDistanceTableBits) == Completeness::OverSubscribed)
      Fail(InflateFailure::BadHeader, "the distance code is over-subscribed");
  }

  // Decodes literal/length symbols up to the end of the block. The bit reader and the output
  // position live in locals here: writes through a byte pointer would otherwise force the compiler
  // to reload them after every byte.
  void Symbols(const Table& literals, const Table& distances) {
    BitReader bits = bits_;
    std::uint8_t* out = out_.data();
    std::size_t at = count_;
    std::size_t usable = out_.size();
    const auto syncOut = [&] {
      out = out_.data();
      usable = out_.size();
    };
    for (;;) {
      bits.Refill();
      Entry e = bits.Decode(literals);
      if (e.flags & kLiteral) {
        if (at == usable) {
          count_ = at;
          MakeRoom(1, 0);
          syncOut();
        }
        out[at++] = static_cast<std::uint8_t>(e.value);
        continue;
      }
      if (e.flags & kEnd) break;
      std::size_t length = e.value + bits.Bits(e.flags & kLowNibble);
      if (length == 258 && deflate64_) length = 3 + bits.Bits(16);
      bits.Refill();
      const Entry d = bits.Decode(distances);
      const std::size_t distance = d.value + bits.Bits(d.flags & kLowNibble);
      if (distance > at) Fail(InflateFailure::DistanceTooFar, "a distance beyond the decoded bytes");
      if (usable - at < length + kCopySlack) {
        count_ = at;
        MakeRoom(length, kCopySlack);
        syncOut();
      }
      CopyMatch(out, at, length, distance, usable - at >= length + kCopySlack);
      at += length;
    }
    count_ = at;
    bits_ = bits;
  }

  static void CopyMatch(std::uint8_t* out, std::size_t at, std::size_t length, std::size_t distance, bool wholeWords) {
    std::uint8_t* dst = out + at;
    const std::uint8_t* src = dst - distance;
    if (!wholeWords) {
      for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];
      return;
    }
    std::uint8_t* const stop = dst + length;
    if (distance >= 8) {
      // Each word read lies wholly before the word written, so overlapping copies repeat correctly.
      do {
        std::memcpy(dst, src, 8);
        dst += 8;
        src += 8;
      } while (dst < stop);
      return;
    }
    if (distance == 1) {
      std::memset(dst, *src, length);
      return;
    }
    // Short periods: lay down the first 16 bytes one at a time, then copy whole words from one
    // period-multiple of at least 8 behind, so every word read is already final.
    for (int i = 0; i < 16; ++i) dst[i] = src[i];
    const std::size_t behind = (8 + distance - 1) / distance * distance;
    for (std::uint8_t* p = dst + 16; p < stop; p += 8) std::memcpy(p, p - behind, 8);
  }

  const bool deflate64_;
  const std::size_t maxOut_;
  BitReader bits_{};
  std::vector<std::uint8_t> out_;
  std::size_t count_ = 0;
  const SymbolEntries literalSymbols_ = LiteralLengthEntries();
  const SymbolEntries distanceSymbols_ = DistanceEntries();
  const SymbolEntries codeLengthSymbols_ = CodeLengthEntries();
  Table codeLength_, literal_, distance_, fixedLiteral_, fixedDistance_;
};

}  // namespace

std::int32_t InflateBytes(std::vector<std::uint8_t>& data, std::int32_t outLen, bool deflate64, std::size_t maxOut) {
  if (outLen < 0) Fail(InflateFailure::BadExpectedSize, "a negative expected size");
  const std::size_t firstBuffer = std::min({static_cast<std::size_t>(outLen), maxOut, kMaxFirstBuffer});
  Inflater inflater(data, deflate64, maxOut, firstBuffer);
  const std::int32_t result = inflater.Run();
  data.swap(inflater.Output());
  return result;
}

}  // namespace mdlArcInflate
