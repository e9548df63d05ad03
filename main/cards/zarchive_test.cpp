/*
 * Checks the container format from both sides and then the whole archive file. Well-formed and
 * damaged containers are put together by hand with withLength or as literals and given to
 * ParseContainer, so the reader is tested without the writer; other tests send members through
 * Write and Read and expect the same bytes back. The failure cases look at the error and, in
 * several places, also require that nothing was returned beside it.
 */
#include "main/cards/zarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ZArchive::Member;

// Repeatable filler: neighbouring bytes differ by 7 modulo 256, so the pattern repeats after 256
// bytes and a cut at a wrong offset shows up in the comparison.
std::string bytesOf(std::size_t n, char seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(seed + static_cast<char>(i * 7));
  return s;
}

// Writes the true length of the directory, so that a damaged entry is refused for its own fault
// and not for a wrong length field.
std::string withLength(const std::string& directory, const std::string& area) {
  char length[9];
  std::snprintf(length, sizeof length, "%08zu", directory.size());
  return length + directory + area;
}

TEST(ZArchiveContainer, WriterLaysOutOffsetsAndEmptyMembersAndReadsBackByteForByte) {
  // Every byte value, CR LF and the directory's own separators must survive inside members.
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::vector<Member> members = {
      {"CA0001.txt", everyByte.substr(0, 100)}, {"CA0002.txt", ""}, {"CA0003.txt", "|*\r\n" + bytesOf(46, 'x')}};

  std::string error;
  const std::string container = ZArchive::BuildContainer(members, &error);
  ASSERT_TRUE(error.empty()) << error;
  // The empty second member shares offset 101 with the third. The entries take 16, 16 and 17
  // characters and the two bars make 51, the number in the length field.
  const std::string directory = "1*100*CA0001.txt|101*0*CA0002.txt|101*50*CA0003.txt";
  EXPECT_EQ(container.substr(0, 8), "00000051");
  EXPECT_EQ(container.substr(8, 51), directory);
  // The member area holds 100 + 0 + 50 bytes; the third member is 4 separator and line-end bytes
  // followed by 46 of filler.
  EXPECT_EQ(container.size() - 8 - directory.size(), 150u);

  const ZArchive::Sealed sealed = ZArchive::Write(members);
  ASSERT_TRUE(sealed.ok()) << sealed.error;
  const ZArchive::Contents back = ZArchive::Read(sealed.bytes);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.members, members);
}

TEST(ZArchiveContainer, ReaderCutsMembersAtTheirOffsetsInDirectoryOrder) {
  const std::string first = bytesOf(120, 'a'), second = bytesOf(98, 'A');
  const ZArchive::Contents contents =
      ZArchive::ParseContainer(withLength("1*120*CA0001.txt|121*98*CA0002.txt", first + second));
  ASSERT_TRUE(contents.ok()) << contents.error;
  ASSERT_EQ(contents.members.size(), 2u);
  EXPECT_EQ(contents.members[0], (Member{"CA0001.txt", first}));
  EXPECT_EQ(contents.members[1], (Member{"CA0002.txt", second}));

  // Members need not follow one another: an entry may point back into the area.
  const ZArchive::Contents reused = ZArchive::ParseContainer(withLength("121*98*B.txt|1*3*A.txt", first + second));
  ASSERT_TRUE(reused.ok()) << reused.error;
  EXPECT_EQ(reused.members[0].bytes, second);
  EXPECT_EQ(reused.members[1].bytes, first.substr(0, 3));
}

TEST(ZArchiveContainer, EmptyDirectoryIsAnArchiveWithoutMembers) {
  const ZArchive::Contents contents = ZArchive::ParseContainer("00000000");
  EXPECT_TRUE(contents.ok()) << contents.error;
  EXPECT_TRUE(contents.members.empty());

  const ZArchive::Sealed sealed = ZArchive::Write({});
  ASSERT_TRUE(sealed.ok());
  EXPECT_TRUE(ZArchive::Read(sealed.bytes).ok());
}

