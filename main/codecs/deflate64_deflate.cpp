// Encoder of raw Deflate64 streams.
//
// Two passes over the input held in memory. The first finds matches through an index of exact
// 3-byte prefixes, writes a compact token buffer and counts symbol frequencies. Then the sizes of
// the stored, fixed-code and dynamic-code forms are estimated and the smallest is written: one
// final block for the coded forms, as many stored blocks as the 16-bit LEN field needs otherwise.
// The choices (search order, stop lengths, tie rules, code construction) fix the output bytes, so
// every writer of the same input gets the same stream.

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "main/codecs/deflate64.h"
#include "main/codecs/deflate64_encoder.h"
#include "main/codecs/deflate64_format.h"

namespace mdlArcDeflate {
namespace {

using namespace deflate64_format;

// Per level: stop length of the first search (good), below which a second search continues down
// the same list (lazy), below which a match triggers a look-ahead one byte on (nice, from level 4),
// and the number of positions kept per 3-byte prefix (chain).
struct LevelRow {
  std::uint32_t good, lazy, nice, chain;
};
constexpr LevelRow kLevels[10] = {{0, 0, 0, 0},     {4, 4, 8, 4},      {4, 5, 16, 8},      {4, 6, 32, 32},
                                  {4, 4, 16, 16},   {8, 16, 32, 32},   {8, 16, 128, 128},  {8, 32, 128, 256},
                                  {32, 128, 258, 1024}, {32, 258, 258, 4096}};
constexpr int kFirstLookAheadLevel = 4;

// The longest distance used is one short of what each format allows (32,768 and 65,536).
constexpr std::uint32_t kMaxDistancePlain = 32767;
constexpr std::uint32_t kMaxDistance64 = 65535;
constexpr std::uint32_t kMaxMatchPlain = 258;
constexpr std::uint32_t kMaxMatch64 = 65538;
constexpr std::uint32_t kMinMatch = 3;
// A 3-byte match this far back or farther costs about as much as three literals; it is dropped.
constexpr std::uint32_t kFarShortMatch = 4096;
constexpr std::uint32_t kStoredBlockMax = 65535;  // LEN is a 16-bit field
constexpr std::uint64_t kStoredBlockOverhead = 5;  // header byte, LEN, NLEN
// The dynamic estimate when there is no distance at all: a block without matches never takes the
// dynamic form.
constexpr std::uint64_t kNoDynamicForm = std::uint64_t{1} << 30;
// Inputs are indexed by 32-bit positions.
constexpr std::size_t kMaxInput = INT32_MAX;

// Token buffer: a literal run is its count (1..127) and the bytes; a match is 128, the distance
// (high byte first) and length - 3, or with the flag and length >= 258: 128, distance, 255 and
// length - 3 in two bytes (high first); 0 ends the buffer.
constexpr std::uint8_t kTokenEnd = 0;
constexpr std::uint8_t kTokenMatch = 128;
constexpr std::uint32_t kMaxRun = 127;
constexpr std::uint8_t kLongMatchMark = 255;

// The prefix index keeps positions in a ring of this size; no search reaches farther back.
constexpr std::uint32_t kRingSize = 65536;
constexpr int kMaxBucketBits = 16;
constexpr int kMinBucketBits = 8;

struct CodeMaps {
  std::uint8_t lengthIndex[kMaxMatchPlain + 1] = {};  // length 3..258 -> index 0..28
  std::uint8_t distanceLow[257] = {};                 // distance 1..256 -> code
  std::uint8_t distanceHigh[512] = {};                // (distance - 1) >> 7 for distance 257..65,536
};

constexpr CodeMaps MakeCodeMaps() {
  CodeMaps m;
  for (std::uint32_t len = kMinMatch; len <= kMaxMatchPlain; ++len) {
    int i = kLengthCodes - 1;
    while (kLengthBase[i] > len) --i;
    m.lengthIndex[len] = static_cast<std::uint8_t>(i);
  }
  for (std::uint32_t d = 1; d <= 65536; ++d) {
    int c = kDistanceCodes - 1;
    while (kDistanceBase[c] > d) --c;
    if (d <= 256)
      m.distanceLow[d] = static_cast<std::uint8_t>(c);
    else
      m.distanceHigh[(d - 1) >> 7] = static_cast<std::uint8_t>(c);
  }
  return m;
}
constexpr CodeMaps kMaps = MakeCodeMaps();

int DistanceCode(std::uint32_t distance) {
  return distance <= 256 ? kMaps.distanceLow[distance] : kMaps.distanceHigh[(distance - 1) >> 7];
}

std::uint32_t LengthExtraBits(int lengthSymbol) {
  const int i = lengthSymbol - 257;
  return i < kLengthCodes ? kLengthExtra[i] : 0;
}

std::uint64_t StoredCost(std::size_t n) {
  const std::uint64_t blocks = std::max<std::uint64_t>(1, (n + kStoredBlockMax - 1) / kStoredBlockMax);
  return n + kStoredBlockOverhead * blocks;
}

// Canonical codes for given lengths, as RFC 1951 assigns them.
void CodesFromLengths(std::span<CodeEntry> table, const std::vector<int>& perLength) {
  std::uint32_t next[kMaxCodeLength + 2] = {};
  std::uint32_t code = 0;
  for (std::size_t len = 1; len < perLength.size(); ++len) {
    code = (code + static_cast<std::uint32_t>(len > 1 ? perLength[len - 1] : 0)) << 1;
    next[len] = code;
  }
  for (CodeEntry& e : table)
    if (e.length != 0) e.code = next[e.length]++;
}

void FixedCodes(std::span<CodeEntry> literals, std::span<CodeEntry> distances) {
  std::vector<int> perLength(kMaxCodeLength + 1, 0);
  for (int s = 0; s < kLiteralLengthSymbols; ++s) {
    literals[s] = {0, static_cast<std::uint32_t>(FixedLiteralLength(s))};
    ++perLength[FixedLiteralLength(s)];
  }
  CodesFromLengths(literals, perLength);
  std::fill(perLength.begin(), perLength.end(), 0);
  for (CodeEntry& e : distances) e = {0, kFixedDistanceLength};
  perLength[kFixedDistanceLength] = kDistanceCodes;
  CodesFromLengths(distances, perLength);
}

// Bits written least significant first into whole bytes. A 64-bit accumulator spills 32 bits at a
// time; the stream is the same as one written a byte at a time.
class BitWriter {
 public:
  explicit BitWriter(std::size_t expectedBytes) { out_.resize(expectedBytes + 16); }

