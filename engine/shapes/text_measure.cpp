#include "engine/shapes/text_measure.h"

TextMeasureCache& TextMeasureCache::engine() {
  static TextMeasureCache cache;
  return cache;
}

void TextMeasureCache::SetMeasurer(platform::gfx::TextMeasurer* measurer) {
  measurer_ = measurer;
  extents_.clear();
}

platform::gfx::TextMeasurer& TextMeasureCache::Measurer() const {
  return measurer_ ? *measurer_ : platform::gfx::defaultTextMeasurer();
}

platform::gfx::TextExtent TextMeasureCache::Measure(const platform::gfx::Font& font, std::string_view text) {
  // Everything that changes an unturned extent; the escapement does not.
  std::string key;
  key.reserve(font.face.size() + text.size() + 24);
  key += font.face;
  key.push_back('\0');
  key += std::to_string(font.height);
  key.push_back('/');
  key += std::to_string(font.weight);
  key.push_back(font.italic ? 'i' : '-');
  key.push_back(font.underline ? 'u' : '-');
  key.push_back(font.strikeOut ? 's' : '-');
  key.push_back('\0');
  key += text;
  if (auto it = extents_.find(key); it != extents_.end()) return it->second;
  const platform::gfx::TextExtent extent = Measurer().measure(font, text);
  if (extents_.size() >= kMaxEntries) extents_.clear();
  extents_.emplace(std::move(key), extent);
  return extent;
}
