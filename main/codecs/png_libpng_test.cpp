// Our decoder against libpng on pictures libpng writes: every colour type and depth, interlaced or
// not, several sizes, each filter forced, and zlib's stored, fast, best and fixed-code output.
#include <png.h>
#include <zlib.h>

#include <string>

#include <gtest/gtest.h>

#include "main/codecs/png_inflate.h"
#include "main/codecs/png_load.h"
#include "main/codecs/png_test_support.h"

namespace codecs {
namespace {

using namespace codecs::test;

// One setting of the compression axis: the two fields are copied into a recipe together, so only
// the listed pairs are tried, not each level with and without fixed codes.
struct Compression {
    int level;
    bool fixedCodes;
};

// The text becomes the trace of a failing check, the only hint at which of the many nested recipes
// broke. The IDAT size is not part of it.
std::string describe(const PictureRecipe& recipe)
{
    return "type " + std::to_string(recipe.colorType) + " depth " + std::to_string(recipe.depth) + " " +
           std::to_string(recipe.width) + "x" + std::to_string(recipe.height) + (recipe.interlaced ? " interlaced" : "") +
           " filter " + std::to_string(recipe.filter) + " level " + std::to_string(recipe.zlibLevel) +
           (recipe.fixedCodes ? " fixed" : "") + (recipe.transparency ? " tRNS" : "");
}

// The size of the filtered data libpng wrote, which zlib's output must fill exactly.
size_t filteredSize(const PictureRecipe& recipe)
{
    // Palette pictures count one channel, since each pixel is a single index.
    const unsigned channels = recipe.colorType == 2 ? 3 : recipe.colorType == 4 ? 2 : recipe.colorType == 6 ? 4 : 1;
    // Rows end on a whole byte: 33 pixels of 1-bit grey need (33 + 7) / 8 = 5 bytes.
    auto rowBytes = [&](uint64_t width) { return static_cast<size_t>((width * channels * recipe.depth + 7) / 8); };
    if (!recipe.interlaced)
        return recipe.height * (rowBytes(recipe.width) + 1);
    // Each pass is filtered as a picture of its own, so it pays one filter byte per row. An 8-bit
    // grey 3x5 picture takes 5 × 4 = 20 bytes plain, but 15 samples + 10 pass rows = 25 bytes
    // interlaced.
    size_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        uint32_t w = PNG_PASS_COLS(recipe.width, pass);
        uint32_t h = PNG_PASS_ROWS(recipe.height, pass);
        // A pass without columns may still count rows; it is absent from the stream, filter bytes
        // included, so adding h here would make the size too large.
        if (w && h)
            total += h * (rowBytes(w) + 1);
    }
    return total;
}

// Goes from the inner stage to the outer one, so a broken inflater is reported as such before any
// pixel is compared. A failed ASSERT leaves only this function; the caller has to look for it.
void checkAgainstLibpng(const PictureRecipe& recipe)
{
    SCOPED_TRACE(describe(recipe));
    const Bytes file = writeWithLibpng(recipe);

    // The inflater alone: byte for byte what zlib gives.
    const Bytes stream = idatData(file);
    const size_t size = filteredSize(recipe);
    const Bytes expected = zlibUncompress(stream, size);
    // The inflater takes raw Deflate, hence the two zlib header bytes are cut off. The 100 spare
    // bytes leave room for surplus output, which then fails the comparison instead of being cut
    // off unnoticed.
    PNGInflateResult inflated = pngInflate(std::span<const uint8_t>(stream).subspan(2), size + 100);
    ASSERT_EQ(inflated.stop, PNGInflateStop::End) << inflated.detail;
    ASSERT_EQ(Bytes(inflated.bytes.get(), inflated.bytes.get() + inflated.size), expected);

    PNGLoad png;
    png.OpenPNGfromBytes(file);
    ASSERT_EQ(png.ErrorNumber(), 0) << png.ErrorDetail();
    const PNGPicture& picture = png.Picture();
    // Only the colour type decides this; a tRNS chunk must not switch it on.
    EXPECT_EQ(png.HaveAlpha(), recipe.colorType == 4 || recipe.colorType == 6);

    // Pixels: our layout expanded against libpng's 8-bit expansion.
    const LibpngPicture reference = readWithLibpng(file);
    const Bytes ours = expandToRgba(picture);
    ASSERT_EQ(ours.size(), size_t{recipe.width} * recipe.height * 4);
    const bool ourAlpha = picture.layout == PNGLayout::BGRA;
    for (size_t i = 0; i < size_t{recipe.width} * recipe.height; ++i) {
        const uint8_t* theirs = &reference.pixels[i * reference.channels];
        const uint8_t* mine = &ours[i * 4];
        // With one or two channels libpng gives a single grey value, which all three of our colour
        // bytes must equal.
        const bool grey = reference.channels <= 2;
        uint8_t r = theirs[0], g = grey ? theirs[0] : theirs[1], b = grey ? theirs[0] : theirs[2];
        ASSERT_EQ(mine[0], r) << "pixel " << i;
        ASSERT_EQ(mine[1], g) << "pixel " << i;
        ASSERT_EQ(mine[2], b) << "pixel " << i;
        // Alpha is the last reference channel, whether there are two or four. Our other layouts
        // store none, so there is nothing to compare.
        if (ourAlpha) {
            ASSERT_EQ(mine[3], theirs[reference.channels - 1]) << "pixel " << i;
        }
    }

    // Transparency data and the full 16-bit samples that colour keys are tested against.
    EXPECT_EQ(png.HaveTransparence(), !reference.transparency.empty());
    EXPECT_EQ(picture.transparency, reference.transparency);
    if (recipe.depth == 16 && recipe.transparency) {
        const LibpngPicture full = readWithLibpng(file, true);
        // Each of our samples is one 16-bit number, while the reference holds it as two bytes,
        // high byte first.
        ASSERT_EQ(picture.samples16.size() * 2, full.pixels.size());
        for (size_t i = 0; i < picture.samples16.size(); ++i)
            ASSERT_EQ(picture.samples16[i], full.pixels[2 * i] << 8 | full.pixels[2 * i + 1]) << "sample " << i;
    } else {
        EXPECT_TRUE(picture.samples16.empty());
    }
}

class AgainstLibpng : public ::testing::TestWithParam<int> {};

// Each depth gives 2 × 5 × 5 × 4 = 200 recipes, so colour type 0 with its five depths runs 1000.
TEST_P(AgainstLibpng, EveryDepthInterlaceSizeFilterAndCompression)
{
    const int colorType = GetParam();
    const std::vector<int> depths = colorType == 0 ? std::vector<int>{1, 2, 4, 8, 16}
                                    : colorType == 3 ? std::vector<int>{1, 2, 4, 8}
                                                     : std::vector<int>{8, 16};
    // 1x1 leaves all Adam7 passes but the first empty, 8x8 is exactly one Adam7 tile, and the odd
    // sizes end inside a tile and, at low depths, inside a byte.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 5}, {7, 7}, {8, 8}, {33, 17}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    const Compression compressions[] = {{0, false}, {1, false}, {9, false}, {6, true}};
    int variant = 0;
    for (int depth : depths)
        for (bool interlaced : {false, true})
            for (auto [width, height] : sizes)
                for (int filter : filters)
                    for (Compression compression : compressions) {
                        PictureRecipe recipe;
                        recipe.width = width;
                        recipe.height = height;
                        recipe.colorType = colorType;
                        recipe.depth = depth;
                        recipe.interlaced = interlaced;
                        recipe.filter = filter;
                        recipe.zlibLevel = compression.level;
                        recipe.fixedCodes = compression.fixedCodes;
                        // Every other picture carries tRNS where the colour type allows it, and
                        // some are split into many small IDAT chunks.
                        recipe.transparency = colorType != 4 && colorType != 6 && ++variant % 2 == 0;
                        recipe.idatSize = variant % 3 == 0 ? 64 : 8192;
                        checkAgainstLibpng(recipe);
                        // Without this the loops would go on after a fatal failure and bury the
                        // first report under later ones.
                        if (HasFatalFailure())
                            return;
                    }
}

// The values are all the colour types PNG defines; the generator makes a failing test show its
// type by name, such as Type3.
INSTANTIATE_TEST_SUITE_P(ColourTypes, AgainstLibpng, ::testing::Values(0, 2, 3, 4, 6),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

}  // namespace
}  // namespace codecs
