// Any byte string is a page: loading and laying it out must never crash or hang.
#include "main/html/html_renderer.h"
#include "platform/gfx/surface_fixed.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  html::HtmlRenderer renderer;
  renderer.setLoadImage([](const std::string& source, const std::string&) {
    // Some sources have pictures, so both the picture and the empty-box paths run.
    static const auto picture = std::make_shared<platform::gfx::Picture>(
        platform::gfx::Picture{3, 2, std::vector<std::uint32_t>(6, 0xFF00FF00u)});
    return source.size() % 2 == 0 ? picture : nullptr;
  });
  renderer.setLogSink([](const std::string&) {});
  renderer.load(std::string_view(reinterpret_cast<const char*>(data), size));
  platform::gfx::FixedSurface surface(300, 100);
  renderer.layout(surface, 300);
  return 0;
}