  void Put(std::uint32_t value, unsigned count) {
    accumulator_ |= std::uint64_t{value} << bits_;
    bits_ += count;
    if (bits_ < 32) return;
    if (out_.size() - at_ < 4) out_.resize(out_.size() * 2 + 16);
    const std::uint32_t word = static_cast<std::uint32_t>(accumulator_);
    std::memcpy(out_.data() + at_, &word, 4);
    at_ += 4;
    accumulator_ >>= 32;
    bits_ -= 32;
  }

  std::vector<std::uint8_t> Finish() {
    while (bits_ > 0) {
      if (at_ == out_.size()) out_.resize(out_.size() + 16);
      out_[at_++] = static_cast<std::uint8_t>(accumulator_);
      accumulator_ >>= 8;
      bits_ = bits_ > 8 ? bits_ - 8 : 0;
    }
    out_.resize(at_);
    return std::move(out_);
  }

 private:
  std::vector<std::uint8_t> out_;
  std::size_t at_ = 0;
  std::uint64_t accumulator_ = 0;
  unsigned bits_ = 0;
};

// The code-length alphabet's view of one table: runs of equal lengths become 16, 17 and 18.
template <typename Emit>
void CodeLengthRuns(std::span<const CodeEntry> table, int lastSymbol, Emit emit) {
  int prev = -1;
  int count = 0;
  int maxRun = 7, minRun = 4;
  if (table[0].length == 0) maxRun = 138, minRun = 3;
  for (int i = 0; i <= lastSymbol; ++i) {
    const int cur = static_cast<int>(table[i].length);
    const int next = i < lastSymbol ? static_cast<int>(table[i + 1].length) : -1;
    if (++count < maxRun && cur == next) continue;
    if (count < minRun) {
      for (int k = 0; k < count; ++k) emit(cur, 0, 0);
    } else if (cur != 0) {
      if (cur != prev) {
        emit(cur, 0, 0);
        --count;
      }
      emit(16, count - 3, 2);
    } else if (count <= 10) {
      emit(17, count - 3, 3);
    } else {
      emit(18, count - 11, 7);
    }
    count = 0;
    prev = cur;
    if (next == 0)
      maxRun = 138, minRun = 3;
    else if (cur == next)
      maxRun = 6, minRun = 3;
    else
      maxRun = 7, minRun = 4;
  }
}

int LastUsed(std::span<const CodeEntry> table) {
  int last = static_cast<int>(table.size()) - 1;
  while (last > 0 && table[last].length == 0) --last;
  return last;
}

class Encoder {
 public:
  Encoder(const std::vector<std::uint8_t>& input, int level, bool deflate64)
      : in_(input.data()), n_(input.size()), level_(level), row_(kLevels[level]), deflate64_(deflate64) {
    if (n_ > kMaxInput) throw std::length_error("input too large to compress");
    maxDistance_ = deflate64 ? kMaxDistance64 : kMaxDistancePlain;
    maxMatch_ = deflate64 ? kMaxMatch64 : kMaxMatchPlain;
    maxDistanceCode_ = deflate64 ? kDistanceCodes - 1 : kDistanceCodes - 3;
  }

