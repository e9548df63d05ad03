/*
 * Checks the encoder from three sides: fixed byte vectors, the token list of the match search, and
 * the Huffman code lengths. Two slow and plain models, PlainTokens and PlainCodeLengths, serve as
 * references that the encoder must equal exactly on text, noise, runs and tied or extreme weights.
 * Whole streams are decoded again by the codec's own decoder and, without the deflate64 flag, also
 * by zlib, so a mistake shared by encoder and decoder still shows there. Inputs come from seeded
 * generators, and the tests share no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <map>
#include <random>

#include "main/codecs/deflate64.h"
#include "main/codecs/deflate64_encoder.h"
#include "main/codecs/deflate64_test_streams.h"

namespace {

using deflate64_test::B;
using deflate64_test::Bytes;
using mdlArcDeflate::BuildCodeLengths;
using mdlArcDeflate::CodeEntry;
using mdlArcDeflate::DeflateBytes;
using mdlArcDeflate::Token;
using mdlArcDeflate::TokensOf;

// DeflateBytes works in place; the copy taken by value keeps the caller's input for the later
// comparison.
Bytes Deflate(Bytes data, int level, bool deflate64) {
  DeflateBytes(data, level, deflate64);
  return data;
}

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes on every
// platform and chance matches always fall in the same places.
Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Card-like Windows-1251 text: words, phone numbers, keys and line ends.
Bytes CardText(std::size_t n, unsigned seed = 11) {
  static const char* words[] = {"\xd3\xeb\xe8\xf6\xe0 ", "\xd2\xe0\xeb\xfc\xe2\xe8\xed\xf1\xea ", "\xef\xf0. ",
                                "\xc4\xee\xec ", "\xee\xf4\xe8\xf1 ", "name=", "adrs=", "offc=", "\r\n", "(3452) ",
                                "\xcf\xed-\xcf\xf2 9:00-18:00 ", "|", "~"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    if (rng() % 6 == 0) {
      const std::string num = std::to_string(rng() % 1000000) + " ";
      out.insert(out.end(), num.begin(), num.end());
      continue;
    }
    // The 13 is the number of entries in words and must change with it, or new words are never
    // drawn or the index runs past the end.
    const std::string w = words[rng() % 13];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(n);
  return out;
}

Bytes ZlibInflateRaw(const Bytes& stream, std::size_t expected) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  // The spare byte exposes an overlong stream: a result of expected + 1 bytes fails the caller's
  // comparison. It also gives zlib a real output buffer when expected is 0.
  Bytes out(expected + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

Bytes Inflate(Bytes stream, bool deflate64, std::size_t expected) {
  EXPECT_EQ(mdlArcInflate::InflateBytes(stream, static_cast<std::int32_t>(expected), deflate64,
                                        mdlArcInflate::kArchiveMaxOut),
            0);
  return stream;
}

Token Lit(char c) { return {0, 0, static_cast<std::uint8_t>(c)}; }
// The literal stays 0 because Token's equality compares all three fields, even the one without
// meaning for a match.
Token Match(std::uint32_t distance, std::uint32_t length) { return {length, distance, 0}; }

// The token that begins at input position `at`, or none when a match covers it from earlier.
std::optional<Token> TokenAt(const std::vector<Token>& tokens, std::size_t at) {
  std::size_t pos = 0;
  for (const Token& t : tokens) {
    if (pos == at) return t;
    // A literal has length 0 but covers one input byte. Stepping past `at` means that a match
    // began earlier and covers it.
    pos += t.length ? t.length : 1;
    if (pos > at) return std::nullopt;
  }
  return std::nullopt;
}

TEST(DeflateBytes, ReferenceVectors) {
  struct Case {
    const char* name;
    Bytes input;
    int level;
    bool deflate64;
    Bytes expected;
  };
  std::vector<Case> cases = {
      {"empty, level 0", {}, 0, true, {0x01, 0x00, 0x00, 0xFF, 0xFF}},
      {"abc at level 5", B("abc"), 5, true, {0x4B, 0x4C, 0x4A, 0x06, 0x00}},
      {"1,000 a with the flag", Bytes(1000, 'a'), 5, true, {0x4B, 0x1C, 0x1D, 0x1F, 0x00, 0x89, 0x00}},
      {"1,000 a without the flag", Bytes(1000, 'a'), 5, false,
       {0x4B, 0x1C, 0x05, 0xA3, 0x60, 0x14, 0x0C, 0x77, 0x90, 0x08, 0x00}},
  };
  // Odd levels run without the flag and even ones with it, so these nine cases touch both modes.
  for (int level = 1; level <= 9; ++level) cases.push_back({"empty", {}, level, level % 2 == 0, {0x03, 0x00}});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " level " << c.level);
    EXPECT_EQ(Deflate(c.input, c.level, c.deflate64), c.expected);
  }
}

TEST(DeflateBytes, LevelOutsideTheTableIsRefusedBeforeDataIsTouched) {
  for (int level : {-1, 10}) {
    Bytes data = B("keep me");
    EXPECT_THROW(DeflateBytes(data, level, true), std::invalid_argument);
    EXPECT_EQ(data, B("keep me"));
  }
}

TEST(DeflateTokens, EqualBytesBecomeOneMatchOrMaximalMatches) {
  // The first byte has nothing to refer to and the last never joins a match, which leaves 998 of
  // 1000 bytes: one match with the flag, 3 * 258 + 224 without it.
  EXPECT_EQ(TokensOf(Bytes(1000, 'a'), 5, true), (std::vector<Token>{Lit('a'), Match(1, 998), Lit('a')}));
  EXPECT_EQ(TokensOf(Bytes(1000, 'a'), 5, false),
            (std::vector<Token>{Lit('a'), Match(1, 258), Match(1, 258), Match(1, 258), Match(1, 224), Lit('a')}));
  EXPECT_EQ(TokensOf(Bytes(1000, 'a'), 0, true), std::vector<Token>{});
  EXPECT_EQ(TokensOf(B("abcabc"), 5, true).size(), 6u) << "the last byte never joins a match";
}

TEST(DeflateTokens, ShortMatchesFartherThan4096AreDropped) {
  for (std::uint32_t distance : {4096u, 4097u}) {
    Bytes data = Random(distance + 20, 5);
    // "xyz" at 0, again at `distance`, followed by bytes that differ from those after the first.
    data[0] = 'x', data[1] = 'y', data[2] = 'z', data[3] = 1;
    // The fourth bytes, 1 and 2, differ, which holds the match to exactly 3 bytes. At 4096 it is
    // kept; at 4097 a literal is sent instead.
    data[distance] = 'x', data[distance + 1] = 'y', data[distance + 2] = 'z', data[distance + 3] = 2;
    const auto t = TokenAt(TokensOf(data, 5, false), distance);
    ASSERT_TRUE(t);
    if (distance == 4096)
      EXPECT_EQ(*t, Match(4096, 3));
    else
      EXPECT_EQ(*t, Lit('x'));
  }
  // A longer match is used at any distance.
  Bytes data = Random(30000, 6);
  std::copy(data.begin(), data.begin() + 8, data.begin() + 20000);
  EXPECT_EQ(TokenAt(TokensOf(data, 5, false), 20000), Match(20000, 8));
}

TEST(DeflateTokens, LongestDistanceDependsOnTheMode) {
  struct Case {
    std::uint32_t distance;
    bool deflate64;
    bool found;
  };
  const Case cases[] = {{32767, false, true}, {32768, false, false}, {32768, true, true},
                        {65535, true, true},  {65536, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << (c.deflate64 ? " flag" : " plain"));
    // The 40 extra bytes leave 24 after the copied 16, so the end of the input cannot cut the
    // match short.
    Bytes data = Random(c.distance + 40, 9);
    std::copy(data.begin(), data.begin() + 16, data.begin() + c.distance);
    const auto t = TokenAt(TokensOf(data, 9, c.deflate64), c.distance);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->length != 0, c.found);
    if (c.found) {
      EXPECT_EQ(*t, Match(c.distance, 16));
    }
  }
}

TEST(DeflateTokens, LookAheadOnlyFromLevel4) {
  // At "abcdefgh" the prefix "abc" matches 3 bytes, but one byte on "bcdefgh" matches 7.
  const Bytes data = B("abcQ--bcdefghR--abcdefgh++");
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE(level);
    const auto tokens = TokensOf(data, level, true);
    // The prefix "abc" at 0 is 16 back from position 16. "bcdefgh" at 6 is 11 back from position
    // 17 and gives 7 bytes, so the higher levels send 'a' alone to gain the longer match.
    if (level < 4) {
      EXPECT_EQ(TokenAt(tokens, 16), Match(16, 3));
    } else {
      EXPECT_EQ(TokenAt(tokens, 16), Lit('a'));
      EXPECT_EQ(TokenAt(tokens, 17), Match(11, 7));
    }
  }
}

// The prefix index written out as plainly as possible: per 3-byte prefix a list of its newest
// `chain` positions and a cursor. The encoder's bucketed index must find exactly the same tokens.
std::vector<Token> PlainTokens(const Bytes& in, int level, bool deflate64) {
  struct Row {
    // The first search stops at length good; below lazy it goes on through older candidates; below
    // nice the next position is tried as well; chain caps the positions kept per prefix.
    std::uint32_t good, lazy, nice, chain;
  };
  const Row rows[10] = {{0, 0, 0, 0},   {4, 4, 8, 4},     {4, 5, 16, 8},     {4, 6, 32, 32},       {4, 4, 16, 16},
                        {8, 16, 32, 32}, {8, 16, 128, 128}, {8, 32, 128, 256}, {32, 128, 258, 1024}, {32, 258, 258, 4096}};
  const Row row = rows[level];
  const std::size_t maxDistance = deflate64 ? 65535 : 32767, maxMatch = deflate64 ? 65538 : 258;
  std::vector<Token> out;
  if (level == 0 || in.empty()) return out;
  const std::size_t last = in.size() - 1;
  std::map<std::uint32_t, std::deque<std::size_t>> lists;  // newest first
  std::size_t cursor = 0;
  std::size_t len = 2, at = 0;
  // Packs three bytes into a unique 24-bit key, the first one lowest: "abc" gives 0x636261. The
  // caller must keep p + 2 inside the input.
  const auto key = [&](std::size_t p) { return in[p] | (in[p + 1] << 8) | (in[p + 2] << 16); };
  const auto find = [&](std::size_t pos, std::size_t stop, bool restart) {
    len = 2;
    auto it = lists.find(key(pos));
    if (it == lists.end()) return;
    const auto& list = it->second;
    // Without restart the scan resumes after the last candidate examined, so a second call does
    // not repeat the first one's work.
    if (restart) cursor = 0;
    for (std::size_t c = list.size(); c > 0; --c) {
      if (cursor >= list.size()) return;
      const std::size_t cand = list[cursor];
      // The list runs from newest to oldest, so distances only grow and the first one out of range
      // ends the search.
      if (pos - cand > maxDistance) return;
      // Equal keys already prove three equal bytes. Starting at 2 lets the end test cover the
      // third: if pos + 2 is the last byte, j stays 2 and there is no match.
      std::size_t j = 2;
      while (in[cand + j] == in[pos + j] && pos + j != last && j != maxMatch) ++j;
      ++cursor;
      // Only a strictly longer match replaces the current one, so among equal lengths the nearest
      // wins.
      if (j > len) len = j, at = cand;
      if (len >= stop) return;
    }
  };
  const auto insert = [&](std::size_t p) {
    auto& list = lists[key(p)];
    list.push_front(p);
    if (list.size() > row.chain) list.pop_back();
  };
  std::size_t pos = 0;
  // The look-ahead builds a key at pos + 1, which reads up to pos + 3, so that byte must exist.
  while (pos + 3 <= last) {
    find(pos, row.good, true);
    // At level 5 a match of 10 ends the first search, whose stop is 8, but is below 16, so older
    // candidates are tried too. find resets len, hence the saved copy.
    if (len >= 3 && len < row.lazy) {
      const std::size_t l = len, a = at;
      find(pos, row.lazy, false);
      if (len <= l) len = l, at = a;
    }
    if (level >= 4 && len >= 3 && len < row.nice) {
      const std::size_t l = len, a = at;
      // pos is not in the index yet, so the search at pos + 1 cannot match against pos itself.
      // Inserting first would change the tokens.
      find(pos + 1, row.nice, true);
      if (len > l) {
        // Control runs on to the match code below with pos advanced and len and at describing the
        // match there, so it is sent without another search. It has at least 4 bytes, so the
        // distance rule for 3 never drops it.
        out.push_back({0, 0, in[pos]});
        insert(pos++);
      } else {
        len = l, at = a;
      }
    }
    if (len == 3 && pos - at > 4096) len = 2;
    if (len < 3) {
      out.push_back({0, 0, in[pos]});
      insert(pos++);
      continue;
    }
    out.push_back({static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(pos - at), 0});
    const std::size_t end = pos + len;
    for (; pos < end; ++pos) {
      insert(pos);
      // A key reads two bytes ahead, so last - 2 is the final position that can be indexed, even
      // when the match goes further.
      if (pos == last - 2) break;
    }
    pos = end;
  }
  while (pos <= last) out.push_back({0, 0, in[pos++]});
  return out;
}

TEST(DeflateTokens, BucketedIndexFindsWhatPlainPrefixListsFind) {
  Bytes mixed = CardText(150000, 3);
  const Bytes noise = Random(30000, 4);
  std::copy(noise.begin(), noise.end(), mixed.begin() + 60000);
  Bytes runs;
  // Runs of 1 to 37 equal bytes add up to 75,934, more than the longest distance. Two letters form
  // at most 8 prefixes, so lists grow long and the chain limit takes effect.
  for (int i = 0; i < 4000; ++i) runs.insert(runs.end(), 1 + i % 37, static_cast<std::uint8_t>("ab"[i % 2]));
  const Bytes inputs[] = {mixed, runs, Random(5000, 8)};
  for (const Bytes& in : inputs) {
    for (int level = 1; level <= 9; ++level) {
      for (bool deflate64 : {false, true}) {
        SCOPED_TRACE(testing::Message() << in.size() << " level " << level << " flag " << deflate64);
        EXPECT_EQ(TokensOf(in, level, deflate64), PlainTokens(in, level, deflate64));
      }
    }
  }
}

TEST(BuildCodeLengths, FibonacciFrequenciesAreLimitedTo15BitsAndStayComplete) {
  std::vector<std::uint64_t> freq(30);
  freq[0] = freq[1] = 1;
  // With these weights each merge joins the group so far with one new symbol, so 30 symbols would
  // reach depth 29 without the limit.
  for (int i = 2; i < 30; ++i) freq[i] = freq[i - 1] + freq[i - 2];
  std::vector<CodeEntry> table(30);
  EXPECT_FALSE(BuildCodeLengths(table, freq, 29, 15));
  double kraft = 0;
  for (int s = 0; s < 30; ++s) {
    EXPECT_GE(table[s].length, 1u);
    EXPECT_LE(table[s].length, 15u);
    // The terms are powers of two, so the sum is exact; 1.0 means that no bit pattern is left
    // unused.
    kraft += std::ldexp(1.0, -static_cast<int>(table[s].length));
  }
  EXPECT_DOUBLE_EQ(kraft, 1.0);
  // More frequent symbols never get longer codes.
  for (int s = 1; s < 30; ++s) EXPECT_LE(table[s].length, table[s - 1].length);
  // Canonical: codes of equal length count up with the symbol number and no code prefixes another.
  for (int a = 0; a < 30; ++a)
    for (int b = 0; b < 30; ++b) {
      if (a == b || table[a].length > table[b].length) continue;
      // The shift leaves the leading bits of the longer code: lengths 3 and 15 shift by 12. For
      // equal lengths it is 0, and the codes themselves must differ.
      EXPECT_NE(table[b].code >> (table[b].length - table[a].length), table[a].code) << a << " " << b;
    }
}

// Code lengths built as plainly as possible: every merge scans all slots for the two lightest
// groups (ties: the later slot first), then JPEG's depth limit. The encoder's faster builder must
// hand out exactly these lengths, or the streams change.
std::vector<std::uint32_t> PlainCodeLengths(std::vector<std::uint64_t> weight, int longest) {
  const int n = static_cast<int>(weight.size());
  // A single used symbol would never be merged and would keep depth 0, so the first unused one
  // becomes its partner. If all weights are 0, the count is n and nothing changes.
  if (std::count(weight.begin(), weight.end(), 0u) == n - 1) *std::find(weight.begin(), weight.end(), 0u) = 1;
  std::vector<int> depth(n, 0), group(n);
  for (int s = 0; s < n; ++s) group[s] = s;
  for (;;) {
    int i1 = -1, i2 = -1;
    for (int s = 0; s < n; ++s) {
      if (weight[s] == 0) continue;
      // Weights 1, 1, 1 give i1 = 2 and i2 = 1. Their sum 2 lands in slot 2, is then merged with
      // slot 0, and the depths end as 1, 2, 2.
      if (i1 < 0 || weight[s] <= weight[i1]) i2 = i1, i1 = s;
      else if (i2 < 0 || weight[s] <= weight[i2]) i2 = s;
    }
    if (i2 < 0) break;
    weight[i1] += weight[i2];
    weight[i2] = 0;
    for (int s = 0; s < n; ++s)
      if (group[s] == i1 || group[s] == i2) ++depth[s], group[s] = i1;
  }
  const int deepest = *std::max_element(depth.begin(), depth.end());
  std::vector<int> perLength(std::max(deepest, longest) + 1, 0);
  for (int d : depth)
    if (d > 0) ++perLength[d];
  std::vector<std::uint32_t> lengths(depth.begin(), depth.end());
  if (deepest <= longest) return lengths;
  for (int h = deepest; h > longest; --h)
    while (perLength[h] > 0) {
      int j = h - 2;
      while (j >= 1 && perLength[j] == 0) --j;
      // One code of depth h moves up to h - 1; the other pairs at j + 1 with a code taken from j,
      // so the number of codes and the Kraft sum stay the same. With a limit of 3, the counts 1,
      // 1, 1, 2 for lengths 1 to 4 become 1, 0, 4, 0.
      perLength[h] -= 2, perLength[h - 1] += 1, perLength[j + 1] += 2, perLength[j] -= 1;
    }
  // Only the counts were adjusted, so lengths are dealt out again by original depth, then symbol
  // number: depths 1, 2, 3, 4, 4 become 1, 3, 3, 3, 3.
  std::vector<int> order;
  for (int d = 1; d <= deepest; ++d)
    for (int s = 0; s < n; ++s)
      if (depth[s] == d) order.push_back(s);
  std::size_t k = 0;
  for (int len = 1; len <= longest; ++len)
    for (int c = 0; c < perLength[len]; ++c) lengths[order[k++]] = static_cast<std::uint32_t>(len);
  return lengths;
}

TEST(BuildCodeLengths, GivesThePlainMergeOrdersLengthsIncludingTiesAndDepthLimits) {
  std::mt19937 rng(17);
  struct Case {
    int symbols, longest;
    std::uint64_t spread;  // weights 0..spread: small spreads make many ties
    bool fibonacci;        // weights that force the depth limit
  };
  const Case cases[] = {{286, 15, 3, false}, {286, 15, 1000, false}, {30, 15, 2, false},
                        {19, 7, 5, false},   {19, 7, 0, true},       {40, 15, 0, true}};
  for (const Case& c : cases) {
    for (int round = 0; round < 50; ++round) {
      std::vector<std::uint64_t> freq(c.symbols);
      for (int s = 0; s < c.symbols; ++s)
        freq[s] = c.fibonacci ? (s < 2 ? 1 : freq[s - 1] + freq[s - 2]) : rng() % (c.spread + 1);
      if (c.fibonacci) std::shuffle(freq.begin(), freq.end(), rng);
      // With no used symbol BuildCodeLengths returns true, which the ASSERT_FALSE below would
      // report.
      if (std::count(freq.begin(), freq.end(), 0u) == c.symbols) continue;
      // Entries without a code are not written, so each round needs a fresh table whose lengths
      // start at 0, as in the model.
      std::vector<CodeEntry> table(c.symbols);
      ASSERT_FALSE(BuildCodeLengths(table, freq, c.symbols - 1, c.longest));
      std::vector<std::uint32_t> got;
      for (const CodeEntry& e : table) got.push_back(e.length);
      ASSERT_EQ(got, PlainCodeLengths(freq, c.longest)) << c.symbols << " symbols, spread " << c.spread;
    }
  }
}

TEST(BuildCodeLengths, LoneAndMissingSymbols) {
  std::vector<CodeEntry> table(19);
  std::vector<std::uint64_t> none(19, 0);
  EXPECT_TRUE(BuildCodeLengths(table, none, 18, 7));
  std::vector<std::uint64_t> one(19, 0);
  one[5] = 42;
  EXPECT_FALSE(BuildCodeLengths(table, one, 18, 7));
  EXPECT_EQ(table[0].length, 1u) << "the lowest unused symbol is the partner";
  EXPECT_EQ(table[5].length, 1u);
  EXPECT_NE(table[0].code, table[5].code);
}

TEST(DeflateBytes, RoundTripsAtEveryLevelInBothModes) {
  const Bytes inputs[] = {{}, B("x"), B("xy"), B("xyz"), Bytes(1000, 'a'), CardText(200000), Random(70000, 1),
                          Random(200000, 2)};
  for (const Bytes& input : inputs) {
    for (int level = 0; level <= 9; ++level) {
      for (bool deflate64 : {false, true}) {
        SCOPED_TRACE(testing::Message() << input.size() << " bytes, level " << level << " flag " << deflate64);
        const Bytes stream = Deflate(input, level, deflate64);
        EXPECT_EQ(Inflate(stream, deflate64, input.size()), input);
        if (!deflate64) {
          EXPECT_EQ(ZlibInflateRaw(stream, input.size()), input);
        }
        // The size test comes first so that empty and one-byte inputs never reach input[1]. The
        // bound allows 5 header bytes per stored block: 200000 bytes may become 200020.
        if (level > 0 && input.size() > 1000 && input[0] != input[1]) {
          EXPECT_LE(stream.size(), input.size() + 5 * (input.size() / 65535 + 1)) << "never worse than storing";
        }
      }
    }
  }
}

TEST(DeflateBytes, IncompressibleInputBecomesStoredBlocksOf65535) {
  const Bytes input = Random(70000, 1);
  for (int level : {0, 5}) {
    SCOPED_TRACE(level);
    const Bytes s = Deflate(input, level, true);
    ASSERT_EQ(s.size(), 70000u + 10);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 5), (Bytes{0x00, 0xFF, 0xFF, 0x00, 0x00}));
    const std::size_t second = 5 + 65535;
    // 4465 is 0x1171, so the second header carries 71 11 and then the inverted 8E EE, low byte
    // first. rest must stay a compile-time constant, or the braces below reject the narrowing to
    // bytes.
    const std::uint32_t rest = 70000 - 65535;
    EXPECT_EQ(Bytes(s.begin() + second, s.begin() + second + 5),
              (Bytes{0x01, rest & 0xFF, rest >> 8, ~rest & 0xFF, (~rest >> 8) & 0xFF}));
  }
}

TEST(DeflateBytes, CompressesCardTextWell) {
  const Bytes text = CardText(200000);
  const Bytes fast = Deflate(text, 1, true), normal = Deflate(text, 5, true), best = Deflate(text, 9, true);
  EXPECT_LT(normal.size(), text.size() / 3);
  // Equal sizes are accepted, since a deeper search may find nothing better.
  EXPECT_LE(best.size(), normal.size());
  EXPECT_LE(normal.size(), fast.size());
}

}  // namespace
