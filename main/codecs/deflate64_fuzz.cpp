// libFuzzer target for the Deflate64 codec. The first input byte picks the mode; the rest is a
// stream to decode, and the decoded bytes (or the raw input) go through the encoder and back.
//   bit 0: the deflate64 flag   bit 1: also encode the raw input   bits 2..5: encoder level % 10

#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "main/codecs/deflate64.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Output allowed to one fuzz input: room for long matches, small enough for a fast run.
constexpr std::size_t kMaxOut = 1 << 20;

void Check(bool ok) {
  if (!ok) std::abort();
}

// zlib's raw inflate, when it completes the stream within the limit.
bool ZlibInflate(const Bytes& stream, Bytes& out) {
  z_stream z{};
  inflateInit2(&z, -15);
  out.resize(kMaxOut);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Encodes and decodes back; both must give the input.
void RoundTrip(const Bytes& input, int level, bool deflate64) {
  Bytes data = input;
  mdlArcDeflate::DeflateBytes(data, level, deflate64);
  Check(mdlArcInflate::InflateBytes(data, static_cast<std::int32_t>(input.size()), deflate64,
                                    mdlArcInflate::kArchiveMaxOut) == 0);
  Check(data == input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = bytes[0];
  const bool deflate64 = mode & 1;
  const int level = (mode >> 2) % 10;
  const Bytes stream(bytes + 1, bytes + size);

  Bytes data = stream;
  bool decoded = false;
  std::string failure;
  try {
    const std::int32_t r = mdlArcInflate::InflateBytes(data, static_cast<std::int32_t>(size * 4), deflate64, kMaxOut);
    Check(r == 0 || r == -1 || r == -2);
    Check(data.size() <= kMaxOut);
    decoded = true;
  } catch (const mdlArcInflate::InflateError& e) {
    Check(data == stream);
    failure = e.what();
  }
  if (!deflate64) {
    Bytes reference;
    if (ZlibInflate(stream, reference) && failure != "the literal/length code is a single 1-bit code")
      Check(decoded && data == reference);
  }
  if (decoded) RoundTrip(data, level, deflate64);
  if (mode & 2) RoundTrip(stream, level, deflate64);
  return 0;
}