  // Pass 1: tokens and frequencies.
  void FindTokens() {
    tokens_.reserve(std::min<std::size_t>(n_ + n_ / kMaxRun + 16, std::size_t{1} << 20));
    if (level_ >= 1 && n_ >= 1) MatchAll();
    CloseRun();
    tokens_.push_back(kTokenEnd);
    literalFreq_[kEndOfBlock] = 1;
  }

  const std::vector<std::uint8_t>& Tokens() const { return tokens_; }

  std::vector<std::uint8_t> Encode() {
    FindTokens();
    if (level_ == 0) return Stored();
    const std::uint64_t stored = StoredCost(n_);
    const std::uint64_t fixed = FixedCost();
    const std::uint64_t dynamic = DynamicCost();
    enum class Form { Stored, Fixed, Dynamic } form = Form::Stored;
    std::uint64_t best = stored;
    if (fixed < best) form = Form::Fixed, best = fixed;
    if (dynamic < best) form = Form::Dynamic, best = dynamic;
    if (form == Form::Stored) return Stored();
    const std::uint64_t longMatches = deflate64_ ? literalFreq_[285] : 0;  // their 16 bits are not estimated
    BitWriter w(best + 2 * longMatches + 8);
    w.Put(1, 1);
    if (form == Form::Fixed) {
      std::fill(std::begin(literal_), std::end(literal_), CodeEntry{});
      std::fill(std::begin(distance_), std::end(distance_), CodeEntry{});
      FixedCodes(literal_, distance_);
      w.Put(1, 2);
    } else {
      w.Put(2, 2);
      DynamicHeader(w);
    }
    WriteTokens(w);
    return w.Finish();
  }

 private:
  // ---- prefix index -------------------------------------------------------------------------
  // Every 3-byte prefix has its list of the newest `chain` positions where it starts. The lists
  // share hash buckets, chained through a ring of previous positions; a search skips entries of
  // other prefixes without counting them, so it sees exactly the prefix's own list, newest first.

  void InitIndex() {
    int bits = kMinBucketBits;
    while (bits < kMaxBucketBits && (std::size_t{1} << bits) < n_) ++bits;
    bucketShift_ = 32 - bits;
    head_.assign(std::size_t{1} << bits, -1);
    std::uint32_t ring = 1;
    while (ring < kRingSize && ring < n_) ring <<= 1;
    // The ring needs no clearing: a search reads a position's entry only after inserting that
    // position, and never reaches a ring's length back, where a newer position would reuse it.
    prev_ = std::make_unique_for_overwrite<std::int32_t[]>(ring);
    ringMask_ = ring - 1;
  }

