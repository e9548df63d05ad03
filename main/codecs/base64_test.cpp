/*
 * Checks the Base64 variant against hand-written cases, a fixture of reference texts and a list of
 * inputs it must refuse. Most cases go both ways: encode() gives the text, which is compared and
 * then decoded back to the input. The file tests do the same through a temporary directory of
 * their own, and also check that the input is never overwritten.
 */
#include "main/codecs/base64.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "main/codecs/testdata/reference_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string encode(Bytes data) {
  EXPECT_TRUE(Base64().Base64_String(data, true));
  return text(data);
}

TEST(Base64, EncodesWithTheSafeAlphabetAndStarPads) {
  struct Case { Bytes input; const char* encoded; };
  // The last case splits into the values 62, 63, 63 and 62, so it uses both characters that differ
  // from the standard alphabet.
  const Case cases[] = {
      {Bytes{0x00}, "AA**"},
      {bytes("a"), "YQ**"},
      {bytes("ab"), "YWI*"},
      {bytes("abc"), "YWJj"},
      {Bytes{0xFB, 0xFF, 0xFE}, "-__-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.input), c.encoded);
    Bytes back = bytes(c.encoded);
    ASSERT_TRUE(Base64().Base64_String(back, false)) << c.encoded;
    EXPECT_EQ(back, c.input) << c.encoded;
  }
}

// 53 bytes fill a line whose last character is a pad, 54 fill it exactly, and 55 start a second
// line: 72 + 2 + 4 = 78 characters with both pads after the break.
TEST(Base64, BreaksLinesAfterEvery72CharactersAndPadsBeforeTheBreak) {
  const std::string of53 = encode(Bytes(53, 'x'));
  ASSERT_EQ(of53.size(), 74u);
  EXPECT_EQ(of53.substr(71), "*\r\n");
  const std::string of54 = encode(Bytes(54, 'x'));
  ASSERT_EQ(of54.size(), 74u);
  EXPECT_EQ(of54.find('*'), std::string::npos);
  EXPECT_EQ(of54.substr(72), "\r\n");
  const std::string of55 = encode(Bytes(55, 'x'));
  ASSERT_EQ(of55.size(), 78u);
  EXPECT_EQ(of55.substr(72, 2), "\r\n");
  EXPECT_EQ(of55.substr(76), "**");
}

TEST(Base64, MatchesPythonUrlsafeEncodingWithStarPadsAndLineBreaks) {
  std::ifstream fixture(CODECS_TESTDATA
                        "/base64_vectors.txt");
  ASSERT_TRUE(fixture);
  std::uint64_t seed;
  std::size_t length;
  std::string expected;
  int count = 0;
  // Each record holds a seed, a length and the expected text. Reading with >> splits at white
  // space, so the fixture writes every line break as "~".
  while (fixture >> seed >> length >> expected) {
    std::string withBreaks;
    for (char c : expected) withBreaks += c == '~' ? std::string("\r\n") : std::string(1, c);
    const Bytes input = referenceBytes(seed, length);
    EXPECT_EQ(encode(input), withBreaks) << "length " << length;
    Bytes back = bytes(withBreaks);
    ASSERT_TRUE(Base64().Base64_String(back, false));
    EXPECT_EQ(back, input) << "length " << length;
    ++count;
  }
  // The loop ends at the first record it cannot read, so without this count an empty or broken
  // fixture would pass.
  EXPECT_GT(count, 40);
}

TEST(Base64, LineBreaksAnywhereAreIgnoredWhenDecoding) {
  const Bytes input = referenceBytes(3, 100);
  const std::string encoded = encode(input);
  for (const char* brk : {"\r", "\n", "\r\n", "\r\n\r\n"}) {
    // 13 leaves remainder 1 when divided by 4, so successive positions move through the four
    // places of a group: 0, 13, 26, 39.
    for (std::size_t at = 0; at <= encoded.size(); at += 13) {
      Bytes data = bytes(std::string(encoded).insert(at, brk));
      ASSERT_TRUE(Base64().Base64_String(data, false)) << at;
      EXPECT_EQ(data, input) << at;
    }
  }
}

TEST(Base64, RefusesWhatIsNotTheVariantAndLeavesTheArrayAlone) {
  // The cases cover wrong lengths, bare line breaks, a foreign pad, pads in the middle or too many
  // of them, spaces, the standard "+/" and bytes outside ASCII.
  const char* refused[] = {
      "",          "AAA",        "\r\n",      "\r\n\r\n",  "YQ==",      "YW*j",
      "Y***",      "****",       "YQ**YWJj",  "YW J",      "YW+/",      "YWJj\x80\x81\x82\x83",
      "Y\x01Q*",   "YQ*\xAA",
  };
  for (const char* s : refused) {
    const Bytes original = bytes(s);
    Bytes data = original;
    EXPECT_FALSE(Base64().Base64_String(data, false)) << "«" << s << "»";
    EXPECT_EQ(data, original);
  }
  // Encoding refuses an empty array as well.
  Bytes nothing;
  EXPECT_FALSE(Base64().Base64_String(nothing, true));
  EXPECT_TRUE(nothing.empty());
}

class Base64File : public ::testing::Test {
 protected:
  void SetUp() override {
    // The object's address in the name keeps fixtures that exist at the same time apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("base64_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static void write(const std::filesystem::path& path, const Bytes& data) {
    // The temporary stream closes at the end of the statement, so the data is in the file before
    // the codec opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  }
  static Bytes read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

TEST_F(Base64File, EncodesAndDecodesFilesIntoTheNamedOutput) {
  const Bytes input = referenceBytes(11, 300);
  write(dir_ / "in.bin", input);
  write(dir_ / "enc.txt", Bytes(1000, 'z'));  // an older, longer file is replaced, not overlaid
  ASSERT_TRUE(Base64().Base64_File(dir_ / "in.bin", dir_ / "enc.txt", true));
  // 300 bytes encode to 400 characters and five line breaks, 410 in all, so remains of the 1000
  // older bytes would show.
  EXPECT_EQ(text(read(dir_ / "enc.txt")), encode(input));
  ASSERT_TRUE(Base64().Base64_File(dir_ / "enc.txt", dir_ / "out.bin", false));
  EXPECT_EQ(read(dir_ / "out.bin"), input);
}

TEST_F(Base64File, RefusesToOverwriteItsInputAndReportsMissingOrBadInput) {
  const Bytes input = bytes("abc");
  write(dir_ / "in.bin", input);
  EXPECT_FALSE(Base64().Base64_File(dir_ / "in.bin", dir_ / "in.bin", true));
  // The path is spelled differently but names the same file, so comparing the path texts would not
  // catch it.
  EXPECT_FALSE(Base64().Base64_File(dir_ / "in.bin", dir_ / "." / "in.bin", true));
  // The refusal must come before the output is opened, since opening would already have emptied
  // the input.
  EXPECT_EQ(read(dir_ / "in.bin"), input);
  EXPECT_FALSE(Base64().Base64_File(dir_ / "missing", dir_ / "out", true));
  EXPECT_FALSE(Base64().Base64_File(dir_ / "in.bin", dir_ / "out", false));  // "abc" is no code
}

}  // namespace
