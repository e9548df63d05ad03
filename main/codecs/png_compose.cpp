/*
 * Turns a decoded PNG picture into opaque 32-bit pixels, mixing it with a background where the
 * settings ask for it. composePNG makes a Composer for a single run, which decides once for the
 * whole picture whether it is keyed and whether it is blended. Each pixel then passes through
 * pixel for colour and alpha, blended for the mix, and pack for the output format. The Composer
 * refers to the caller's picture and background without copying them, so both must stay alive
 * during the run.
 */
#include "main/codecs/png_compose.h"

#include <cstddef>

namespace codecs {
namespace {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

uint32_t pack(Rgb c) { return 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

// High byte first, as PNG stores its numbers; data must hold at least at + 2 bytes.
uint16_t bigEndian16(const std::vector<uint8_t>& data, size_t at)
{
    return static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
}

// The index of pixel x in an indexed row.
unsigned indexAt(const PNGPicture& p, const uint8_t* row, size_t x)
{
    switch (p.layout) {
    // The leftmost pixel sits in the highest bit: pixel 10 is in byte 1, shifted down by 5.
    case PNGLayout::Indexed1: return row[x / 8] >> (7 - x % 8) & 1u;
    case PNGLayout::Indexed4: return row[x / 2] >> (x % 2 ? 0 : 4) & 0xFu;
    default: return row[x];
    }
}

Rgb tableColour(const PNGPicture& p, unsigned index)
{
    // Entries take four bytes with blue first. An index past the table gives black.
    const size_t at = size_t{index} * 4;
    if (at + 2 >= p.colorTable.size())
        return {};
    return {p.colorTable[at + 2], p.colorTable[at + 1], p.colorTable[at]};
}

// One pixel of the picture with its alpha: 255 unless the picture carries alpha or is keyed.
struct Pixel {
    Rgb colour;
    uint8_t alpha = 255;
};

class Composer {
public:
    Composer(const PNGLoad& png, const PNGDrawSettings& settings, const BackgroundPixels* background)
        : png_(png), p_(png.Picture()), settings_(settings), background_(background)
    {
        // Red is in the lowest byte of either source: 0x00030201 becomes red 1, green 2, blue 3.
        const uint32_t plain = settings.ownColorOn ? settings.ownColor : png.BkgdColor();
        plain_ = {static_cast<uint8_t>(plain & 0xFF), static_cast<uint8_t>(plain >> 8 & 0xFF),
                  static_cast<uint8_t>(plain >> 16 & 0xFF)};
    }

    ComposedImage run()
    {
        ComposedImage out;
        if (p_.layout == PNGLayout::None || p_.width <= 0 || p_.height <= 0 || p_.pixels.empty())
            return out;
        const int type = png_.ColorType();
        const bool alphaPicture = type == 4 || type == 6;
        const bool keyed = !alphaPicture && settings_.applyTransparency && png_.HaveTransparence() &&
                           !p_.transparency.empty();
        // When this is false the stored colours go out unchanged, even for pixels whose alpha is
        // 0.
        const bool blend = alphaPicture ? settings_.blendAlpha : keyed;
        out.width = p_.width;
        out.height = p_.height;
        out.pixels.resize(size_t(p_.width) * size_t(p_.height));
        for (int y = 0; y < p_.height; ++y) {
            const uint8_t* row = p_.pixels.data() + size_t(y) * p_.stride;
            for (int x = 0; x < p_.width; ++x) {
                Pixel px = pixel(row, x, y, type, keyed);
                if (blend)
                    px.colour = blended(px, x, y);
                out.pixels[size_t(y) * size_t(p_.width) + size_t(x)] = pack(px.colour);
            }
        }
        return out;
    }

private:
    Pixel pixel(const uint8_t* row, int x, int y, int type, bool keyed) const
    {
        const size_t ux = size_t(x);
        Pixel px;
        if (p_.layout == PNGLayout::BGR) {
            const uint8_t* s = row + ux * 3;
            px.colour = {s[2], s[1], s[0]};
            if (keyed)
                px.alpha = rgbKeyed(s, ux, size_t(y)) ? 0 : 255;
            return px;
        }
        if (p_.layout == PNGLayout::BGRA) {
            const uint8_t* s = row + ux * 4;
            px.colour = {s[2], s[1], s[0]};
            px.alpha = s[3];
            return px;
        }
        const unsigned index = indexAt(p_, row, ux);
        px.colour = tableColour(p_, index);
        if (!keyed)
            return px;
        if (type == 3) {
            // The transparency list may be shorter than the palette: with three entries, index 5
            // is opaque.
            px.alpha = index < p_.transparency.size() ? p_.transparency[index] : 255;
            return px;
        }
        // Grey: the key is compared with the sample at the picture's own depth.
        const uint16_t key = bigEndian16(p_.transparency, 0);
        const unsigned sample = png_.Bitdepht() == 16 && !p_.samples16.empty()
                                    ? p_.samples16[size_t(y) * size_t(p_.width) + ux]
                                    : index;
        px.alpha = sample == key ? 0 : 255;
        return px;
    }

    bool rgbKeyed(const uint8_t* bgr, size_t x, size_t y) const
    {
        const uint16_t r = bigEndian16(p_.transparency, 0);
        const uint16_t g = bigEndian16(p_.transparency, 2);
        const uint16_t b = bigEndian16(p_.transparency, 4);
        // At 8 bits 0x1234 and 0x1235 both become 0x12, so a 16-bit key has to be compared with
        // the full samples.
        if (png_.Bitdepht() == 16 && !p_.samples16.empty()) {
            const uint16_t* s = p_.samples16.data() + (y * size_t(p_.width) + x) * 3;
            return s[0] == r && s[1] == g && s[2] == b;
        }
        // The picture bytes run blue, green, red while the key runs red, green, blue.
        return bgr[2] == r && bgr[1] == g && bgr[0] == b;
    }

    Rgb backgroundAt(int x, int y) const
    {
        if (!background_ || !background_->pixels)
            return plain_;
        // With an offset of -1, image column 0 falls outside and gets the plain colour, and column
        // 1 reads background column 0.
        const long bx = long(background_->offsetX) + x;
        const long by = long(background_->offsetY) + y;
        if (bx < 0 || by < 0 || bx >= background_->width || by >= background_->height)
            return plain_;
        const uint32_t v = background_->pixels[size_t(by) * size_t(background_->stride) + size_t(bx)];
        return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    }

    Rgb blended(const Pixel& px, int x, int y) const
    {
        // An opaque pixel needs no background look-up.
        if (px.alpha == 255)
            return px.colour;
        const Rgb b = backgroundAt(x, y);
        return {blendSample(px.colour.r, b.r, px.alpha), blendSample(px.colour.g, b.g, px.alpha),
                blendSample(px.colour.b, b.b, px.alpha)};
    }

    const PNGLoad& png_;
    const PNGPicture& p_;
    PNGDrawSettings settings_;
    const BackgroundPixels* background_;
    Rgb plain_;
};

}  // namespace

uint8_t blendSample(uint8_t foreground, uint8_t background, uint8_t alpha)
{
    // The two shortcuts give what the formula would: 200 at alpha 255 is (51000 + 255) / 256,
    // which rounds down to 200.
    if (alpha == 255)
        return foreground;
    if (alpha == 0)
        return background;
    // The sum is at most 255 × 255 + 255 = 65280, and 65280 / 256 = 255, so the result fits a
    // byte.
    return static_cast<uint8_t>((unsigned{foreground} * alpha + unsigned{background} * (255u - alpha) + 255u) / 256u);
}

ComposedImage composePNG(const PNGLoad& png, const PNGDrawSettings& settings, const BackgroundPixels* background)
{
    return Composer(png, settings, background).run();
}

}  // namespace codecs