  std::uint32_t KeyAt(std::size_t p) const { return in_[p] | (in_[p + 1] << 8) | (in_[p + 2] << 16); }
  std::uint32_t Bucket(std::uint32_t key) const { return (key * 0x9E3779B1u) >> bucketShift_; }

  void InsertPosition(std::size_t p) {
    const std::uint32_t b = Bucket(KeyAt(p));
    prev_[p & ringMask_] = head_[b];
    head_[b] = static_cast<std::int32_t>(p);
  }

  // Length of the common run of cand and pos, known to share 3 bytes, up to limit.
  std::uint32_t Extend(std::size_t cand, std::size_t pos, std::uint32_t limit) const {
    const std::uint8_t* a = in_ + cand;
    const std::uint8_t* b = in_ + pos;
    std::uint32_t i = kMinMatch;
    while (i + 8 <= limit) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return i + static_cast<std::uint32_t>(std::countr_zero(x ^ y) / 8);
      i += 8;
    }
    while (i < limit && a[i] == b[i]) ++i;
    return std::min(i, limit);
  }

  // Searches the list of the prefix at pos; the best length (2: none) and position land in
  // matchLength_ and matchPosition_. restart begins at the newest entry; otherwise the search goes
  // on after the last entry the previous search looked at.
  void FindMatch(std::size_t pos, std::uint32_t stopLength, bool restart) {
    const std::uint32_t key = KeyAt(pos);
    // The walk runs on locals: the index's entries are 32-bit like the members, so writing the
    // members inside the loop would make every step store and reload them.
    std::int32_t cursor = restart ? head_[Bucket(key)] : cursor_;
    std::uint32_t examined = restart ? 0 : examined_;
    std::uint32_t best = 2;
    std::size_t bestPosition = matchPosition_;
    // The byte at `last` never joins a match, and no match is longer than the mode allows.
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::size_t>(last_ - pos, maxMatch_));
    const std::int32_t* prev = prev_.get();
    const std::uint32_t chain = row_.chain, ringMask = ringMask_;
    while (examined < chain) {
      const std::int32_t cand = cursor;
      if (cand < 0 || pos - static_cast<std::size_t>(cand) > maxDistance_) break;
      cursor = prev[static_cast<std::uint32_t>(cand) & ringMask];
      if (KeyAt(static_cast<std::size_t>(cand)) != key) continue;
      ++examined;
      // A candidate that differs at the byte just past the best length cannot beat it; skip the
      // full comparison (best < limit here, so both bytes lie inside the input).
      if (best < limit && in_[static_cast<std::size_t>(cand) + best] != in_[pos + best]) continue;
      const std::uint32_t j = Extend(static_cast<std::size_t>(cand), pos, limit);
      if (j > best) {
        best = j;
        bestPosition = static_cast<std::size_t>(cand);
      }
      if (best >= stopLength) break;
    }
    cursor_ = cursor;
    examined_ = examined;
    matchLength_ = best;
    matchPosition_ = bestPosition;
  }

  // ---- pass 1 -------------------------------------------------------------------------------

