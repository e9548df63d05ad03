// Drawing decoded PNG pictures over a background: the blend formula, colour keys at every depth,
// and libpng's own tRNS expansion as the reference.

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <stdexcept>

#include "main/codecs/png_compose.h"
#include "main/codecs/png_test_support.h"

namespace codecs {
namespace {

using test::Bytes;

PNGLoad decode(const Bytes& bytes)
{
    PNGLoad png;
    png.OpenPNGfromBytes(bytes);
    EXPECT_EQ(png.ErrorNumber(), 0) << png.ErrorDetail();
    return png;
}

// A background whose every pixel tells where it is, so a wrong offset shows at once.
struct PatternBackground {
    PatternBackground(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h))
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t(x & 0xFF) << 16 |
                                                            uint32_t(y & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
    }
    BackgroundPixels at(int ox, int oy) const { return {pixels.data(), width, height, width, ox, oy}; }
    uint32_t pixel(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    int width, height;
    std::vector<uint32_t> pixels;
};

uint8_t channel(uint32_t v, int shift) { return static_cast<uint8_t>(v >> shift); }

TEST(PNGCompose, BlendFormula)
{
    struct Case {
        uint8_t f, b, a, want;
    } cases[] = {
        {200, 100, 128, 150},  // 150.6 rounds down
        {255, 0, 128, 128},    // white over black, half transparent
        {200, 100, 255, 200},  // opaque: the picture
        {200, 100, 0, 100},    // transparent: the background
        {0, 255, 1, 254},      // (0 + 255 × 254 + 255) / 256 = 254.0
    };
    for (const Case& c : cases)
        EXPECT_EQ(blendSample(c.f, c.b, c.a), c.want) << int(c.f) << " " << int(c.b) << " " << int(c.a);
}

// Reads a picture through libpng with tRNS turned into alpha, as 8-bit RGBA.
Bytes libpngRgbaWithTransparency(const Bytes& bytes, uint32_t& width, uint32_t& height)
{
    struct Reader {
        const Bytes* data;
        size_t pos;
    } reader{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng could not read the test picture");
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->pos + n > r->data->size())
            png_error(p, "short");
        std::memcpy(out, r->data->data() + r->pos, n);
        r->pos += n;
    });
    png_read_info(png, info);
    png_set_expand(png);
    png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    Bytes out(size_t(width) * height * 4);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = out.data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// Every colour type and depth, with and without tRNS, drawn at (100, 40) of a background: the
// result equals libpng's expansion blended by the formula over the background from (100, 40).
TEST(PNGCompose, MatchesLibpngExpansionBlendedOverTheBackground)
{
    struct Case {
        int colorType, depth;
        bool transparency;
    } cases[] = {
        {0, 1, true},  {0, 2, true},  {0, 4, true},  {0, 8, true},  {0, 16, true}, {0, 8, false},
        {2, 8, true},  {2, 16, true}, {2, 8, false}, {3, 1, true},  {3, 2, true},  {3, 4, true},
        {3, 8, true},  {3, 8, false}, {4, 8, false}, {4, 16, false}, {6, 8, false}, {6, 16, false},
    };
    const PatternBackground background(400, 300);
    const BackgroundPixels at = background.at(100, 40);
    PNGDrawSettings settings;
    settings.applyTransparency = settings.blendAlpha = true;
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            test::PictureRecipe recipe;
            recipe.width = 37;
            recipe.height = 11;
            recipe.colorType = c.colorType;
            recipe.depth = c.depth;
            recipe.transparency = c.transparency;
            recipe.interlaced = interlaced;
            const Bytes file = test::writeWithLibpng(recipe);
            const ComposedImage image = composePNG(decode(file), settings, &at);
            uint32_t w = 0, h = 0;
            const Bytes rgba = libpngRgbaWithTransparency(file, w, h);
            ASSERT_EQ(image.width, int(w));
            ASSERT_EQ(image.height, int(h));
            int transparent = 0, mismatches = 0;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* s = rgba.data() + (size_t(y) * w + x) * 4;
                    const uint32_t b = background.pixel(100 + int(x), 40 + int(y));
                    const uint32_t got = image.pixels[size_t(y) * w + x];
                    transparent += s[3] == 0;
                    mismatches += channel(got, 16) != blendSample(s[0], channel(b, 16), s[3]) ||
                                  channel(got, 8) != blendSample(s[1], channel(b, 8), s[3]) ||
                                  channel(got, 0) != blendSample(s[2], channel(b, 0), s[3]) ||
                                  channel(got, 24) != 0xFF;
                }
            EXPECT_EQ(mismatches, 0) << "type " << c.colorType << " depth " << c.depth << " tRNS " << c.transparency
                                     << " interlaced " << interlaced;
            if (c.transparency && c.colorType == 3) {
                EXPECT_GT(transparent, 0) << "the fixture must show the background somewhere";
            }
        }
    }
}

