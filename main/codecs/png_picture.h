#pragma once
// A decoded PNG picture as the compositing and drawing stage takes it: pixels in one of a few
// device-independent layouts, rows from the top row down, with what that stage needs besides
// (colour table, palette, transparency data and, for colour-keyed 16-bit pictures, the samples
// before they were cut to 8 bits).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codecs {

enum class PNGLayout {
    None,      // nothing to draw
    Indexed1,  // 1-bit indexes, packed from the most significant bit; 2-entry colour table
    Indexed4,  // 4-bit indexes, high nibble first; 16-entry colour table
    Indexed8,  // one index per byte; 256-entry colour table
    BGR,       // blue, green, red
    BGRA,      // blue, green, red, alpha
};

struct PNGPicture {
    PNGLayout layout = PNGLayout::None;
    int32_t width = 0;
    int32_t height = 0;
    // Bytes from one row to the next: indexed and BGR rows are padded with zeros to a multiple of
    // 4 bytes, BGRA rows are exactly 4 × width.
    size_t stride = 0;
    std::vector<uint8_t> pixels;
    // Indexed layouts: blue, green, red, 0 per entry; entries the picture does not define are black.
    std::vector<uint8_t> colorTable;
    // The PLTE entries as red, green, blue triples (at most 256).
    std::vector<uint8_t> palette;
    // The tRNS data: one alpha per palette entry (never more entries than the palette), a 16-bit
    // big-endian grey, or three 16-bit big-endian red, green, blue values.
    std::vector<uint8_t> transparency;
    // 16-bit grey or RGB pictures with tRNS: the samples before reduction, width × channels per row,
    // so that the colour key is tested at full depth.
    std::vector<uint16_t> samples16;
};

}  // namespace codecs
