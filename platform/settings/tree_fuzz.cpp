// Any bytes parse without a crash, and what the parser took is written back and read again exactly.
#include "platform/settings/tree.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = platform::settings::parseSettingsText(
      std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string text = platform::settings::formatSettingsText(parsed.root);
  const auto again = platform::settings::parseSettingsText(text);
  if (!again.problems.empty() || !(again.root == parsed.root)) std::abort();
  return 0;
}
