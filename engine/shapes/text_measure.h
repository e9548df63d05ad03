#pragma once
// Text extents for the boxes of text shapes. Boxes are measured in whole-pixel fonts and measured
// again on every scale change, so extents are kept per font description, pixel height and text: a
// zoom only measures heights not seen before, with the same results as measuring anew.

#include "platform/gfx/canvas.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

class TextMeasureCache {
 public:
  // Entries kept before the cache starts afresh: enough for every caption of the map at the few
  // heights a zoom range touches, and a bound on memory whatever a host keeps adding.
  static constexpr std::size_t kMaxEntries = 1u << 18;

  // The cache the engine's texts measure through.
  static TextMeasureCache& engine();

  // Measures through `measurer` from now on (the toolkit's own when null) and forgets what the
  // previous one measured.
  void SetMeasurer(platform::gfx::TextMeasurer* measurer);
  platform::gfx::TextMeasurer& Measurer() const;
  platform::gfx::TextExtent Measure(const platform::gfx::Font& font, std::string_view text);
  void Clear() { extents_.clear(); }
  std::size_t Size() const { return extents_.size(); }

 private:
  platform::gfx::TextMeasurer* measurer_ = nullptr;
  std::unordered_map<std::string, platform::gfx::TextExtent> extents_;
};
