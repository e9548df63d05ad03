#include "main/codecs/deflate64.h"

#include <algorithm>

namespace mdlArcDeflate {

void DeflateBytes(std::vector<std::uint8_t>& data, int level, bool deflate64) {
  (void)deflate64;
  if (level < 0 || level > 9) throw std::invalid_argument("compression level outside 0..9");
  // Placeholder: stored blocks only.
  std::vector<std::uint8_t> out;
  std::size_t n = data.size(), at = 0;
  do {
    std::size_t len = std::min<std::size_t>(65535, n - at);
    out.push_back(at + len == n ? 1 : 0);
    out.push_back(len & 0xFF);
    out.push_back(len >> 8);
    out.push_back(~len & 0xFF);
    out.push_back((~len >> 8) & 0xFF);
    out.insert(out.end(), data.begin() + at, data.begin() + at + len);
    at += len;
  } while (at < n);
  data.swap(out);
}

}  // namespace mdlArcDeflate