  void MatchAll() {
    InitIndex();
    last_ = n_ - 1;
    std::size_t pos = 0;
    while (pos + 3 <= last_) {
      FindMatch(pos, row_.good, true);
      if (matchLength_ >= kMinMatch && matchLength_ < row_.lazy) {
        const std::uint32_t firstLength = matchLength_;
        const std::size_t firstPosition = matchPosition_;
        FindMatch(pos, row_.lazy, false);
        if (matchLength_ <= firstLength) matchLength_ = firstLength, matchPosition_ = firstPosition;
      }
      if (level_ >= kFirstLookAheadLevel && matchLength_ >= kMinMatch && matchLength_ < row_.nice) {
        const std::uint32_t hereLength = matchLength_;
        const std::size_t herePosition = matchPosition_;
        FindMatch(pos + 1, row_.nice, true);
        if (matchLength_ > hereLength) {
          EmitLiteral(pos);
          InsertPosition(pos);
          ++pos;
        } else {
          matchLength_ = hereLength, matchPosition_ = herePosition;
        }
      }
      if (matchLength_ == kMinMatch && pos - matchPosition_ > kFarShortMatch) matchLength_ = 2;
      if (matchLength_ < kMinMatch) {
        EmitLiteral(pos);
        InsertPosition(pos);
        ++pos;
        continue;
      }
      EmitMatch(static_cast<std::uint32_t>(pos - matchPosition_), matchLength_);
      // The covered positions join the index; none past last - 2 has a full prefix.
      const std::size_t end = pos + matchLength_;
      const std::size_t lastInsertable = last_ - 2;
      const std::size_t insertEnd = std::min(end, lastInsertable + 1);
      for (; pos < insertEnd; ++pos) InsertPosition(pos);
      pos = end;
    }
    while (pos <= last_) EmitLiteral(pos++);
  }

  void EmitLiteral(std::size_t pos) {
    if (runLength_ == kMaxRun) CloseRun();
    if (runStart_ == kNoRun) {
      runStart_ = tokens_.size();
      tokens_.push_back(0);
    }
    tokens_.push_back(in_[pos]);
    ++literalFreq_[in_[pos]];
    ++runLength_;
  }

  void CloseRun() {
    if (runStart_ == kNoRun) return;
    tokens_[runStart_] = static_cast<std::uint8_t>(runLength_);
    runStart_ = kNoRun;
    runLength_ = 0;
  }

  void EmitMatch(std::uint32_t distance, std::uint32_t length) {
    CloseRun();
    tokens_.push_back(kTokenMatch);
    tokens_.push_back(static_cast<std::uint8_t>(distance >> 8));
    tokens_.push_back(static_cast<std::uint8_t>(distance));
    const std::uint32_t stored = length - kMinMatch;
    if (deflate64_ && length >= kMaxMatchPlain) {
      tokens_.push_back(kLongMatchMark);
      tokens_.push_back(static_cast<std::uint8_t>(stored >> 8));
      tokens_.push_back(static_cast<std::uint8_t>(stored));
      length = kMaxMatchPlain;
    } else {
      tokens_.push_back(static_cast<std::uint8_t>(stored));
    }
    ++literalFreq_[257 + kMaps.lengthIndex[length]];
    ++distanceFreq_[DistanceCode(distance)];
  }

  // ---- block choice ---------------------------------------------------------------------------

  // Symbol 285 is costed with no extra bits in both estimates, also in the Deflate64 mode.
  std::uint64_t FixedCost() const {
    std::uint64_t s = 0;
    for (int sym = 0; sym < kLiteralLengthSymbols; ++sym)
      s += literalFreq_[sym] * (FixedLiteralLength(sym) + (sym > kEndOfBlock ? LengthExtraBits(sym) : 0));
    for (int d = 0; d < kDistanceCodes; ++d) s += distanceFreq_[d] * (kFixedDistanceLength + kDistanceExtra[d]);
    return (s + 3) / 8 + 1;
  }

