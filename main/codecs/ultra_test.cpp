/*
 * Checks the stream cipher against fixed vectors, then for the properties its callers lean on:
 * deciphering undoes enciphering, pieces join into one stream, and damage spreads forward. The
 * helpers key a fresh cipher for each call, so their results depend on keys and data alone; tests
 * about carried-over state hold their own object instead. Longer inputs come from seeded
 * pseudo-random bytes and are the same on each run.
 */
#include "main/codecs/ultra.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/codecs/testdata/reference_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kKey1 = "Qw7rTb2Kp9e";
constexpr std::string_view kKey2 = "Rz8vHq51tJp6w";

std::string hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The data is taken by value and changed in place, so the caller's plain bytes stay intact for
// comparison.
Bytes encrypt(Bytes data, std::string_view key1 = kKey1, std::string_view key2 = kKey2) {
  ULTRA cipher;
  cipher.SetKeys(key1, key2);
  cipher.EncryptBytes(data);
  return data;
}

Bytes decrypt(Bytes data, std::string_view key1 = kKey1, std::string_view key2 = kKey2) {
  ULTRA cipher;
  cipher.SetKeys(key1, key2);
  cipher.DecryptBytes(data);
  return data;
}

// The same vectors come out of the independent transcription in testdata/ultra_reference.py.
TEST(Ultra, KnownCipherStreams) {
  struct Case { std::string_view key2; Bytes plain; const char* cipher; };
  // Over zero bytes the cipher text is the keystream itself. The first is d0, so 'a' (61) gives
  // b1; from the second byte on the streams part, because the feedback is now b1 and not d0.
  const Case cases[] = {
      {kKey2, Bytes(16, 0), "d06105a8523f157ff01ee8e82fcae9c9"},
      {"", Bytes(16, 0), "defb76678b4c72220f622a0596283851"},
      {kKey2, Bytes{'a', 'b', 'c'}, "b14bbe"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(encrypt(c.plain, kKey1, c.key2)), c.cipher) << c.key2;

  // Every table walk wraps several times; a wrong byte anywhere spoils the tail through feedback.
  const Bytes sealed = encrypt(referenceBytes(9, 4000));
  EXPECT_EQ(hex(Bytes(sealed.end() - 16, sealed.end())), "77398ce757846fdc69ef5901738af30b");
  // The byte-at-a-time calls walk the same stream as the bulk ones.
  ULTRA single;
  single.SetKeys(kKey1, kKey2);
  Bytes bytewise = referenceBytes(9, 4000);
  for (auto& byte : bytewise) byte = single.EncryptByte(byte);
  EXPECT_EQ(bytewise, sealed);
}

TEST(Ultra, DecipheringRestoresOnlyWithTheSameKeys) {
  const Bytes plain = referenceBytes(5, 5000);
  const Bytes sealed = encrypt(plain);
  EXPECT_NE(sealed, plain);
  EXPECT_EQ(decrypt(sealed), plain);
  // Both wrong keys differ from the right one in their last character alone.
  EXPECT_NE(decrypt(sealed, "Qw7rTb2Kp9f", kKey2), plain);
  EXPECT_NE(decrypt(sealed, kKey1, "Rz8vHq51tJp6x"), plain);
}

TEST(Ultra, StreamRunsOnAcrossCallsUntilTheNextKeySetup) {
  const Bytes plain = referenceBytes(6, 1001);
  const Bytes whole = encrypt(plain);

  ULTRA cipher;
  cipher.SetKeys(kKey1, kKey2);
  Bytes parts = plain;
  const std::span<std::uint8_t> all(parts);
  cipher.EncryptBytes(all.first(300));
  cipher.EncryptBytes(all.subspan(300));
  EXPECT_EQ(parts, whole);

  Bytes again = plain;
  // Table contents, walk positions and the feedback byte are left where the previous call ended,
  // so equal plain bytes now encipher differently.
  cipher.EncryptBytes(again);  // continues the stream
  EXPECT_NE(again, whole);
  cipher.SetKeys(kKey1, kKey2);  // starts it afresh
  again = plain;
  cipher.EncryptBytes(again);
  EXPECT_EQ(again, whole);

  cipher.SetKeys(kKey1, kKey2);
  Bytes back = whole;
  // Undoes a bulk result byte by byte, which ties DecryptByte to the same stream as EncryptBytes.
  for (auto& byte : back) byte = cipher.DecryptByte(byte);
  EXPECT_EQ(back, plain);
}

TEST(Ultra, ChangedCipherByteSpoilsThatByteAndTheRestThroughFeedback) {
  const Bytes plain = referenceBytes(8, 64);
  const Bytes sealed = encrypt(plain);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    Bytes damaged = sealed;
    damaged[i] ^= 0x5A;
    const Bytes opened = decrypt(damaged);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + i, opened.begin())) << i;
    // The keystream at i depends on earlier cipher bytes, so this byte is off by exactly 5A; the
    // altered feedback first acts at i + 1.
    EXPECT_NE(opened[i], plain[i]) << i;
    // The last byte has no tail, and comparing two empty ranges would report them equal.
    if (i + 1 < sealed.size()) {
      EXPECT_FALSE(std::equal(plain.begin() + i + 1, plain.end(), opened.begin() + i + 1)) << i;
    }
  }
}

TEST(Ultra, EmptyFirstKeyIsRefusedAndLeavesNoUsableStream) {
  ULTRA cipher;
  EXPECT_THROW(cipher.SetKeys("", kKey2), std::invalid_argument);
  EXPECT_FALSE(cipher.keyed());
  EXPECT_THROW(cipher.EncryptByte(0), std::logic_error);

  // A refused key also disables an object that was keyed before, so the old stream cannot be
  // continued by mistake.
  cipher.SetKeys(kKey1, kKey2);
  EXPECT_THROW(cipher.SetKeys("", ""), std::invalid_argument);
  Bytes data(4, 0);
  EXPECT_THROW(cipher.DecryptBytes(data), std::logic_error);
}

}  // namespace
