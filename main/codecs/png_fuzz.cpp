// Arbitrary bytes as a PNG file, and as raw Deflate data for the inflater alone.
#include <cstddef>
#include <cstdint>
#include <span>

#include "main/codecs/png_inflate.h"
#include "main/codecs/png_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    codecs::PNGLoad png;
    png.OpenPNGfromBytes(bytes);
    const codecs::PNGPicture& picture = png.Picture();
    if (picture.layout != codecs::PNGLayout::None && picture.pixels.size() != picture.stride * size_t(picture.height))
        __builtin_trap();
    codecs::pngInflate(bytes, 1 << 20);
    return 0;
}