  // Builds the dynamic codes and estimates the block's size without its 17 header bits.
  std::uint64_t DynamicCost() {
    if (BuildCodeLengths(literal_, literalFreq_, kLiteralLengthSymbols - 1, kMaxCodeLength)) return kNoDynamicForm;
    if (BuildCodeLengths(std::span(distance_, maxDistanceCode_ + 1), std::span(distanceFreq_, maxDistanceCode_ + 1),
                         maxDistanceCode_, kMaxCodeLength))
      return kNoDynamicForm;
    std::uint64_t s = 0;
    for (int sym = 0; sym < kLiteralLengthSymbols; ++sym)
      s += literalFreq_[sym] * (literal_[sym].length + (sym > kEndOfBlock ? LengthExtraBits(sym) : 0));
    for (int d = 0; d <= maxDistanceCode_; ++d) s += distanceFreq_[d] * (distance_[d].length + kDistanceExtra[d]);

    lastLiteral_ = LastUsed(literal_);
    lastDistance_ = LastUsed(std::span(distance_, maxDistanceCode_ + 1));
    std::uint64_t codeLengthFreq[kCodeLengthSymbols] = {};
    const auto count = [&](int symbol, int, int) { ++codeLengthFreq[symbol]; };
    CodeLengthRuns(literal_, lastLiteral_, count);
    CodeLengthRuns(distance_, lastDistance_, count);
    BuildCodeLengths(codeLength_, codeLengthFreq, kCodeLengthSymbols - 1, kMaxCodeLengthCodeLength);
    lastOrderPosition_ = kCodeLengthSymbols - 1;
    while (lastOrderPosition_ > 0 && codeLength_[kCodeLengthOrder[lastOrderPosition_]].length == 0) --lastOrderPosition_;

    s += 3 * static_cast<std::uint64_t>(lastOrderPosition_);
    for (int sym = 0; sym < kCodeLengthSymbols; ++sym) {
      static constexpr std::uint32_t kRepeatBits[3] = {2, 3, 7};
      s += codeLengthFreq[sym] * (codeLength_[sym].length + (sym >= 16 ? kRepeatBits[sym - 16] : 0));
    }
    return (s + 3) / 8 + 1;
  }

  // ---- pass 2 -------------------------------------------------------------------------------

  void DynamicHeader(BitWriter& w) {
    w.Put(static_cast<std::uint32_t>(lastLiteral_ + 1 - 257), 5);
    w.Put(static_cast<std::uint32_t>(lastDistance_), 5);
    w.Put(static_cast<std::uint32_t>(lastOrderPosition_ + 1 - 4), 4);
    for (int i = 0; i <= lastOrderPosition_; ++i) w.Put(codeLength_[kCodeLengthOrder[i]].length, 3);
    const auto send = [&](int symbol, int extra, int extraBits) {
      PutCode(w, codeLength_[symbol]);
      if (extraBits) w.Put(static_cast<std::uint32_t>(extra), static_cast<unsigned>(extraBits));
    };
    CodeLengthRuns(literal_, lastLiteral_, send);
    CodeLengthRuns(distance_, lastDistance_, send);
  }

  static void PutCode(BitWriter& w, const CodeEntry& e) {
    w.Put(ReverseBits(e.code, static_cast<int>(e.length)), e.length);
  }

  void WriteTokens(BitWriter& w) {
    std::uint32_t literalBits[kLiteralLengthSymbols];
    std::uint32_t distanceBits[kDistanceCodes];
    for (int s = 0; s < kLiteralLengthSymbols; ++s)
      literalBits[s] = ReverseBits(literal_[s].code, static_cast<int>(literal_[s].length));
    for (int d = 0; d < kDistanceCodes; ++d)
      distanceBits[d] = ReverseBits(distance_[d].code, static_cast<int>(distance_[d].length));
    const std::uint8_t* t = tokens_.data();
    for (;;) {
      const std::uint8_t head = *t++;
      if (head == kTokenEnd) break;
      if (head < kTokenMatch) {
        for (int k = 0; k < head; ++k, ++t) w.Put(literalBits[*t], literal_[*t].length);
        continue;
      }
      const std::uint32_t distance = (std::uint32_t{t[0]} << 8) | t[1];
      const std::uint32_t length = t[2] + kMinMatch;
      t += 3;
      const int index = kMaps.lengthIndex[length];
      const int symbol = 257 + index;
      w.Put(literalBits[symbol], literal_[symbol].length);
      if (kLengthExtra[index]) w.Put(length - kLengthBase[index], kLengthExtra[index]);
      if (deflate64_ && length == kMaxMatchPlain) {
        w.Put((std::uint32_t{t[0]} << 8) | t[1], 16);
        t += 2;
      }
      const int code = DistanceCode(distance);
      w.Put(distanceBits[code], distance_[code].length);
      if (kDistanceExtra[code]) w.Put(distance - kDistanceBase[code], kDistanceExtra[code]);
    }
    w.Put(literalBits[kEndOfBlock], literal_[kEndOfBlock].length);
  }

