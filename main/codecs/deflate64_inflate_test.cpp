/*
 * Runs the decoder on hand-written hex streams, on streams built bit by bit and on real zlib
 * output, then compares the decoded bytes, the result code or the failure reason. The tests decode
 * through the Inflate helper, which works on a copy of the stream so that it can also check that a
 * failed call leaves its input untouched. Two kinds of trouble are kept apart: soft faults, where
 * decoding goes on and the result is -1 or -2, and hard failures, which arrive as an InflateError
 * with a reason. Most cases pin an exact boundary, so their numbers follow from the format's base
 * values and the decoder's limits.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <optional>
#include <random>

#include "main/codecs/deflate64.h"
#include "main/codecs/deflate64_test_streams.h"

namespace {

using deflate64_test::B;
using deflate64_test::Bytes;
using deflate64_test::StreamBuilder;
using mdlArcInflate::InflateBytes;
using mdlArcInflate::InflateError;
using mdlArcInflate::InflateFailure;

constexpr std::size_t kLimit = mdlArcInflate::kArchiveMaxOut;

// Steps three characters at a time: two hex digits and one separator, whose value is not checked.
// The loop needs just the two digits, so "03 00" and "03 00 " both give two bytes.
Bytes Hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

Bytes Repeat(char c, std::size_t n) { return Bytes(n, static_cast<std::uint8_t>(c)); }

// The outcome of a call that did not throw: result is 0, -1 after a skipped block of type 3, or -2
// after a stored block with a wrong NLEN.
struct Decoded {
  Bytes data;
  std::int32_t result = 0;
};

// Decodes, or returns the failure after checking that data kept its input.
std::optional<Decoded> Inflate(const Bytes& stream, bool deflate64, std::int32_t outLen = 0,
                               std::size_t maxOut = kLimit, InflateFailure* failure = nullptr) {
  // InflateBytes swaps its output into the vector it is given, so it gets a copy and the original
  // stays for the comparison below.
  Bytes data = stream;
  try {
    const std::int32_t r = InflateBytes(data, outLen, deflate64, maxOut);
    return Decoded{data, r};
  } catch (const InflateError& e) {
    // This holds because the decoder swaps the output in as its last step, after everything that
    // can throw.
    EXPECT_EQ(data, stream) << "input must survive a failure";
    // Written on failure alone: after a successful call the caller's variable still has its
    // earlier value.
    if (failure) *failure = e.reason();
    return std::nullopt;
  }
}

// Compresses the whole input in one call. The negative window bits ask zlib for raw Deflate, with
// no header or checksum around it, which is what the decoder reads.
Bytes ZlibRaw(const Bytes& input, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  // deflateBound depends on the level and strategy, so it has to come after deflateInit2. With
  // that much room a single Z_FINISH call can reach Z_STREAM_END.
  Bytes out(deflateBound(&z, input.size()) + 16);
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Builds repetitive text from a few words, so that the compressor finds many matches. The fixed
// seed gives the same bytes on each run, and the final cut to n may split a word.
Bytes SampleText(std::size_t n) {
  std::mt19937 rng(7);
  static const char* words[] = {"\xd3\xeb\xe8\xf6\xe0 ", "\xc4\xee\xec ", "\xd2\xe5\xeb. ", "8-800-555 ", "\xcc\xe0\xe3\xe0\xe7\xe8\xed\r\n", "name=", "adrs="};
  Bytes out;
  // The modulus below must equal the number of words: a larger one would read past the array.
  while (out.size() < n) {
    const char* w = words[rng() % 7];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

// The table of reference streams: bytes in, and the decoded bytes and result, or a failure.
TEST(InflateBytes, ReferenceVectors) {
  // An empty expected means that the stream must fail; result is then not compared.
  struct Case {
    const char* name;
    std::string stream;
    bool deflate64;
    std::optional<Bytes> expected;
    std::int32_t result;
  };
  // Worked example, "4B 44 00 00": bits are taken lowest first, giving final = 1, type 1, the
  // 8-bit code of 'a', the 7-bit code 0001000 (symbol 264, length 10), distance code 0 (distance
  // 1) and the end symbol. One literal plus ten copies make 11 bytes. In "4B 1C FD FF 07 00"
  // without the flag, the ones after symbol 285 are read as distance code 31, which reaches far
  // before the start.
  const Case cases[] = {
      {"stored hello", "01 05 00 FA FF 68 65 6C 6C 6F", true, B("hello"), 0},
      {"stored hello, no flag", "01 05 00 FA FF 68 65 6C 6C 6F", false, B("hello"), 0},
      {"stored with bad NLEN", "01 05 00 00 00 68 65 6C 6C 6F", true, B("hello"), -2},
      {"stored then type 3", "00 03 00 FC FF 61 62 63 07", true, B("abc"), -1},
      {"literal and match of 10", "4B 44 00 00", true, Repeat('a', 11), 0},
      {"distance before the start", "4B 04 42 00", true, std::nullopt, 0},
      {"285 with the flag reads 16 bits", "4B 1C 05 00 00 00", true, Repeat('a', 4), 0},
      {"285 without the flag is 258", "4B 1C 05 00 00 00", false, Repeat('a', 259), 0},
      {"285 with 0xFFFF", "4B 1C FD FF 07 00", true, Repeat('a', 65539), 0},
      {"285 with 0xFFFF, no flag", "4B 1C FD FF 07 00", false, std::nullopt, 0},
      {"empty fixed block", "03 00", true, Bytes{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected size of 5 is right for the hello streams and wrong for the others, so the table
    // also covers hints that are too small or too large.
    const auto got = Inflate(Hex(c.stream + " "), c.deflate64, 5);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->data, *c.expected);
    EXPECT_EQ(got->result, c.result);
  }
}

TEST(InflateBytes, LengthEscapeFollowsAnyDecodedLength258OnlyWithTheFlag) {
  // Builds 'x', one length symbol with its extra bits, distance 1 and the end symbol. The 16
  // escape bits, if present, go between the length's own extra bits and the distance code, where
  // the decoder reads them.
  const auto stream = [](int symbol, int extra, int extraBits, std::optional<std::uint32_t> escape) {
    StreamBuilder s;
    s.Header(true, 1).FixedSymbol('x').FixedSymbol(symbol).Bits(static_cast<std::uint32_t>(extra), extraBits);
    if (escape) s.Bits(*escape, 16);
    return s.FixedDistance(0).FixedSymbol(256).Done();
  };
  struct Case {
    const char* name;
    Bytes stream;
    bool deflate64;
    std::size_t copied;
  };
  // The decoder tests the decoded length, not the symbol: 284 has base 227, so extra 31 also gives
  // 258 and triggers the escape, and an escape value of 7 then copies 3 + 7 = 10 bytes. Extra 30
  // gives 257 and reads no escape.
  const Case cases[] = {
      {"285 + 0 copies 3", stream(285, 0, 0, 0), true, 3},
      {"285 + 0xFFFF copies 65,538", stream(285, 0, 0, 0xFFFF), true, 65538},
      {"285 + 255 copies 258", stream(285, 0, 0, 255), true, 258},
      {"284 + 31 is the escape too", stream(284, 31, 5, 7), true, 10},
      {"284 + 30 is plain 257", stream(284, 30, 5, std::nullopt), true, 257},
      {"285 plain is 258", stream(285, 0, 0, std::nullopt), false, 258},
      {"284 + 31 plain is 258", stream(284, 31, 5, std::nullopt), false, 258},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Inflate(c.stream, c.deflate64);
    ASSERT_TRUE(got);
    // The one added byte is the literal 'x' that the match repeats.
    EXPECT_EQ(got->data, Repeat('x', 1 + c.copied));
  }
}

TEST(InflateBytes, FarDistanceCodesWorkWithAndWithoutTheFlag) {
  // 65,536 bytes of a position-dependent pattern, then 3-byte matches reaching back with codes 30/31.
  Bytes history(65536);
  // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern, so a distance wrong by
  // 256 yields different bytes.
  for (std::size_t i = 0; i < history.size(); ++i) history[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  // A stored block's LEN has 16 bits and ends at 65,535, so the history takes two blocks, the
  // second of one byte.
  const Bytes first(history.begin(), history.begin() + 65535), second(history.begin() + 65535, history.end());
  struct Far {
    int code;
    std::uint32_t extra;
    std::size_t distance;
  };
  // Both ends of each code's range: 32,769 + 16,383 = 49,152 and 49,153 + 16,383 = 65,536. The
  // last one starts at the very first byte of the history.
  const Far fars[] = {{30, 0, 32769}, {30, 16383, 49152}, {31, 0, 49153}, {31, 16383, 65536}};
  for (bool deflate64 : {true, false}) {
    for (const Far& f : fars) {
      SCOPED_TRACE(f.distance);
      StreamBuilder s;
      s.Stored(false, first).Stored(false, second);
      s.Header(true, 1).FixedSymbol(257).FixedDistance(f.code).Bits(f.extra, 14).FixedSymbol(256);
      const auto got = Inflate(s.Done(), deflate64);
      ASSERT_TRUE(got);
      ASSERT_EQ(got->data.size(), 65536u + 3);
      const std::size_t from = 65536 - f.distance;
      EXPECT_EQ(Bytes(got->data.end() - 3, got->data.end()), Bytes(history.begin() + from, history.begin() + from + 3));
    }
  }
}

TEST(InflateBytes, Type3BlockIsSkippedAndTheNextHeaderFollowsAtOnce) {
  StreamBuilder s;
  // The second header starts at the bit right after the first one's three bits, with no step to a
  // byte boundary.
  s.Header(false, 3).Header(true, 1).FixedSymbol('q').FixedSymbol(256);
  const auto got = Inflate(s.Done(), true);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, B("q"));
  EXPECT_EQ(got->result, -1);

  // The later soft fault wins.
  StreamBuilder t;
  // LEN 2 with NLEN 0 sets -2, then the type 3 header replaces it with -1. The good block at the
  // end does not reset the result to 0.
  t.Stored(false, B("ab"), 2, 0).Header(false, 3).Stored(true, B("c"));
  EXPECT_EQ(Inflate(t.Done(), true)->result, -1);
  StreamBuilder u;
  // The reverse order: -1 first, then -2, because NLEN 1 is not the complement of LEN 1 (0xFFFE).
  u.Header(false, 3).Stored(true, B("c"), 1, 1);
  EXPECT_EQ(Inflate(u.Done(), true)->result, -2);
}

TEST(InflateBytes, ExpectedSizeIsOnlyAHint) {
  const Bytes text = SampleText(100000);
  const Bytes stream = ZlibRaw(text, 6);
  // The values sit just around the true size and at both extremes. INT32_MAX does not reserve 2
  // GiB, since the first buffer is capped at 16 MiB.
  for (std::int32_t outLen : {0, 1, 99999, 100000, 100001, 5000000, INT32_MAX}) {
    SCOPED_TRACE(outLen);
    const auto got = Inflate(stream, false, outLen);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, text);
    EXPECT_EQ(got->data.capacity(), text.size()) << "the output is trimmed to its size";
  }
  InflateFailure why{};
  // A negative size is refused before any bit is read, so the valid stream does not matter here.
  EXPECT_FALSE(Inflate(stream, false, -1, kLimit, &why));
  EXPECT_EQ(why, InflateFailure::BadExpectedSize);
}

TEST(InflateBytes, BytesAfterTheFinalBlockAreIgnored) {
  Bytes stream = Hex("01 05 00 FA FF 68 65 6C 6C 6F ");
  stream.insert(stream.end(), {0xFF, 0x00, 0x13});
  EXPECT_EQ(Inflate(stream, true)->data, B("hello"));
}

TEST(InflateBytes, EveryCutOfAStreamFailsWithTheInputKept) {
  const Bytes text = SampleText(3000);
  StreamBuilder stored;
  stored.Stored(false, B("abc")).Stored(true, B("defgh"));
  // The set covers zlib's default strategy, fixed codes, stored blocks and a length escape, so
  // cuts fall inside different parts of the format.
  const Bytes streams[] = {ZlibRaw(text, 6), ZlibRaw(text, 9, Z_FIXED), stored.Done(), Hex("4B 1C FD FF 07 00 ")};
  for (const Bytes& full : streams) {
    // The last stream decodes just with the flag set, hence the second try. This check shows that
    // the uncut streams are good, so the failures below come from the cuts.
    ASSERT_TRUE(Inflate(full, false) || Inflate(full, true));
    // Cut 0 is the empty input, which fails on reading the first header bit.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE(cut);
      InflateFailure why{};
      EXPECT_FALSE(Inflate(Bytes(full.begin(), full.begin() + cut), true, 0, kLimit, &why));
    }
  }
}

TEST(InflateBytes, DynamicBlockWithOneOneBitDistanceCode) {
  // Literal/length code: 'a' 1 bit ("0"), 256 and 257 2 bits ("10", "11"); one distance code "0".
  std::vector<int> lengths(258, 0);
  lengths['a'] = 1;
  lengths[256] = lengths[257] = 2;
  // The distance lengths follow the literal/length ones in the same list, as the header codes both
  // in one run.
  lengths.push_back(1);
  const auto header = [&](StreamBuilder& s) { s.DynamicHeader(true, 258, 1, StreamBuilder::Plain(lengths)); };

  StreamBuilder good;
  header(good);
  // 'a', then symbol 257 (length 3), the distance code 0 (distance 1) and the end symbol: 1 + 3 =
  // 4 bytes.
  good.Code(0, 1).Code(3, 2).Code(0, 1).Code(2, 2);
  const auto got = Inflate(good.Done(), true);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, B("aaaa"));

  StreamBuilder bad;  // distance bit "1" reaches no code
  header(bad);
  // The incomplete distance code passes the header check, so the failure comes from the table slot
  // that no code filled.
  bad.Code(0, 1).Code(3, 2).Code(1, 1).Code(2, 2).Bits(0, 16);
  InflateFailure why{};
  EXPECT_FALSE(Inflate(bad.Done(), true, 0, kLimit, &why));
  EXPECT_EQ(why, InflateFailure::InvalidCode);
}

TEST(InflateBytes, HeaderMayGiveAll288LiteralAnd32DistanceLengths) {
  // HLIT 288 and HDIST 32 are taken as they come; the one distance code used is code 31.
  std::vector<int> lengths(288, 0);
  lengths['a'] = 1;
  lengths[256] = lengths[257] = 2;
  std::vector<int> distances(32, 0);
  distances[31] = 1;
  lengths.insert(lengths.end(), distances.begin(), distances.end());
  StreamBuilder s;
  // Code 31 starts at distance 49,153, so at least that many bytes must exist before the match.
  // After 'a' there are 49,154, and the copy starts at index 1, among the 'z' bytes.
  s.Stored(false, Repeat('z', 49153));
  s.DynamicHeader(true, 288, 32, StreamBuilder::Plain(lengths));
  s.Code(0, 1).Code(3, 2).Code(0, 1).Bits(0, 14).Code(2, 2);  // 'a', then 3 bytes from 49,153 back
  const auto got = Inflate(s.Done(), false);
  ASSERT_TRUE(got);
  Bytes expected = Repeat('z', 49153);
  expected.push_back('a');
  expected.insert(expected.end(), {'z', 'z', 'z'});
  EXPECT_EQ(got->data, expected);
}

TEST(InflateBytes, BrokenStreamsFailWithAReason) {
  std::vector<int> ok(258, 0);  // 'a' 1 bit, 256 and 257 2 bits, one 1-bit distance code
  ok['a'] = 1;
  ok[256] = ok[257] = 2;
  ok.push_back(1);
  // Makes a stream with one dynamic block out of code-length symbols, each paired with the value
  // of its extra bits. The end symbol and zero bits behind the header give the decoder more input,
  // so a broken header is not mistaken for a cut stream.
  const auto dynamic = [&](std::vector<std::pair<int, int>> symbols, std::vector<int> clLengths =
                                                                         StreamBuilder::DefaultCodeLengthLengths()) {
    StreamBuilder s;
    s.DynamicHeader(true, 258, 1, symbols, clLengths).Code(2, 2).Bits(0, 32);
    return s.Done();
  };
  auto incompleteCl = StreamBuilder::DefaultCodeLengthLengths();
  incompleteCl[18] = 0;
  auto overCl = StreamBuilder::DefaultCodeLengthLengths();
  overCl[18] = 3;
  auto withRepeatFirst = StreamBuilder::Plain(ok);
  // Symbol 16 repeats the previous length, and at index 0 there is none.
  withRepeatFirst.insert(withRepeatFirst.begin(), {16, 0});
  // The distance length is dropped, so 258 of the 259 lengths are set when the repeat comes.
  auto repeatPast = StreamBuilder::Plain(std::vector<int>(ok.begin(), ok.end() - 1));
  repeatPast.push_back({17, 0});  // 3 zeros where one length is left
  auto incompleteLiterals = ok;
  // Codes of 1 and 2 bits fill 1/2 + 1/4 of the code space. A literal/length code must fill all of
  // it, unlike a distance code.
  incompleteLiterals[257] = 0;
  auto overLiterals = ok;
  // 1/2 + 1/2 + 1/4 is more than the whole: no free code is left after length 1, and the 2-bit
  // code takes the count to -1.
  overLiterals[257] = 1;  // 'a' and 257 both 1 bit besides 256: over-subscribed
  std::vector<int> twoDistances(ok.begin(), ok.end() - 1);
  twoDistances.insert(twoDistances.end(), {1, 1, 1});

  StreamBuilder tooFar, sym286, sym287, storedPast, noDistance;
  // One byte is out when distance code 1 asks for distance 2.
  tooFar.Header(true, 1).FixedSymbol('a').FixedSymbol(257).FixedDistance(1).FixedSymbol(256);
  sym286.Header(true, 1).FixedSymbol(286).Bits(0, 16);
  sym287.Header(true, 1).FixedSymbol('a').FixedSymbol(287).Bits(0, 16);
  // LEN claims 4 bytes where 3 follow. NLEN matches LEN, so the missing byte is the one thing
  // wrong.
  storedPast.Stored(true, B("abc"), 4, 4 ^ 0xFFFF);
  std::vector<int> literalsOnly(ok.begin(), ok.end() - 1);
  // A single distance length of 0 means no distance code at all. The header is accepted, since a
  // block of literals needs none, and the failure comes when the match reads its distance.
  literalsOnly.push_back(0);
  StreamBuilder noDist;
  noDist.DynamicHeader(true, 258, 1, StreamBuilder::Plain(literalsOnly)).Code(0, 1).Code(3, 2).Bits(0, 16);

  struct Case {
    const char* name;
    Bytes stream;
    InflateFailure reason;
  };
  const Case cases[] = {
      {"incomplete code-length code", dynamic(StreamBuilder::Plain(ok), incompleteCl), InflateFailure::BadHeader},
      {"over-subscribed code-length code", dynamic(StreamBuilder::Plain(ok), overCl), InflateFailure::BadHeader},
      {"repeat 16 first", dynamic(withRepeatFirst), InflateFailure::BadHeader},
      {"repeat past HLIT + HDIST", dynamic(repeatPast), InflateFailure::BadHeader},
      {"incomplete literal/length code", dynamic(StreamBuilder::Plain(incompleteLiterals)), InflateFailure::BadHeader},
      {"over-subscribed literal/length code", dynamic(StreamBuilder::Plain(overLiterals)), InflateFailure::BadHeader},
      {"distance beyond the output", tooFar.Done(), InflateFailure::DistanceTooFar},
      {"symbol 286", sym286.Done(), InflateFailure::InvalidSymbol},
      {"symbol 287", sym287.Done(), InflateFailure::InvalidSymbol},
      {"stored LEN past the input", storedPast.Done(), InflateFailure::Truncated},
      {"match in a block without distance codes", noDist.Done(), InflateFailure::InvalidCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InflateFailure why{};
    EXPECT_FALSE(Inflate(c.stream, true, 0, kLimit, &why));
    EXPECT_EQ(why, c.reason);
  }

  // Over-subscribed distance lengths (three 1-bit codes) are refused too.
  StreamBuilder over;
  over.DynamicHeader(true, 258, 3, StreamBuilder::Plain(twoDistances)).Code(2, 2);
  InflateFailure why{};
  EXPECT_FALSE(Inflate(over.Done(), true, 0, kLimit, &why));
  EXPECT_EQ(why, InflateFailure::BadHeader);
}

TEST(InflateBytes, OutputStopsAtTheCallersLimit) {
  const Bytes stream = Hex("4B 1C FD FF 07 00 ");  // 65,539 bytes
  // With the limit equal to the output size there is no room for the slack behind the match, so
  // this also runs the byte-by-byte branch of CopyMatch.
  EXPECT_TRUE(Inflate(stream, true, 0, 65539));
  InflateFailure why{};
  // One literal plus 65,538 copied bytes is one more than this limit allows.
  EXPECT_FALSE(Inflate(stream, true, 0, 65538, &why));
  EXPECT_EQ(why, InflateFailure::OutputTooLarge);
  EXPECT_FALSE(Inflate(Hex("01 05 00 FA FF 68 65 6C 6C 6F "), true, 5, 4, &why));
  EXPECT_EQ(why, InflateFailure::OutputTooLarge);
  // A limit of 0 is valid for an empty output, because the decoder checks the limit when it needs
  // room for bytes.
  EXPECT_TRUE(Inflate(Hex("03 00 "), true, 0, 0));
}

TEST(InflateBytes, ShortPeriodMatchesRepeatCorrectly) {
  // Literals "abcdefg" then matches at every distance 1..7 and lengths around the word size.
  for (int distance = 1; distance <= 9; ++distance) {
    for (int length : {3, 7, 8, 9, 15, 16, 17, 40, 258}) {
      StreamBuilder s;
      s.Header(true, 1);
      const std::string seed = "abcdefghi";
      for (char c : seed) s.FixedSymbol(static_cast<unsigned char>(c));
      Bytes expected(seed.begin(), seed.end());
      // Appending one byte at a time lets the copy read bytes it has just written, which is what a
      // match longer than its distance means.
      for (int i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
      // Code the length with the fixed table.
      static const int base[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
      static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
      // Searches down for the largest base not above the length: 40 finds base 35 at index 16, so
      // symbol 273 with extra value 5 in 3 bits. Starting at the top makes 258 use symbol 285 with
      // no extra bits.
      int k = 28;
      while (base[k] > length) --k;
      s.FixedSymbol(257 + k).Bits(static_cast<std::uint32_t>(length - base[k]), extra[k]);
      static const int dbase[] = {1, 2, 3, 4, 5, 7, 9, 13};
      static const int dextra[] = {0, 0, 0, 0, 1, 1, 2, 2};
      // The same search for distances: 6 finds base 5 at index 4, with extra value 1 in one bit.
      int d = 7;
      while (dbase[d] > distance) --d;
      s.FixedDistance(d).Bits(static_cast<std::uint32_t>(distance - dbase[d]), dextra[d]);
      s.FixedSymbol(256);
      // The flag must be off: with it, length 258 would take the next 16 bits as an escape.
      const auto got = Inflate(s.Done(), false);
      ASSERT_TRUE(got) << distance << " " << length;
      EXPECT_EQ(got->data, expected) << distance << " " << length;
    }
  }
}

TEST(InflateBytes, ZlibStreamsDecodeToTheSameBytes) {
  std::mt19937 rng(3);
  // Random bytes barely compress, and 70,000 of them exceed what one stored block can hold.
  Bytes random(70000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  const Bytes inputs[] = {SampleText(200000), random, Bytes{}, B("a")};
  struct Mode {
    int level;
    int strategy;
  };
  // Level 0 stores the data, Z_FIXED keeps to the fixed codes, Z_HUFFMAN_ONLY writes no matches
  // and Z_RLE limits matches to distance 1.
  std::vector<Mode> modes;
  for (int level = 0; level <= 9; ++level) modes.push_back({level, Z_DEFAULT_STRATEGY});
  modes.push_back({6, Z_FIXED});
  modes.push_back({6, Z_HUFFMAN_ONLY});
  modes.push_back({6, Z_RLE});
  for (const Bytes& input : inputs) {
    for (Mode m : modes) {
      SCOPED_TRACE(testing::Message() << input.size() << " level " << m.level << " strategy " << m.strategy);
      // zlib writes plain Deflate, where symbol 285 is 258 with no bits after it, so the flag
      // stays off.
      const auto got = Inflate(ZlibRaw(input, m.level, m.strategy), false, static_cast<std::int32_t>(input.size()));
      ASSERT_TRUE(got);
      EXPECT_EQ(got->result, 0);
      EXPECT_EQ(got->data, input);
    }
  }
}

}  // namespace
