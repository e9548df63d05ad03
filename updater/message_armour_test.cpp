/*
 * Checks the armour's byte layouts against fixed examples and its random parts by their
 * properties. A small Base64 decoder and the cipher's own decryption take a message apart again,
 * after which its middle is compared with a fresh HuffmanEncode of the same text. That works
 * because the encoder is deterministic, while the prefix has to be read from the message itself.
 */
#include "updater/message_armour.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "main/codecs/ultra.h"
#include "updater/update_hash.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string decodeBase64(const std::string& text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;  // line breaks, padding
    // Old bits run off the top of acc; only the lowest ones, as many as bits says, still matter.
    // "YWI=" brings 18 bits, so two bytes come out and the 2 left over are dropped.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// In "aabbbc" the codes are a=10, b=0, c=11. The table bits 1,0,0,1,1 packed from the lowest place
// are 0x19; the nine data bits 10 10 0 0 0 11 give 0x85 and 0x01.
TEST(HuffmanEncode, KnownForms) {
  const struct {
    std::string in;
    Bytes out;
  } cases[] = {
      {"", {0x48, 0x45, 0x30, 0x0D}},
      {"aaaa", {0x48, 0x45, 0x30, 0x0D, 'a', 'a', 'a', 'a'}},  // one value: its code is empty
      {"aabbbc",
       {0x48, 0x45, 0x33, 0x0D, 0x01, 0x06, 0x00, 0x00, 0x00, 0x03, 0x00, 0x61, 0x02, 0x62, 0x01, 0x63, 0x02, 0x19, 0x85,
        0x01}},
      {"ab", {0x48, 0x45, 0x33, 0x0D, 0x03, 0x02, 0, 0, 0, 0x02, 0, 'a', 1, 'b', 1, 0x02, 0x02}},
  };
  for (const auto& c : cases) EXPECT_EQ(ULTRA_armour::HuffmanEncode(c.in), c.out) << c.in;
}

TEST(HuffmanEncode, LargeInputCodesEveryValueAndStaysBounded) {
  // 1 MiB over all 256 values with skewed counts: deep codes, lengths above 8 bits.
  std::string text(1 << 20, '\0');
  // 251 and 256 share no factor, so every value of i % 256 turns up beside the frequent 'x'.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * i) % 251 < 200 ? 'x' : i % 256);
  const Bytes coded = ULTRA_armour::HuffmanEncode(text);
  ASSERT_EQ(coded[2], 0x33);
  EXPECT_EQ(coded[5] | coded[6] << 8 | coded[7] << 16 | coded[8] << 24, 1 << 20);
  EXPECT_EQ(coded[9] | coded[10] << 8, 256);
  EXPECT_LT(coded.size(), text.size());
}

TEST(Base64Lines, BreaksAfterFullLinesOnly) {
  std::string bytes;
  for (int i = 0; i < 46; ++i) bytes += static_cast<char>(i);
  const std::string line45 = ULTRA_armour::Base64Lines(bytes.substr(0, 45), 60);
  ASSERT_EQ(line45.size(), 62u);
  EXPECT_EQ(line45.substr(60), "\r\n");
  EXPECT_EQ(line45.substr(0, 8), "AAECAwQF");
  EXPECT_EQ(ULTRA_armour::Base64Lines(bytes, 60), line45 + "LQ==");
  EXPECT_EQ(ULTRA_armour::Base64Lines("ab", 60), "YWI=");
  EXPECT_EQ(ULTRA_armour::Base64Lines("", 60), "");
  // Narrow widths count as 10 characters.
  EXPECT_EQ(ULTRA_armour::Base64Lines("abcabcabc", 3), "YWJjYWJjYW\r\nJj");
}

TEST(EncryptMessage, ArmourDecipheresToPrefixCodeAndCheck) {
  // The empty text and the run of one letter take the stored form, the last text the coded one.
  for (const std::string& text : {std::string(), std::string(5000, 'z'), std::string("Тальвинск, ул. Ленина")}) {
    const std::string armour = ULTRA_armour::EncryptMessage(text, "password-one-16c", "password-two-16c");
    const std::string head = "--- BEGIN ULTRA MESSAGE ---\r\nVersion: ULTRA v1.0.3\r\n";
    const std::string tail = "\r\n--- END OF MESSAGE ---";
    ASSERT_EQ(armour.substr(0, head.size()), head);
    ASSERT_EQ(armour.substr(armour.size() - tail.size()), tail);
    // Head and tail must go first, since the decoder would read their letters as Base64 digits.
    std::string body = decodeBase64(armour.substr(head.size(), armour.size() - head.size() - tail.size()));
    ULTRA cipher;
    cipher.SetKeys("password-one-16c", "password-two-16c");
    Bytes plain(body.begin(), body.end());
    cipher.DecryptBytes(plain);
    const std::size_t l = plain[0];
    ASSERT_GE(l, 32u);
    const Bytes coded = ULTRA_armour::HuffmanEncode(text);
    ASSERT_EQ(plain.size(), l + coded.size() + 2);
    EXPECT_EQ(Bytes(plain.begin() + l, plain.end() - 2), coded);
    EXPECT_EQ(plain[plain.size() - 2], plain[l - 2]);
    EXPECT_EQ(plain[plain.size() - 1], plain[l - 1]);
  }
}

TEST(EncryptMessage, RandomPerCallLeavesHashesAndRefusesEmptyPassword) {
  // The hash of the same bytes, taken before and after, shows that encrypting leaves the update
  // hash's results alone.
  const std::string before = updater::GetUpdateHashForByteArray(std::string_view("abc"));
  EXPECT_NE(ULTRA_armour::EncryptMessage("same", "p", ""), ULTRA_armour::EncryptMessage("same", "p", ""));
  EXPECT_EQ(updater::GetUpdateHashForByteArray(std::string_view("abc")), before);
  EXPECT_THROW(ULTRA_armour::EncryptMessage("text", "", "p2"), std::invalid_argument);
}

TEST(RandomPrefix, LengthByteAndRange) {
  // The fixed seed keeps the draws the same from run to run. Of the 224 lengths, 28 lie below 60
  // and 25 above 230, so 400 draws are very likely to reach both ends.
  std::mt19937 random(7);
  bool sawShort = false, sawLong = false;
  for (int i = 0; i < 400; ++i) {
    const std::string p = ULTRA_armour::RandomPrefix(random);
    const auto l = static_cast<unsigned char>(p[0]);
    ASSERT_GE(l, 32);
    ASSERT_EQ(p.size(), l);
    sawShort |= l < 60;
    sawLong |= l > 230;
  }
  EXPECT_TRUE(sawShort && sawLong);
}

}  // namespace