  // As many stored blocks as the 16-bit LEN needs, the last one final; an empty input gives one
  // empty final block.
  std::vector<std::uint8_t> Stored() const {
    std::vector<std::uint8_t> out;
    out.reserve(StoredCost(n_));
    std::size_t at = 0;
    do {
      const std::size_t len = std::min<std::size_t>(kStoredBlockMax, n_ - at);
      const bool isFinal = at + len == n_;
      out.push_back(isFinal ? 1 : 0);
      out.push_back(static_cast<std::uint8_t>(len));
      out.push_back(static_cast<std::uint8_t>(len >> 8));
      out.push_back(static_cast<std::uint8_t>(~len));
      out.push_back(static_cast<std::uint8_t>(~len >> 8));
      out.insert(out.end(), in_ + at, in_ + at + len);
      at += len;
    } while (at < n_);
    return out;
  }

  static constexpr std::size_t kNoRun = SIZE_MAX;
  static constexpr int kMaxCodeLengthCodeLength = 7;

  const std::uint8_t* in_;
  std::size_t n_;
  std::size_t last_ = 0;
  int level_;
  LevelRow row_;
  bool deflate64_;
  std::uint32_t maxDistance_, maxMatch_;
  int maxDistanceCode_;

  std::vector<std::int32_t> head_;
  std::unique_ptr<std::int32_t[]> prev_;
  int bucketShift_ = 32;
  std::uint32_t ringMask_ = 0;
  std::int32_t cursor_ = -1;
  std::uint32_t examined_ = 0;
  std::uint32_t matchLength_ = 2;
  std::size_t matchPosition_ = 0;

  std::vector<std::uint8_t> tokens_;
  std::size_t runStart_ = kNoRun;
  std::uint32_t runLength_ = 0;

  std::uint64_t literalFreq_[kLiteralLengthSymbols] = {};
  std::uint64_t distanceFreq_[kDistanceCodes] = {};
  CodeEntry literal_[kLiteralLengthSymbols] = {};
  CodeEntry distance_[kDistanceCodes] = {};
  CodeEntry codeLength_[kCodeLengthSymbols] = {};
  int lastLiteral_ = 0, lastDistance_ = 0, lastOrderPosition_ = 0;
};

void CheckLevel(int level) {
  if (level < 0 || level > 9) throw std::invalid_argument("compression level outside 0..9");
}

}  // namespace

