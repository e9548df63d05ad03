// Hostile update lists: the reader either refuses them or yields lines that hold what it promises.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/update_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  updater::UpdateList list;
  if (!updater::ReadUpdateList(std::string_view(reinterpret_cast<const char*>(data), size), list).empty()) return 0;
  if (list.lines.empty() || list.date.size() != 19) std::abort();
  for (const auto& line : list.lines) {
    if (line.size < 0 || line.hash.size() != 32) std::abort();
    (void)updater::IsSafeListPath(line.path);
  }
  return 0;
}
