#pragma once
// Test pictures for the PNG decoder: written by libpng or assembled chunk by chunk, and read back
// by libpng as the reference.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/codecs/png_picture.h"

namespace codecs::test {

using Bytes = std::vector<uint8_t>;

struct PictureRecipe {
    uint32_t width = 1;
    uint32_t height = 1;
    int colorType = 6;
    int depth = 8;
    bool interlaced = false;
    int filter = -1;         // a PNG_FILTER_* value forcing one filter on every row; -1: libpng's choice
    int zlibLevel = 6;
    bool fixedCodes = false; // Z_FIXED strategy
    bool transparency = false;
    size_t idatSize = 8192;  // libpng's compression buffer: small values split the data into many IDATs
};

// Samples of a test picture, row by row as libpng takes them (16-bit samples big-endian).
Bytes samplePixels(const PictureRecipe& recipe);
Bytes writeWithLibpng(const PictureRecipe& recipe);

struct LibpngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    Bytes pixels;           // rows without padding
    Bytes transparency;     // palette alphas, or the colour key as 16-bit big-endian values
};
// Reads with the transforms that give 8-bit grey, grey+alpha, RGB or RGBA; `keep16` reads 16-bit
// samples as they are instead (big-endian).
LibpngPicture readWithLibpng(const Bytes& png, bool keep16 = false);

// Our picture expanded to RGBA (alpha 255 where the layout has none).
Bytes expandToRgba(const PNGPicture& picture);

// Chunk-level assembly.
Bytes bigEndian32(uint32_t value);
Bytes chunk(std::string_view type, const Bytes& data);
Bytes pngFile(const std::vector<Bytes>& chunks);
Bytes header(uint32_t width, uint32_t height, int depth, int colorType, int interlace = 0);
Bytes zlibCompress(const Bytes& data, int level = 9);
Bytes zlibUncompress(const Bytes& data, size_t expected);
// The data of every IDAT chunk of a file, joined.
Bytes idatData(const Bytes& png);

// Writes a Deflate stream bit by bit, for blocks no encoder we have would write.
class BitWriter {
public:
    void bits(uint32_t value, unsigned count);
    // A Huffman code is sent from its most significant bit.
    void code(uint32_t code, unsigned length);
    Bytes finish();

private:
    Bytes bytes_;
    uint32_t buffer_ = 0;
    unsigned count_ = 0;
};
// The canonical codes of a set of code lengths.
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths);

}  // namespace codecs::test