bool BuildCodeLengths(std::span<CodeEntry> table, std::span<const std::uint64_t> frequencies, int lastSymbol,
                      int longestLength) {
  const int n = lastSymbol + 1;
  std::vector<std::uint64_t> weight(frequencies.begin(), frequencies.begin() + n);
  const int used = static_cast<int>(std::count_if(weight.begin(), weight.end(), [](std::uint64_t f) { return f != 0; }));
  if (used == 0) return true;
  if (used == 1) {
    // A lone symbol still needs a 1-bit code, and a decoder wants a complete code: give it a partner.
    const auto partner = std::find(weight.begin(), weight.end(), 0);
    if (partner != weight.end()) *partner = 1;
  }

  // Merge the two lightest groups until one is left; among equal weights the later slots go first.
  // A merged group lives on in the slot of the lighter of the two. The groups wait in a heap ordered
  // the same way (weight, then later slot first), so each merge is a logarithmic step, not a scan.
  struct Group {
    std::uint64_t weight;
    int slot;
  };
  const auto heavier = [](const Group& a, const Group& b) {
    return a.weight != b.weight ? a.weight > b.weight : a.slot < b.slot;
  };
  std::vector<Group> heap;
  heap.reserve(static_cast<std::size_t>(n));
  for (int s = 0; s < n; ++s)
    if (weight[s] != 0) heap.push_back({weight[s], s});
  std::make_heap(heap.begin(), heap.end(), heavier);
  const auto takeLightest = [&] {
    std::pop_heap(heap.begin(), heap.end(), heavier);
    const int slot = heap.back().slot;
    heap.pop_back();
    return slot;
  };
  std::vector<int> depth(n, 0), nextInGroup(n, -1);
  while (heap.size() >= 2) {
    const int i1 = takeLightest();
    const int i2 = takeLightest();
    weight[i1] += weight[i2];
    weight[i2] = 0;
    heap.push_back({weight[i1], i1});
    std::push_heap(heap.begin(), heap.end(), heavier);
    int s = i1;
    for (;; s = nextInGroup[s]) {
      ++depth[s];
      if (nextInGroup[s] < 0) break;
    }
    nextInGroup[s] = i2;
    for (s = i2; s >= 0; s = nextInGroup[s]) ++depth[s];
  }

  int deepest = 0;
  for (int s = 0; s < n; ++s) deepest = std::max(deepest, depth[s]);
  std::vector<int> perLength(std::max(deepest, longestLength) + 1, 0);
  for (int s = 0; s < n; ++s)
    if (depth[s] > 0) ++perLength[depth[s]];

  std::vector<int> lengths(depth);
  if (deepest > longestLength) {
    // Limit the depth (JPEG's Adjust_BITS): move pairs of the deepest codes up until none is too
    // long; the code stays complete.
    for (int h = deepest; h > longestLength; --h) {
      while (perLength[h] > 0) {
        int j = h - 2;
        while (j >= 1 && perLength[j] == 0) --j;
        perLength[h] -= 2;
        perLength[h - 1] += 1;
        perLength[j + 1] += 2;
        perLength[j] -= 1;
      }
    }
    // Hand the new lengths out again: shallowest symbols first, by symbol number within a depth.
    std::vector<int> order;
    for (int d = 1; d <= deepest; ++d)
      for (int s = 0; s < n; ++s)
        if (depth[s] == d) order.push_back(s);
    std::size_t k = 0;
    for (int len = 1; len <= longestLength; ++len)
      for (int c = 0; c < perLength[len]; ++c) lengths[order[k++]] = len;
  }
  perLength.resize(std::max(longestLength, kMaxCodeLength) + 2, 0);
  for (int s = 0; s < n; ++s)
    if (lengths[s] > 0) table[s].length = static_cast<std::uint32_t>(lengths[s]);
  std::uint32_t next[kMaxCodeLength + 2] = {};
  std::uint32_t code = 0;
  for (int len = 1; len <= longestLength; ++len) {
    code = (code + static_cast<std::uint32_t>(len > 1 ? perLength[len - 1] : 0)) << 1;
    next[len] = code;
  }
  for (int s = 0; s < n; ++s)
    if (lengths[s] > 0) table[s].code = next[lengths[s]]++;
  return false;
}

std::vector<Token> TokensOf(const std::vector<std::uint8_t>& input, int level, bool deflate64) {
  CheckLevel(level);
  Encoder encoder(input, level, deflate64);
  encoder.FindTokens();
  std::vector<Token> tokens;
  const std::uint8_t* t = encoder.Tokens().data();
  for (;;) {
    const std::uint8_t head = *t++;
    if (head == kTokenEnd) break;
    if (head < kTokenMatch) {
      for (int k = 0; k < head; ++k) tokens.push_back({0, 0, *t++});
      continue;
    }
    Token m;
    m.distance = (std::uint32_t{t[0]} << 8) | t[1];
    m.length = t[2] + kMinMatch;
    t += 3;
    if (deflate64 && m.length == kMaxMatchPlain) {
      m.length = ((std::uint32_t{t[0]} << 8) | t[1]) + kMinMatch;
      t += 2;
    }
    tokens.push_back(m);
  }
  return tokens;
}

void DeflateBytes(std::vector<std::uint8_t>& data, int level, bool deflate64) {
  CheckLevel(level);
  Encoder encoder(data, level, deflate64);
  std::vector<std::uint8_t> out = encoder.Encode();
  data.swap(out);
}

}  // namespace mdlArcDeflate
