// Arbitrary bytes as a PNG file (decoded, then drawn over a small background with every switch
// on), and as raw Deflate data for the inflater alone.
#include <cstddef>
#include <cstdint>
#include <span>

#include "main/codecs/png_compose.h"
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
    // A background smaller than most pictures and offset into it: reads past it must not happen.
    static const uint32_t back[4 * 3] = {};
    const codecs::BackgroundPixels behind{back, 4, 3, 4, 1, 1};
    codecs::PNGDrawSettings all;
    all.applyTransparency = all.blendAlpha = true;
    const codecs::ComposedImage image = codecs::composePNG(png, all, &behind);
    if (!image.empty() && image.pixels.size() != size_t(image.width) * size_t(image.height))
        __builtin_trap();
    codecs::pngInflate(bytes, 1 << 20);
    return 0;
}