// A 16-bit RGB picture whose two pixels reduce to the same 8-bit colour: only the one equal to
// the key at full depth shows the background. Without SetTrans both are drawn as stored, and an
// image with alpha but SetAlpha off keeps its stored samples.
TEST(PNGCompose, KeysAndSwitches)
{
    const Bytes raw = {0,                                   // filter: none
                       0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,  // the key
                       0x12, 0x35, 0x56, 0x78, 0x9A, 0xBC}; // reduces alike, not the key
    const Bytes keyed = test::pngFile({test::header(2, 1, 16, 2),
                                       test::chunk("tRNS", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}),
                                       test::chunk("IDAT", test::zlibCompress(raw)), test::chunk("IEND", {})});
    const Bytes rgba = test::pngFile({test::header(2, 1, 8, 6),
                                      test::chunk("IDAT", test::zlibCompress({0, 10, 20, 30, 0, 40, 50, 60, 128})),
                                      test::chunk("IEND", {})});
    const uint32_t back = 0xFF0000FFu;  // blue
    const std::vector<uint32_t> one = {back, back};
    const BackgroundPixels bg{one.data(), 2, 1, 2, 0, 0};
    const PNGLoad keyedPng = decode(keyed);
    const PNGLoad rgbaPng = decode(rgba);

    PNGDrawSettings on;
    on.applyTransparency = on.blendAlpha = true;
    const PNGDrawSettings off;
    struct Case {
        const char* what;
        const PNGLoad* png;
        const PNGDrawSettings* settings;
        uint32_t first, second;
    } cases[] = {
        {"16-bit key, SetTrans", &keyedPng, &on, back, 0xFF12569Au},
        {"16-bit key, no SetTrans", &keyedPng, &off, 0xFF12569Au, 0xFF12569Au},
        {"RGBA, SetAlpha", &rgbaPng, &on, back, 0xFF14199Du},
        {"RGBA, no SetAlpha: samples as stored", &rgbaPng, &off, 0xFF0A141Eu, 0xFF28323Cu},
    };
    for (const Case& c : cases) {
        const ComposedImage image = composePNG(*c.png, *c.settings, &bg);
        ASSERT_EQ(image.pixels.size(), 2u) << c.what;
        EXPECT_EQ(image.pixels[0], c.first) << c.what;
        EXPECT_EQ(image.pixels[1], c.second) << c.what;
    }
}

// Without a background, or where the picture reaches past it, the plain colour stands in: the own
// colour when switched on, else bKGD, else black. The background is never read out of its bounds.
TEST(PNGCompose, PlainColourOutsideTheBackground)
{
    const Bytes clear = test::pngFile({test::header(2, 1, 8, 6), test::chunk("bKGD", {0, 0x10, 0, 0x20, 0, 0x30}),
                                       test::chunk("IDAT", test::zlibCompress({0, 1, 2, 3, 0, 4, 5, 6, 0})),
                                       test::chunk("IEND", {})});
    const PNGLoad png = decode(clear);
    const std::vector<uint32_t> one = {0xFFABCDEFu};
    const BackgroundPixels narrow{one.data(), 1, 1, 1, 0, 0};
    PNGDrawSettings s;
    s.blendAlpha = true;
    EXPECT_EQ(composePNG(png, s, &narrow).pixels, (std::vector<uint32_t>{0xFFABCDEFu, 0xFF102030u}));
    EXPECT_EQ(composePNG(png, s, nullptr).pixels, (std::vector<uint32_t>{0xFF102030u, 0xFF102030u}));
    s.ownColorOn = true;
    s.ownColor = 0x00030201;  // red in the low byte
    EXPECT_EQ(composePNG(png, s, nullptr).pixels[0], 0xFF010203u);
    s.ownColor = 0;
    EXPECT_EQ(composePNG(png, s, nullptr).pixels[0], 0xFF000000u);
    const BackgroundPixels before{one.data(), 1, 1, 1, -1, 0};  // the picture starts left of it
    s.ownColorOn = false;
    EXPECT_EQ(composePNG(png, s, &before).pixels, (std::vector<uint32_t>{0xFF102030u, 0xFFABCDEFu}));
}

}  // namespace
}  // namespace codecs
