#include "main/codecs/deflate64.h"

namespace mdlArcInflate {

std::int32_t InflateBytes(std::vector<std::uint8_t>& data, std::int32_t outLen, bool deflate64, std::size_t maxOut) {
  (void)data;
  (void)deflate64;
  (void)maxOut;
  if (outLen < 0) throw InflateError(InflateFailure::BadExpectedSize, "negative expected size");
  throw InflateError(InflateFailure::InvalidCode, "decoder not built yet");
}

}  // namespace mdlArcInflate