TEST(ZArchiveContainer, DamagedContainersAreRefusedWhole) {
  // Ten bytes, the measure for the cases below: 6*6 would end at byte 11, and 1*11 is longer than
  // the area. The twenty-digit offset is 2^64 - 1 and is refused by its digit count before any
  // arithmetic.
  const std::string area = bytesOf(10, 'a');
  const struct {
    const char* what;
    std::string container;
  } cases[] = {
      {"too short for the length", "0000"},
      {"length not digits", "0000001x" + std::string(20, 'a')},
      {"length with a sign", "+0000005" + std::string("1*1*a") + "b"},
      {"directory past the end", "00000099" + std::string("1*1*a")},
      {"two fields", withLength("1*5*A.txt|6*5", area)},
      {"four fields", withLength("1*5*A.txt*x", area)},
      {"offset 0", withLength("0*5*A.txt", area)},
      {"past the area", withLength("1*5*A.txt|6*6*B.txt", area)},
      {"length beyond the area", withLength("1*11*A.txt", area)},
      {"empty name", withLength("1*5*A.txt|6*5*", area)},
      {"trailing bar", withLength("1*5*A.txt|", area)},
      {"letters in offset", withLength("1a*5*A.txt", area)},
      {"blank in length", withLength("1* 5*A.txt", area)},
      {"empty offset", withLength("*5*A.txt", area)},
      {"number that would wrap", withLength("18446744073709551615*2*A.txt", area)},
  };
  for (const auto& c : cases) {
    const ZArchive::Contents contents = ZArchive::ParseContainer(c.container);
    EXPECT_FALSE(contents.ok()) << c.what;
    // A valid first entry must not survive a bad second one, as in the case "past the area".
    EXPECT_TRUE(contents.members.empty()) << c.what;
  }
}

TEST(ZArchiveContainer, MemberEndingExactlyAtTheAreaEndIsAccepted) {
  // The second entry starts one past the last byte. With length 0 that is allowed, since 11 - 1 is
  // not greater than 10 - 0.
  const std::string area = bytesOf(10, 'a');
  const ZArchive::Contents contents = ZArchive::ParseContainer(withLength("1*10*A.txt|11*0*B.txt", area));
  ASSERT_TRUE(contents.ok()) << contents.error;
  EXPECT_EQ(contents.members[0].bytes, area);
  EXPECT_EQ(contents.members[1].bytes, "");
}

TEST(ZArchiveFile, WrongKeysTruncationAndNoiseAreErrorsNotCrashes) {
  const ZArchive::Sealed sealed = ZArchive::Write({{"CA0001.txt", std::string(5000, 'q') + bytesOf(300, 'z')}});
  ASSERT_TRUE(sealed.ok());

  EXPECT_FALSE(ZArchive::Read(sealed.bytes, {"Xw7rTb2Kp9e", "Rz8vHq51tJp6w"}).ok());

  // Half of a sealed file that could be read whole, so the missing bytes are the reason for the
  // error.
  std::vector<std::uint8_t> cut(sealed.bytes.begin(), sealed.bytes.begin() + sealed.bytes.size() / 2);
  EXPECT_FALSE(ZArchive::Read(cut).ok());
  EXPECT_FALSE(ZArchive::Read(std::vector<std::uint8_t>{1, 2}).ok());

  std::vector<std::uint8_t> noise(4096);
  // Computed noise, not random, so a failure here can be repeated.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const ZArchive::Contents fromNoise = ZArchive::Read(noise);
  EXPECT_FALSE(fromNoise.ok());
  EXPECT_TRUE(fromNoise.members.empty());
}

TEST(ZArchiveFile, NamesThatCannotStandInTheDirectoryAreRefused) {
  for (const char* name : {"", "a|b.txt", "a*b.txt"}) {
    // The bad name comes second, which shows that a good member before it does not lead to a
    // partial archive.
    const ZArchive::Sealed sealed = ZArchive::Write({{"ok.txt", "x"}, {name, "y"}});
    EXPECT_FALSE(sealed.ok()) << name;
    EXPECT_TRUE(sealed.bytes.empty()) << name;
  }
}

}  // namespace
