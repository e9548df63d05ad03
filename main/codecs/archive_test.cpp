/*
 * Checks that sealed archives open to the same bytes and that cut, altered or wrongly keyed ones
 * throw ArchiveError without large allocations. For the latter the global allocation operators are
 * replaced, and each request goes through counted(), which records the largest size. A test sets
 * largestRequest to 0, runs the operation and then compares the record with a bound. Damaged files
 * are made by deciphering a sealed one, changing its bytes and enciphering it again.
 */
#include "main/codecs/archive.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <new>
#include <random>

#include <gtest/gtest.h>

#include "main/codecs/testdata/deflate64_ready.h"
#include "main/codecs/testdata/reference_bytes.h"
#include "main/codecs/ultra.h"
#include "platform/settings/store.h"

// Every allocation of this test binary passes here, so that a test can see the largest single
// request an operation made.
namespace {
// Constant initialisation makes the counter ready before any static object allocates during
// start-up.
std::atomic<std::size_t> largestRequest{0};

void* counted(std::size_t size) {
  std::size_t seen = largestRequest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
  // has recorded one at least as large.
  while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
  }
  // malloc(0) may return null, which would look like a failure, so an empty request asks for one
  // byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
// The library's temporary buffers (stable_sort's) ask through the nothrow forms: they must come
// from the same heap as the deletes below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // An exception leaving this noexcept function would end the program, so failure becomes the null
  // pointer that nothrow callers expect.
  try {
    return counted(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<std::uint8_t>;

const fixed_values::ArchivePasswords kKeys{"Qw7rTb2Kp9e", "Rz8vHq51tJp6w"};
constexpr std::size_t kMiB = std::size_t{1} << 20;

Bytes containerText(std::size_t size) {
  // Text-like content: compressible, but not trivially so.
  const Bytes noise = referenceBytes(size, size);
  Bytes text(size);
  // Taking the remainder by 8 leaves only the letters a to h.
  for (std::size_t i = 0; i < size; ++i) text[i] = std::uint8_t('a' + noise[i] % 8);
  return text;
}

// The plain bytes of a file (length in front and stream), enciphered with the archive keys.
Bytes encipher(Bytes plain, const fixed_values::ArchivePasswords& keys = kKeys) {
  // Each call keys a new cipher and runs it over length and stream together, the same way
  // SealArchive does.
  ULTRA cipher;
  cipher.SetKeys(keys.first, keys.second);
  cipher.EncryptBytes(plain);
  return plain;
}

Bytes decipher(Bytes file) {
  ULTRA cipher;
  cipher.SetKeys(kKeys.first, kKeys.second);
  cipher.DecryptBytes(file);
  return file;
}

TEST(SealedArchive, PasswordsComeFromTheSettingsWithTheSharedPairAsDefault) {
  // The process id keeps test runs going on at the same time from sharing one settings file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("archive_passwords_" + std::to_string(::getpid()) + ".ini");
  std::filesystem::remove(file);
  const platform::settings::Store store(file);

  auto keys = fixed_values::archivePasswords(store);
  EXPECT_EQ(keys.first, kKeys.first);
  EXPECT_EQ(keys.second, kKeys.second);

  ASSERT_TRUE(store.saveSetting("qelvarru", "torvel2009", "ArchivePassword1", "OtherPass01"));
  // An empty second password is taken as it is, while an empty first one, tried further down,
  // gives way to the default.
  ASSERT_TRUE(store.saveSetting("qelvarru", "torvel2009", "ArchivePassword2", ""));
  keys = fixed_values::archivePasswords(store);
  EXPECT_EQ(keys.first, "OtherPass01");
  EXPECT_EQ(keys.second, "");

  ASSERT_TRUE(store.saveSetting("qelvarru", "torvel2009", "ArchivePassword1", ""));
  EXPECT_EQ(fixed_values::archivePasswords(store).first, kKeys.first);  // the cipher needs a key 1
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + ".lock");
}

TEST(SealedArchive, SealedContainersOpenToTheSameBytes) {
  SKIP_UNTIL_DEFLATE64_READY();
  for (std::size_t size : {std::size_t{0}, std::size_t{1000}, kMiB}) {
    const Bytes plain = containerText(size);
    const Bytes file = SealArchive(plain, kKeys);
    const Bytes inside = decipher(file);
    // Even an empty container yields the four length bytes and at least one byte of stream.
    ASSERT_GE(inside.size(), 5u);
    // The lowest byte comes first: 1000 is 0x3E8, stored as E8 03 00 00.
    EXPECT_EQ(inside[0] | inside[1] << 8 | inside[2] << 16 | inside[3] << 24, int(size));
    EXPECT_EQ(OpenArchive(file, kKeys), plain) << size;
    EXPECT_EQ(OpenArchive(file), plain) << size;  // no settings file: the shared pair
  }
}

TEST(SealedArchive, CutOrMisleadingFilesAreRefused) {
  SKIP_UNTIL_DEFLATE64_READY();
  const Bytes plain = containerText(5000);
  const Bytes file = SealArchive(plain, kKeys);
  // Keeping 0 or 3 bytes cuts into the length field itself. From 4 on the length is whole and the
  // stream is what is missing or incomplete.
  for (std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{5}, file.size() / 2, file.size() - 1})
    EXPECT_THROW(OpenArchive(std::span(file).first(keep), kKeys), ArchiveError) << keep;

  // The stream stays intact and only the length lies: one too few, one too many, none, and one
  // above the ceiling.
  for (std::uint32_t length : {4999u, 5001u, 0u, 0xFFFFFFF0u}) {
    Bytes inside = decipher(file);
    for (int i = 0; i < 4; ++i) inside[i] = std::uint8_t(length >> (8 * i));
    largestRequest = 0;
    EXPECT_THROW(OpenArchive(encipher(inside), kKeys), ArchiveError) << length;
    // The decoder's first buffer is at most 16 MiB whatever the length claims; the file size is
    // added for copies of the input.
    EXPECT_LE(largestRequest.load(), 16 * kMiB + file.size()) << length;
  }
}

// No decoder is needed here, since the length is refused before decoding, so this test does not
// wait for it.
TEST(SealedArchive, LengthAboveTheCeilingIsRefusedWithoutAllocatingIt) {
  Bytes inside = {0xF0, 0xFF, 0xFF, 0xFF, 0x03, 0x00};
  largestRequest = 0;
  EXPECT_THROW(OpenArchive(encipher(inside), kKeys), ArchiveError);
  // The record is read before the last check below, whose 64 MiB + 1 input is itself a huge
  // request.
  EXPECT_LT(largestRequest.load(), kMiB);

  inside = {0x01, 0x00, 0x00, 0x04, 0x03, 0x00};  // 64 MiB + 1
  EXPECT_THROW(OpenArchive(encipher(inside), kKeys), ArchiveError);
  EXPECT_THROW(SealArchive(Bytes(64 * kMiB + 1), kKeys), ArchiveError);
}

TEST(SealedArchive, WrongKeysAndRandomFilesThrowWithoutHugeAllocations) {
  SKIP_UNTIL_DEFLATE64_READY();
  const Bytes file = SealArchive(containerText(20000), kKeys);
  std::mt19937_64 random(20110304);
  const auto randomKey = [&random](std::size_t minLength) {
    // Keys have minLength to minLength + 15 characters from codes 33 to 126. The first key is
    // asked for with at least one character, the second may be empty.
    std::string key(minLength + random() % 16, ' ');
    for (auto& c : key) c = char(33 + random() % 94);
    return key;
  };

  largestRequest = 0;
  for (int i = 0; i < 1000; ++i) {
    const fixed_values::ArchivePasswords keys{randomKey(1), randomKey(0)};
    EXPECT_THROW(OpenArchive(file, keys), ArchiveError) << keys.first << " / " << keys.second;
  }
  // This bounds the largest single request over all 1000 attempts, not their sum.
  EXPECT_LE(largestRequest.load(), 16 * kMiB + file.size());

  std::size_t largestFile = 0;
  largestRequest = 0;
  for (int i = 0; i < 1000; ++i) {
    // Lengths run from 0 to 4095, so files too short for the length field can occur too.
    const Bytes noise = referenceBytes(random(), random() % 4096);
    largestFile = std::max(largestFile, noise.size());
    EXPECT_THROW(OpenArchive(noise, kKeys), ArchiveError) << i;
  }
  EXPECT_LE(largestRequest.load(), 16 * kMiB + largestFile);
}

}  // namespace
