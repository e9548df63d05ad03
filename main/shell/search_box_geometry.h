#pragma once
// The search text boxes inside the search box frame OrgSearchPNG (428 × 53): tSearch across the
// frame's field, and in editor mode the map object id box tSearch2 at its right end.

namespace search_box {

inline constexpr int kLeft = 18;
inline constexpr int kTop = 12;
inline constexpr int kWidth = 392;
inline constexpr int kHeight = 29;
// The id box: wide enough for a map object id of six digits.
inline constexpr int kIdWidth = 80;
// Room left between the text boxes and the scroll buttons over the frame's right end.
inline constexpr int kGapToButtons = 4;

}  // namespace search_box
