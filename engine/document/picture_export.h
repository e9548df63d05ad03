#pragma once
// Pictures of the drawing: the 24-bit bottom-up bitmap the exports render into, and the writer that
// turns a device-independent bitmap into a PNG file.

#include "platform/sys/clock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VTXGlobalNS {

// The largest side of an exported raster: beyond it the picture could not be shown or printed
// by any program a user has, and its memory would be out of proportion.
inline constexpr int kMaxExportSide = 16384;

// A tEXt chunk; compression −1 is uncompressed text (the only kind written).
struct PngText {
  std::string key;
  std::string text;
  int compression = -1;
};

// What SaveDibAsPng writes. `header` points at a 40- or 108-byte info header followed by its
// colour masks or colour table; `bits` at the rows, bottom row first, each padded to 4 bytes.
struct PngSaveRequest {
  const std::uint8_t* header = nullptr;
  std::size_t headerBytes = 0;  // the whole block: header, masks or colour table
  const std::uint8_t* bits = nullptr;
  std::size_t bitsBytes = 0;
  int colorType = 2;  // 0 grey, 2 RGB, 3 palette
  bool interlace = false;
  double gamma = -1;  // a gAMA chunk when greater than 0
  std::vector<PngText> texts;
  bool time = false;  // a tIME chunk with the clock's UTC time
  const platform::sys::Clock* clock = nullptr;  // the system clock when null
  const std::uint8_t* transparency = nullptr;
  int transparencyCount = 0;  // 0–256
  const std::uint8_t* transparencyColor = nullptr;  // an RGB triple (as png_color_16: 5 words)
};

// Encodes the bitmap as PNG into `out`. False, `out` empty, for a bitmap it cannot take (any
// header size but 40 or 108, a compression other than none or bit fields, a combination of colour
// type and depth outside its table, a truncated block) or when the encoder fails.
bool SaveDibAsPng(const PngSaveRequest& request, std::string& out);

}  // namespace VTXGlobalNS
