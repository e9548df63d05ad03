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
  // Everything that changes an unturned extent; the escapement does not. Looked up through views,
  // so a hit copies nothing.
  struct KeyView {
    std::string_view face;
    std::string_view text;
    int height = 0;
    int weight = 0;
    unsigned style = 0;  // italic, underline and strike-out bits
    bool operator==(const KeyView&) const = default;
  };
  struct Key {
    std::string face;
    std::string text;
    int height = 0;
    int weight = 0;
    unsigned style = 0;
  };
  static KeyView View(const KeyView& k) { return k; }
  static KeyView View(const Key& k) { return {k.face, k.text, k.height, k.weight, k.style}; }
  struct KeyHash {
    using is_transparent = void;
    template <class K>
    std::size_t operator()(const K& key) const {
      return Hash(View(key));
    }
    static std::size_t Hash(const KeyView& k);
  };
  struct KeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return View(a) == View(b);
    }
  };

  platform::gfx::TextMeasurer* measurer_ = nullptr;
  std::unordered_map<Key, platform::gfx::TextExtent, KeyHash, KeyEqual> extents_;
};
