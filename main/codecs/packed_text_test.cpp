/*
 * Checks the packed text format from three sides: exact known records, round trips, and damaged
 * input that must be refused. decodeRecord and encodeRecord take the Base64 layer off and put it
 * back, so that a test can alter single bytes of the record in between. packed and unpacked wrap
 * the public calls and check their return codes. Tests that need the compressor start with the
 * skip macro; the hash test runs without it.
 */
#include "main/codecs/packed_text.h"

#include <cctype>

#include <gtest/gtest.h>

#include "main/codecs/base64.h"
#include "main/codecs/md5.h"
#include "main/codecs/testdata/deflate64_ready.h"
#include "platform/text/cp1251.h"

namespace {

using namespace mdlCipher;
using Bytes = std::vector<std::uint8_t>;

Bytes decodeRecord(const std::string& packed) {
  Bytes record(packed.begin(), packed.end());
  EXPECT_TRUE(Base64().Base64_String(record, false));
  return record;
}

std::string encodeRecord(Bytes record) {
  EXPECT_TRUE(Base64().Base64_String(record, true));
  return std::string(record.begin(), record.end());
}

std::string packed(std::string_view text) {
  std::string out;
  EXPECT_EQ(PackText(text, out), 0);
  return out;
}

// The result starts out filled, so a failing call that leaves its output untouched is noticed by
// callers that expect an empty string.
std::string unpacked(std::string_view packedText, int expectedResult = 0) {
  std::string out = "left over";
  EXPECT_EQ(UnpackText(packedText, out), expectedResult);
  return out;
}

TEST(PackedText, ShortHashIsTheDigestPrefix) {
  EXPECT_EQ(ShortHash16("abc"), "900150983cd24fb0");
  EXPECT_EQ(ShortHash16(""), "d41d8cd98f00b204");
}

TEST(PackedText, KnownRecords) {
  SKIP_UNTIL_DEFLATE64_READY();
  const std::string abc = packed("abc");
  EXPECT_EQ(abc, "AwAAAAAAAABjNGI0ZDY4NEtMSgYA");
  const Bytes record = decodeRecord(abc);
  // Length 3 in four bytes, four zero bytes, eight tag digits as ASCII characters, then five bytes
  // of compressed stream.
  const Bytes expected = {3, 0, 0, 0, 0, 0, 0, 0, 'c', '4', 'b', '4', 'd', '6', '8', '4', 0x4B, 0x4C, 0x4A, 0x06, 0x00};
  EXPECT_EQ(record, expected);
  EXPECT_EQ(unpacked(abc), "abc");

  const std::string empty = packed("");
  EXPECT_EQ(empty, "AAAAAAAAAAA1OThmNGZlNgMA");
  EXPECT_EQ(unpacked(empty), "");
}

TEST(PackedText, TextsComeBackWithOrWithoutLineBreaks) {
  SKIP_UNTIL_DEFLATE64_READY();
  std::string log;
  for (int i = 0; i < 40; ++i)
    log += platform::text::fromUtf8("2011.03.04 10:15:0" + std::to_string(i % 10) +
                                    ".123    Cart    Show    CA0001 Тальвинск, ул. Ленина\r\n");
  log += "\r\n\r\nlast line without a break";
  // The lone 0xFF byte is not valid UTF-8, so it shows that a text is handled as plain bytes.
  for (const std::string& text : {log, std::string("\r\n"), std::string(1, '\xFF')}) {
    const std::string p = packed(text);
    EXPECT_EQ(p.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_*\r\n"),
              std::string::npos);
    EXPECT_EQ(unpacked(p), text);
    std::string flat;
    for (char c : p)
      if (c != '\r' && c != '\n') flat += c;
    EXPECT_EQ(unpacked(flat), text);
    std::string spread;
    // A break goes in before characters 0, 5, 10 and so on, which also splits groups of four
    // Base64 characters.
    for (std::size_t i = 0; i < flat.size(); ++i) spread += (i % 5 == 0 ? "\r\n" : "") + std::string(1, flat[i]);
    EXPECT_EQ(unpacked(spread + "\r\n\r\n"), text);
  }
}

TEST(PackedText, BytesFourToSevenAreNotRead) {
  SKIP_UNTIL_DEFLATE64_READY();
  Bytes record = decodeRecord(packed("abc"));
  // The tag is computed from the stream alone, so it still fits after these changes.
  record[4] = 0xAA;
  record[7] = 0x01;
  EXPECT_EQ(unpacked(encodeRecord(record)), "abc");
}

TEST(PackedText, DamagedOrForeignInputGivesMinusOneAndAnEmptyResult) {
  SKIP_UNTIL_DEFLATE64_READY();
  const std::string text = "abcabcabc and some more text to compress";
  const Bytes good = decodeRecord(packed(text));
  const auto changed = [&good](std::size_t at, std::uint8_t value) {
    Bytes record = good;
    record[at] = value;
    return encodeRecord(record);
  };
  const auto retagged = [](Bytes record) {  // a stream that is damaged but carries a fitting tag
    const std::string tag =
        mdlMD5_2010::MD5BytesLower(std::span<const std::uint8_t>(record).subspan(16)).substr(0, 8);
    std::copy(tag.begin(), tag.end(), record.begin() + 8);
    return encodeRecord(record);
  };
  // The tag is compared byte for byte, so the same digits in upper case must not match.
  const auto upperTag = [&good] {
    Bytes record = good;
    for (std::size_t i = 8; i < 16; ++i) record[i] = std::uint8_t(std::toupper(record[i]));
    // A tag made of decimal digits only would survive toupper unchanged, and the case would then
    // test nothing.
    EXPECT_NE(record, good) << "the tag holds no letter; pick another text";
    return encodeRecord(record);
  };
  std::string foreign = encodeRecord(good);
  foreign[5] = '\xE6';
  std::string standardAlphabet = encodeRecord(good);
  standardAlphabet[5] = '+';
  Bytes cut = good;
  cut.resize(good.size() - 1);
  Bytes brokenStream = good;
  brokenStream[16] ^= 0x06;  // a fixed-code block becomes the invalid block type 3

  // Both one-off length cases keep a fitting tag, so they get past the tag comparison and must
  // fail at the inflater or at the final size check. The header-only record has 16 bytes, one
  // fewer than the shortest that unpack accepts.
  const std::pair<std::string, std::string> cases[] = {
      {"tag byte changed", changed(9, good[9] ^ 1)},
      {"tag in upper case", upperTag()},
      {"stream byte changed", changed(17, good[17] ^ 0x40)},
      {"length one more", changed(0, good[0] + 1)},
      {"length one less", changed(0, good[0] - 1)},
      {"length 0xFFFFFFF0", encodeRecord([&] { Bytes r = good; r[0] = 0xF0; r[1] = r[2] = r[3] = 0xFF; return r; }())},
      {"cut stream, tag fitted", retagged(cut)},
      {"broken stream, tag fitted", retagged(brokenStream)},
      {"header only", encodeRecord(Bytes(good.begin(), good.begin() + 16))},
      {"empty", ""},
      {"line breaks only", "\r\n\r\n"},
      {"plain text", "The user-action list of 2011.03.04"},
      {"foreign character", foreign},
      {"standard alphabet character", standardAlphabet},
  };
  for (const auto& [name, input] : cases) EXPECT_EQ(unpacked(input, -1), "") << name;
}

}  // namespace
