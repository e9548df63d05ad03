// Hostile input: many mutated streams, checked against zlib where it has an opinion, and the
// decoder's memory use on forged sizes and compression bombs.

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <cstdlib>
#include <new>
#include <random>

#include "main/codecs/deflate64.h"
#include "main/codecs/deflate64_test_streams.h"

// Every allocation of this test binary passes here, so that the largest request can be checked.
namespace {
// Holds the largest request since LargestRequestWhile last set it to 0. It is atomic because
// operator new may run on several threads at once.
std::atomic<std::size_t> largestRequest{0};
void* Allocate(std::size_t n) {
  std::size_t seen = largestRequest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once n is stored or another thread has stored
  // a value at least as large.
  while (n > seen && !largestRequest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
  }
  // malloc(0) may return null, which would look like exhausted memory, while operator new must
  // return a real pointer even for 0 bytes.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// These replacements belong together: Allocate takes its memory from malloc, so each form of
// delete must hand it to free. The sized forms have no use for the size.
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using deflate64_test::B;
using deflate64_test::Bytes;
using deflate64_test::StreamBuilder;
using mdlArcInflate::InflateBytes;
using mdlArcInflate::InflateError;

// Output allowed to a mutated stream: enough for every seed, small enough to keep the run quick.
constexpr std::size_t kMutantMaxOut = 1 << 20;
// The two minimum counts at the end of the mutation test are fractions of this, 2500 and 1000, so
// they move with it.
constexpr int kMutations = 50000;

// Reads two digits and skips one character per byte, so the text needs a separator after the last
// byte too; without it p would step over the terminator.
Bytes Hex(const char* hex) {
  Bytes out;
  for (const char* p = hex; *p; p += 3) out.push_back(static_cast<std::uint8_t>(std::strtol(std::string(p, 2).c_str(), nullptr, 16)));
  return out;
}

Bytes ZlibRaw(const Bytes& input, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  // deflateBound depends on the settings of the stream and so comes after deflateInit2. A buffer
  // of that size lets a single Z_FINISH call complete.
  Bytes out(deflateBound(&z, input.size()) + 16);
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zlib's raw inflate, when it completes the stream within the limit.
std::optional<Bytes> ZlibInflate(const Bytes& stream, std::size_t limit) {
  z_stream z{};
  inflateInit2(&z, -15);
  Bytes out(limit);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  // Damaged streams, cut-off streams and those whose output does not fit the limit all end here
  // and give no reference.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::vector<Bytes> Seeds() {
  std::mt19937 rng(1);
  Bytes text;
  while (text.size() < 3000) {
    const std::string w = std::to_string(rng() % 300) + (rng() % 2 ? " \xf3\xeb. " : " name=");
    text.insert(text.end(), w.begin(), w.end());
  }
  std::vector<Bytes> seeds = {
      Hex("01 05 00 FA FF 68 65 6C 6C 6F "), Hex("00 03 00 FC FF 61 62 63 07 "), Hex("4B 44 00 00 "),
      Hex("4B 04 42 00 "),                   Hex("4B 1C 05 00 00 00 "),          Hex("4B 1C FD FF 07 00 "),
      Hex("03 00 "),
  };
  for (int level : {1, 6, 9}) seeds.push_back(ZlibRaw(text, level, Z_DEFAULT_STRATEGY));
  // The strategies vary the shape of the streams: Z_FIXED uses fixed codes, Z_HUFFMAN_ONLY sends
  // no matches, and Z_RLE allows matches at distance 1 only.
  for (int strategy : {Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) seeds.push_back(ZlibRaw(text, 6, strategy));
  for (bool deflate64 : {false, true}) {
    Bytes ours = text;
    mdlArcDeflate::DeflateBytes(ours, 5, deflate64);
    seeds.push_back(ours);
  }
  return seeds;
}

Bytes Mutate(Bytes s, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < edits; ++i) {
    // A truncation at 0 leaves the stream empty, and the remainder by a size of 0 on the next line
    // is undefined, so such an edit starts with a new byte.
    if (s.empty()) s.push_back(static_cast<std::uint8_t>(rng()));
    const std::size_t at = rng() % s.size();
    switch (rng() % 6) {
      case 0:
      case 1: s[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
      case 2: s[at] = static_cast<std::uint8_t>(rng()); break;
      case 3: s.resize(at); break;
      case 4: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
      default: {
        const std::size_t from = rng() % s.size(), len = std::min<std::size_t>(rng() % 16, s.size() - from);
        // insert may not read its range from the vector it is changing, so the chunk is copied out
        // first.
        const Bytes chunk(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(from + len));
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
      }
    }
  }
  return s;
}

TEST(InflateHostile, MutatedStreamsFailCleanlyOrAgreeWithZlib) {
  const auto seeds = Seeds();
  std::mt19937 rng(20240611);
  int decoded = 0, agreedWithZlib = 0;
  for (int i = 0; i < kMutations; ++i) {
    const Bytes mutant = Mutate(seeds[rng() % seeds.size()], rng);
    for (bool deflate64 : {false, true}) {
      Bytes data = mutant;
      std::optional<std::int32_t> result;
      std::string failure;
      try {
        result = InflateBytes(data, static_cast<std::int32_t>(rng() % 5000), deflate64, kMutantMaxOut);
      } catch (const InflateError& e) {
        failure = e.what();
        ASSERT_EQ(data, mutant) << "a failure must keep the input";
      }
      if (result) {
        ++decoded;
        ASSERT_TRUE(*result == 0 || *result == -1 || *result == -2) << *result;
        ASSERT_LE(data.size(), kMutantMaxOut);
      }
      // zlib's inflate does not decode Deflate64, so only the plain mode has a reference.
      if (deflate64) continue;
      const auto reference = ZlibInflate(mutant, kMutantMaxOut);
      if (!reference) continue;
      if (failure == "the literal/length code is a single 1-bit code") continue;  // zlib allows it
      ASSERT_TRUE(result) << "zlib decodes what we refused: " << failure << " (mutation " << i << ")";
      // The expected size passed in was random, so a wrong one must not turn a good stream into
      // another result.
      ASSERT_EQ(*result, 0);
      ASSERT_EQ(data, *reference) << "mutation " << i;
      ++agreedWithZlib;
    }
  }
  // The mutations must reach the decoding paths, not only the early failures.
  RecordProperty("decoded", decoded);
  RecordProperty("agreed_with_zlib", agreedWithZlib);
  EXPECT_GT(decoded, kMutations / 20);
  EXPECT_GT(agreedWithZlib, kMutations / 50);
}

// The largest single allocation while decoding.
std::size_t LargestRequestWhile(const std::function<void()>& work) {
  // Starting from 0 discards earlier allocations. The counter is shared by the whole binary, so
  // calls must not nest or overlap.
  largestRequest = 0;
  work();
  return largestRequest;
}

TEST(InflateHostile, ForgedSizeAndBombStayWithinTheFirstBufferLimit) {
  constexpr std::size_t k16MiB = std::size_t{16} << 20;
  const Bytes tiny = Hex("01 05 00 FA FF 68 65 6C 6C 6F ");
  const std::size_t forged = LargestRequestWhile([&] {
    Bytes data = tiny;
    // The claimed size is about 2 GB for 5 bytes of output; the bound below fails if the decoder
    // reserves what the claim asks for.
    EXPECT_EQ(InflateBytes(data, INT32_MAX, true, mdlArcInflate::kArchiveMaxOut), 0);
    EXPECT_EQ(data, B("hello"));
  });
  EXPECT_LE(forged, k16MiB + tiny.size());

  // 4 KB of 65,538-byte matches: about 73 MB if nothing stopped it.
  StreamBuilder s;
  s.Header(true, 1).FixedSymbol('a');
  // A match costs 8 bits for the symbol, 16 for the length and 5 for the distance, so 1130 of them
  // take 32,770 bits.
  for (int i = 0; i < 1130; ++i) s.FixedSymbol(285).Bits(0xFFFF, 16).FixedDistance(0);
  s.FixedSymbol(256);
  const Bytes bomb = s.Done();
  // The bomb's output must stay above both limits; otherwise decoding succeeds and ADD_FAILURE
  // reports it.
  for (std::size_t limit : {mdlArcInflate::kPackedTextMaxOut, mdlArcInflate::kArchiveMaxOut}) {
    SCOPED_TRACE(limit);
    const std::size_t largest = LargestRequestWhile([&] {
      Bytes data = bomb;
      try {
        InflateBytes(data, INT32_MAX, true, limit);
        ADD_FAILURE() << "the bomb decoded";
      } catch (const InflateError& e) {
        // The reason is checked as well, so that a mistake in building the stream cannot pass for
        // the size limit at work.
        EXPECT_EQ(e.reason(), mdlArcInflate::InflateFailure::OutputTooLarge);
        EXPECT_EQ(data, bomb);
      }
    });
    EXPECT_LE(largest, limit + bomb.size());
    if (limit == mdlArcInflate::kPackedTextMaxOut) {
      EXPECT_LE(largest, k16MiB + bomb.size());
    }
  }
}

}  // namespace
