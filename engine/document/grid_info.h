#pragma once
// The document's grid settings as a plain value. Drawing and snapping to it belong to the window.

#include "engine/document/application.h"
#include "engine/shapes/geometry.h"

#include <cstdint>

struct CVTXGridInfo {
  bool shown = false;
  bool snap = false;
  CDPoint centre;
  // 0.3 inch: the grid of a drawing in the default unit.
  CDSize step{0.00762, 0.00762};
  // Grid lines closer than this many pixels are not drawn.
  CSizeI minStep{8, 8};
  // Grey at the opacity of a faint guide.
  std::uint32_t color = 0x20800000;

  friend bool operator==(const CVTXGridInfo&, const CVTXGridInfo&) = default;
};
