// The update hash, the list reader with everything it refuses, the path guard and `gen`.

#include "updater/list_signature.h"
#include "updater/update_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "main/codecs/md5.h"
#include "updater/update_hash.h"
#include "updater/updater_test_support.h"

using namespace updater;
using namespace updater_test;

namespace {

const std::string kAbc = "1CEB3E00BFA610E1C55453734A5C6B7E";
const std::string kEmpty = "80404D0C6D24E87F650FF7D1985CD762";

TEST(UpdateHash, KnownValuesForBytesAndFiles) {
  EXPECT_EQ(md5::toHex(md5::digest(std::string_view("abc")), md5::HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(GetUpdateHashForByteArray(std::string_view("abc")), kAbc);
  EXPECT_EQ(GetUpdateHashForByteArray(std::string_view()), kEmpty);

  TempFolder t;
  put(t.path() / "abc", "abc");
  put(t.path() / "empty", "");
  // Larger than one read piece, so the pieces are joined right.
  std::string big(700 * 1024 + 13, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  put(t.path() / "big", big);
  EXPECT_EQ(GetUpdateHashForFile((t.path() / "abc").string()), kAbc);
  EXPECT_EQ(GetUpdateHashForFile((t.path() / "empty").string()), kEmpty);
  EXPECT_EQ(GetUpdateHashForFile((t.path() / "big").string()), GetUpdateHashForByteArray(big));
  EXPECT_FALSE(GetUpdateHashForFile((t.path() / "missing").string()));
  EXPECT_FALSE(GetUpdateHashForFile(t.path().string())) << "a folder is no file";
}

TEST(UpdateHash, ListHashIsOverTheBodyAsUtf16) {
  EXPECT_EQ(ListHash("carts\\CA0001.z|3|" + kAbc + "\r\nrub\\rub1.z|0|" + kEmpty), "9617ED59374030C927BCCAF71F054AEB");
  const std::string cyrillic = "html\\\xD2\xE5\xF1\xF2.html|3|" + kAbc;
  EXPECT_EQ(cyrillic, cp("html\\Тест.html|3|") + kAbc);
  EXPECT_EQ(ListHash(cyrillic), "94E6D062B59DE15ACE1F5362F06A68FE");
  EXPECT_NE(ListHash("Carts\\CA0001.z|3|" + kAbc + "\r\nrub\\rub1.z|0|" + kEmpty), "9617ED59374030C927BCCAF71F054AEB");
}

TEST(UpdateList, ReadsAWellFormedList) {
  const std::string body = line("carts\\CA0001.z", "abc") + "\r\n" + line(cp("html\\Тест.html"), "") + "\r\n" +
                           line("qelvarru", std::string(5, 'x'));
  UpdateList list;
  ASSERT_EQ(ReadUpdateList(listText(body), list), "");
  EXPECT_EQ(list.date, "2024.03.05 10:00:00");
  EXPECT_EQ(list.body, body);
  ASSERT_EQ(list.lines.size(), 3u);
  EXPECT_EQ(list.lines[0].path, "carts\\CA0001.z");
  EXPECT_EQ(list.lines[0].size, 3);
  EXPECT_EQ(list.lines[0].hash, kAbc);
  EXPECT_EQ(list.lines[1].path, cp("html\\Тест.html"));
  EXPECT_EQ(list.lines[2].size, 5);
}

TEST(UpdateList, RefusesEveryMalformedList) {
  const std::string good = line("carts\\CA0001.z", "abc");
  const std::string goodText = listText(good);
  std::string flipped = goodText;
  flipped[30] = flipped[30] == 'A' ? 'B' : 'A';
  std::string noise(20 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"wrong list hash", flipped},
      {"one byte cut", goodText.substr(0, goodText.size() - 1)},
      {"a line of two fields", listText("a|b")},
      {"a line of four fields", listText(good + "|x")},
      {"negative size", listText("a|-1|" + kAbc)},
      {"size with an exponent", listText("a|1e3|" + kAbc)},
      {"size beyond 32 bits", listText("a|2147483648|" + kAbc)},
      {"empty size", listText("a||" + kAbc)},
      {"lower-case hash", listText("a|3|1ceb3e00bfa610e1c55453734a5c6b7e")},
      {"short hash", listText("a|3|1CEB3E00")},
      {"a path twice, in another case", listText(good + "\r\n" + line("CARTS\\ca0001.z", "abc"))},
      {"empty body", listText("")},
      {"a final line break", listText(good + "\r\n")},
      {"20 MB of noise", noise},
      {"impossible date", listText(good, "2024.13.40 99:99:99")},
      {"31 February", listText(good, "2023.02.29 10:00:00")},
      {"404 page", "<html><body><h1>404 Not Found</h1></body></html>"},
      {"HTML with 200", "<!DOCTYPE html>\r\n<html><head><title>Welcome</title></head><body>hi</body></html>\r\n"},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    UpdateList list;
    list.date = "untouched";
    EXPECT_NE(ReadUpdateList(c.text, list), "") << c.what;
    EXPECT_EQ(list.date, "untouched") << c.what;
  }
}

TEST(UpdateList, PathGuard) {
  const std::pair<const char*, bool> cases[] = {
      {"carts\\CA0001.z", true}, {"qelvarru", true},    {"html\\misc\\a.png", true}, {"updater", true},
      {"updates\\x", true},      {"", false},           {"..\\x", false},            {"a\\..\\..\\x", false},
      {".\\x", false},           {"\\x", false},        {"/abs/x", false},           {"C:\\x", false},
      {"c:x", false},            {"update\\x", false},  {"UPDATE\\x", false},        {"carts\\\\x", false},
      {"carts\\", false},        {"a\tb", false},       {"a/../x", false},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(IsSafeListPath(path), safe) << path;
}

TEST(UpdateList, OfferDateUsesGenitiveMonths) {
  EXPECT_EQ(OfferDate("2024.03.05 10:00:00"), cp("05 марта 2024"));
  EXPECT_EQ(OfferDate("2023.12.31 23:59:59"), cp("31 декабря 2023"));
  EXPECT_EQ(OfferDate("2024.05.01 00:00:00"), cp("01 мая 2024"));
  EXPECT_EQ(OfferDate("2024.13.01 00:00:00"), "");
}

class Gen : public ::testing::Test {
 protected:
  Gen() {
    clock.setUtc({2024, 3, 5, 7, 0, 0});
    clock.setLocalOffsetMinutes(180);
  }
  TempFolder t;
  platform::sys::ManualClock clock;
};

TEST_F(Gen, WritesTheListOfAReleaseFolder) {
  const fs::path release = t.path() / "rel";
  put(release / "carts" / "CA0001.z", "abc");
  put(release / "rub" / "rub1.z", "");
  put(release / "html" / "Тест.html", "x");  // a Cyrillic name
  put(release / "update.z", "old list");
  put(release / "carts" / "update.z", "stray");
  // The folder's own text again inside a path: only the front of the path is the folder.
  put(release / t.path().relative_path() / "rel" / "deep.txt", "deep");

  const GenResult r = GenUpdateTxt(release.string(), clock);  // no final separator
  ASSERT_EQ(r.error, "");
  const std::string written = slurp(release / "update.z");
  EXPECT_EQ(written, r.text);
  EXPECT_EQ(written.substr(0, 21), "2024.03.05 10:00:00\r\n");
  EXPECT_EQ(written.substr(53, 5), "\r\n1\r\n");
  EXPECT_NE(written.substr(written.size() - 2), "\r\n");

  UpdateList list;
  ASSERT_EQ(ReadUpdateList(written, list), "");
  std::map<std::string, std::string> lines;
  for (const auto& l : list.lines) lines[l.path] = std::to_string(l.size) + "|" + l.hash;
  std::string inner = t.path().relative_path().string() + "/rel/deep.txt";
  std::replace(inner.begin(), inner.end(), '/', '\\');
  EXPECT_EQ(lines, (std::map<std::string, std::string>{
                       {"carts\\CA0001.z", "3|" + kAbc},
                       {"rub\\rub1.z", "0|" + kEmpty},
                       {cp("html\\Тест.html"), "1|" + GetUpdateHashForByteArray(std::string_view("x"))},
                       {inner, "4|" + GetUpdateHashForByteArray(std::string_view("deep"))},
                   }));
  EXPECT_EQ(GenMessage(r.seconds), "0 seconds");
}

// gen signs with a key file: the signature beside the list verifies with the key's public half and
// is not listed itself; a later unsigned gen takes the stale signature away; a file that is no key
// changes nothing.
TEST_F(Gen, SignsTheListWithAKeyFile) {
  const fs::path release = t.path() / "rel";
  const fs::path key = t.path() / "list-key.pem";
  writeSigningKey(key);
  put(release / "carts" / "CA0001.z", "abc");
  const GenResult signed_ = GenUpdateTxt(release.string(), clock, key.string());
  ASSERT_EQ(signed_.error, "");
  const std::string signature = slurp(release / "update.z.sig");
  const std::string publicKey = PublicKeyOf(key.string());
  EXPECT_EQ(publicKey.size(), 44u);
  EXPECT_EQ(VerifyList(slurp(release / "update.z"), signature, publicKey), "");
  EXPECT_EQ(VerifyList(slurp(release / "update.z") + " ", signature, publicKey), "the signature does not match");
  EXPECT_EQ(VerifyList(slurp(release / "update.z"), "AAAA", publicKey), "not a signature");
  EXPECT_NE(VerifyList(slurp(release / "update.z"), signature, "short"), "");

  const GenResult again = GenUpdateTxt(release.string(), clock, key.string());  // the signature file stays unlisted
  ASSERT_EQ(again.error, "");
  EXPECT_EQ(again.text.find("update.z.sig"), std::string::npos);
  ASSERT_EQ(GenUpdateTxt(release.string(), clock).error, "");
  EXPECT_FALSE(fs::exists(release / "update.z.sig"));

  const std::string before = slurp(release / "update.z");
  put(t.path() / "not-a-key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  EXPECT_NE(GenUpdateTxt(release.string(), clock, (t.path() / "not-a-key.pem").string()).error, "");
  EXPECT_EQ(slurp(release / "update.z"), before);
  EXPECT_FALSE(fs::exists(release / "update.z.sig"));
}

TEST_F(Gen, RefusesWhatItCannotListAndWritesNothing) {
  const fs::path empty = t.path() / "empty";
  fs::create_directories(empty / "sub");
  put(empty / "update.z", "only the old list");
  EXPECT_NE(GenUpdateTxt(empty.string() + "/", clock).error, "");
  EXPECT_EQ(slurp(empty / "update.z"), "only the old list");

  EXPECT_NE(GenUpdateTxt((t.path() / "missing").string(), clock).error, "");
  EXPECT_FALSE(fs::exists(t.path() / "missing"));

  const fs::path odd = t.path() / "odd";
  put(odd / "a.txt", "a");
  put(odd / "\xE6\x97\xA5\xE6\x9C\xAC.txt", "b");  // Japanese: no Windows-1251 form
  const GenResult r = GenUpdateTxt(odd.string(), clock);
  EXPECT_NE(r.error.find("\xE6\x97\xA5"), std::string::npos) << "the message names the file: " << r.error;
  EXPECT_FALSE(fs::exists(odd / "update.z"));
}

}  // namespace
