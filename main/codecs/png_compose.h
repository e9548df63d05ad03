#pragma once
// The last stage of drawing a decoded PNG picture: tRNS transparency and alpha blended over a
// background, or the picture as stored. Qt-free: the background comes in as plain pixels and the
// result goes out as 32-bit pixels, which the caller copies into its target.
//
// The blend of one sample: F at alpha 255, B at alpha 0, otherwise (F × A + B × (255 − A) + 255)
// ÷ 256 rounded down. The background pixel behind image pixel (x, y) is the background's pixel at
// offset + (x, y); where that lies outside the background (or there is none) the plain colour
// stands in.

#include <cstdint>
#include <vector>

#include "main/codecs/png_load.h"

namespace codecs {

struct PNGDrawSettings {
    bool applyTransparency = false;  // SetTrans: a picture with tRNS is keyed and blended
    bool blendAlpha = false;         // SetAlpha: grey+alpha and RGBA pictures are blended
    bool ownColorOn = false;         // SetOwnBkgndColor: the plain colour is ownColor, not bKGD
    uint32_t ownColor = 0;           // red in the lowest byte; only the low three bytes count
};

// Pixels as 0xAARRGGBB (the alpha byte is ignored), `stride` pixels from one row to the next.
struct BackgroundPixels {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int offsetX = 0;  // where the image's top-left pixel lies in the background
    int offsetY = 0;
};

// 0xFFRRGGBB per pixel, rows top down, exactly width × height; empty when there is nothing to
// draw (no picture decoded, or a layout the stage cannot draw).
struct ComposedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
};

uint8_t blendSample(uint8_t foreground, uint8_t background, uint8_t alpha);

// `background` may be null: every background pixel then has the plain colour.
ComposedImage composePNG(const PNGLoad& png, const PNGDrawSettings& settings, const BackgroundPixels* background);

}  // namespace codecs
