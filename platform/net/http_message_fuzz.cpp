// Reads arbitrary bytes as an HTTP answer, split where the first byte says, then closed.
#include "platform/net/http_message.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The low six bits of the first byte set the piece size, 1 to 64, and its top bit whether the
  // body is drained between feeds: 0x85 gives pieces of 6 with draining.
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view wire(reinterpret_cast<const char*>(data + 1), size - 1);
  platform::net::HttpMessageReader::Limits limits;
  limits.maxHead = 4096;
  limits.maxInterim = 4;
  limits.maxBody = 1 << 16;
  platform::net::HttpMessageReader reader(limits);
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    reader.feed(wire.substr(at, piece));
    if (data[0] & 0x80) reader.takeBody();
  }
  reader.finish();
  if (reader.done() && reader.consumed() > wire.size()) __builtin_trap();
  // bodyBytes() also counts what takeBody() removed, so draining cannot hide an overrun.
  if (reader.bodyBytes() > limits.maxBody) __builtin_trap();
  return 0;
}
