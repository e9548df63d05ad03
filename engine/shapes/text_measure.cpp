/*
 * Answers text extents from a hash table and turns to the measurer on a miss. Lookups go through
 * string views; a miss stores its own copies of face and text, so the caller's strings may go
 * afterwards. Replacing the measurer empties the table, because extents of two measurers must not
 * mix.
 */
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

std::size_t TextMeasureCache::KeyHash::Hash(const KeyView& k) {
  std::size_t h = std::hash<std::string_view>{}(k.text);
  // Boost's combining step: spreads each part over the whole word.
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(std::hash<std::string_view>{}(k.face));
  mix(static_cast<std::size_t>(static_cast<unsigned>(k.height)));
  // The style fills three bits, so the weight is shifted clear of them: weight 700 in italics
  // gives 5601.
  mix((static_cast<std::size_t>(static_cast<unsigned>(k.weight)) << 3) | k.style);
  return h;
}

platform::gfx::TextExtent TextMeasureCache::Measure(const platform::gfx::Font& font, std::string_view text) {
  const unsigned style = (font.italic ? 1u : 0u) | (font.underline ? 2u : 0u) | (font.strikeOut ? 4u : 0u);
  const KeyView key{font.face, text, font.height, font.weight, style};
  if (auto it = extents_.find(key); it != extents_.end()) return it->second;
  const platform::gfx::TextExtent extent = Measurer().measure(font, text);
  // Emptied before the insertion, so the table stays within kMaxEntries.
  if (extents_.size() >= kMaxEntries) extents_.clear();
  extents_.emplace(Key{std::string(font.face), std::string(text), font.height, font.weight, style}, extent);
  return extent;
}
