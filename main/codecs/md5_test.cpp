/*
 * Checks the MD5 functions against the RFC 1321 vectors, a fixture file and OpenSSL. Three tests
 * loop over one table that gives every hex function the same signature and records its letter
 * case, so a function added to the table is covered by all three. The others test the byte count
 * argument, data fed in pieces, and very large inputs.
 */
#include "main/codecs/md5.h"

#include <openssl/evp.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "main/codecs/testdata/reference_bytes.h"
#include "platform/text/cp1251.h"

namespace {

// The span only borrows the characters, so s must outlive it.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::string lower(std::string s) { return platform::text::lower(s); }

// Every entry point, each giving its result in its own letter case.
struct EntryPoint {
  const char* name;
  bool upper;
  std::function<std::string(std::string_view)> run;
};

// Built once, on first use. HashString returns a byte vector, which its lambda turns back into
// text so that it compares like the others.
const std::vector<EntryPoint>& entryPoints() {
  static const std::vector<EntryPoint> all = {
      {"MD5StringLower", false, [](std::string_view s) { return mdlMD5_2010::MD5StringLower(s); }},
      {"MD5BytesLower", false, [](std::string_view s) { return mdlMD5_2010::MD5BytesLower(bytesOf(s)); }},
      {"MD5BytesLowerOwn", false,
       [](std::string_view s) { return mdlMD5_2010::MD5BytesLowerOwn(bytesOf(s)); }},
      {"HashString", false,
       [](std::string_view s) {
         const auto form = cMD5().HashString(bytesOf(s));
         return std::string(form.begin(), form.end());
       }},
      {"MD5StringUpper", true, [](std::string_view s) { return mdlMD5Halvern::MD5StringUpper(s); }},
      {"MD5BytesUpper", true,
       [](std::string_view s) { return mdlMD5Halvern::MD5BytesUpper(bytesOf(s), 0); }},
  };
  return all;
}

// Expected digests are written in lower case and converted for the entries marked upper.
std::string expectedIn(const EntryPoint& entry, std::string lowerHex) {
  return entry.upper ? platform::text::upper(lowerHex) : lowerHex;
}

TEST(Md5, Rfc1321TestSuiteFromEveryEntryPointInItsCase) {
  struct Case { std::string input; const char* digest; };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {repeat("1234567890", 8),
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& entry : entryPoints())
    for (const auto& c : cases)
      EXPECT_EQ(entry.run(c.input), expectedIn(entry, c.digest)) << entry.name << " «" << c.input << "»";
  // A literal upper-case digest, compared without the case conversion that expectedIn uses.
  EXPECT_EQ(mdlMD5Halvern::MD5StringUpper(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Md5, TextIsHashedAsItsCp1251Bytes) {
  const std::string text = platform::text::fromUtf8("абв");
  // Guards the input itself: unless the three letters became these three bytes, the digests below
  // would prove nothing about cp1251.
  ASSERT_EQ(text, "\xE0\xE1\xE2");
  for (const auto& entry : entryPoints())
    EXPECT_EQ(entry.run(text), expectedIn(entry, "ea98577c7c89e3c4f0f84f8bf584f486")) << entry.name;
}

TEST(Md5, PaddingBoundariesAndRandomArraysMatchPythonHashlib) {
  std::ifstream fixture(CODECS_TESTDATA
                        "/md5_vectors.txt");
  ASSERT_TRUE(fixture);
  std::uint64_t seed;
  std::size_t length;
  std::string digest;
  int count = 0;
  // Each record holds a seed, a length and the expected digest; the first two are enough to
  // rebuild the input.
  while (fixture >> seed >> length >> digest) {
    const auto bytes = referenceBytes(seed, length);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const auto& entry : entryPoints())
      EXPECT_EQ(entry.run(text), expectedIn(entry, digest)) << entry.name << " length " << length;
    ++count;
  }
  // Without this minimum, an empty or shortened fixture would pass with little or nothing
  // compared.
  EXPECT_GT(count, 60);
}

TEST(Md5, ByteCountSelectsAPrefixAndMayNotPassTheEnd) {
  const std::string_view text = "abcdef";
  // This is the digest of "abc", the first three bytes.
  EXPECT_EQ(mdlMD5Halvern::MD5BytesUpper(bytesOf(text), 3), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(mdlMD5Halvern::MD5BytesUpper(bytesOf(text), 6), mdlMD5Halvern::MD5BytesUpper(bytesOf(text), 0));
  EXPECT_THROW(mdlMD5Halvern::MD5BytesUpper(bytesOf(text), 7), std::out_of_range);
}

TEST(Md5, DataFedInUnevenPiecesGivesTheDigestOfTheWhole) {
  const auto bytes = referenceBytes(99, 1000);
  const std::span<const std::uint8_t> all(bytes);
  // The sizes lead update down its different paths: 7 leaves a part-filled block to top up, 64
  // keeps whole blocks aligned until the last piece, and 200 hands over several blocks in one
  // call.
  for (std::size_t piece : {1u, 7u, 63u, 64u, 65u, 200u}) {
    md5::Context context;
    for (std::size_t at = 0; at < all.size(); at += piece)
      context.update(all.subspan(at, std::min(piece, all.size() - at)));
    EXPECT_EQ(context.finish(), md5::digest(all)) << "pieces of " << piece;
  }
}

// An independent implementation to compare with. A failed call throws, which fails the test
// instead of comparing an unset buffer.
std::string opensslMd5(std::span<const std::uint8_t> bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int outLength = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &outLength, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("EVP_Digest failed");
  md5::Digest d;
  std::copy(out, out + d.size(), d.begin());
  return md5::toHex(d, md5::HexCase::Lower);
}

// Inputs of 2^28 bytes and more used to hit a 32-bit bit counter; they must get their true digest.
TEST(Md5, InputsAroundTwoToThe28BytesGetTheirTrueDigest) {
  // 2^28 bytes are 2^31 bits, one more than a signed 32-bit number can hold.
  constexpr std::size_t kBound = std::size_t{1} << 28;
  std::vector<std::uint8_t> buffer(kBound + 1);
  // i * 131 alone repeats every 256 bytes; the shifted term changes the pattern from one 4096-byte
  // stretch to the next.
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = std::uint8_t(i * 131 + (i >> 12));
  const std::span<const std::uint8_t> all(buffer);

  // One byte below the bound, the bound itself and one byte above it, each through a different
  // function.
  EXPECT_EQ(mdlMD5_2010::MD5BytesLower(all.first(kBound - 1)), opensslMd5(all.first(kBound - 1)));
  EXPECT_EQ(lower(mdlMD5Halvern::MD5BytesUpper(all, kBound)), opensslMd5(all.first(kBound)));
  EXPECT_EQ(mdlMD5_2010::MD5BytesLowerOwn(all), opensslMd5(all));
}

}  // namespace
