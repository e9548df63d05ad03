// Damaged variants of good pictures: every one must end with a code, never a crash, and anything
// decoded must be a whole picture. Run under the sanitizers this is the decoder's safety net.
#include <random>

#include <gtest/gtest.h>

#include "main/codecs/png_load.h"
#include "main/codecs/png_test_support.h"

namespace codecs {
namespace {

using namespace codecs::test;

// Ten small pictures that together cover the five colour types and the five bit depths. At 13 × 9
// each of the seven interlace passes has pixels, and a row of depth 1 ends in the middle of a
// byte.
std::vector<Bytes> fixtures()
{
    std::vector<Bytes> files;
    const struct {
        int colorType, depth;
        bool interlaced;
        int level;
    } kinds[] = {{6, 8, false, 9}, {6, 16, true, 1}, {2, 8, true, 0}, {2, 16, false, 9}, {3, 1, false, 9},
                 {3, 4, true, 6}, {3, 8, false, 1}, {0, 2, true, 9}, {0, 16, false, 6}, {4, 8, true, 9}};
    for (const auto& kind : kinds) {
        PictureRecipe recipe;
        recipe.width = 13;
        recipe.height = 9;
        recipe.colorType = kind.colorType;
        recipe.depth = kind.depth;
        recipe.interlaced = kind.interlaced;
        recipe.zlibLevel = kind.level;
        // Colour types 4 and 6 have an alpha channel of their own, and PNG forbids tRNS with them,
        // so only types 0, 2 and 3 ask for it.
        recipe.transparency = kind.colorType < 4;
        recipe.idatSize = 48;
        files.push_back(writeWithLibpng(recipe));
    }
    return files;
}

Bytes mutate(const Bytes& original, std::mt19937& rng)
{
    Bytes bytes = original;
    // Draws an index from 0 to size - 1. `size` must not be 0: the unsigned subtraction would wrap
    // round to the largest size_t.
    auto position = [&](size_t size) { return std::uniform_int_distribution<size_t>(0, size - 1)(rng); };
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0:  // flip bits
        for (int n = std::uniform_int_distribution<int>(1, 4)(rng); n > 0; --n)
            bytes[position(bytes.size())] ^= static_cast<uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(rng));
        break;
    case 1:  // set bytes to interesting values
        for (int n = std::uniform_int_distribution<int>(1, 3)(rng); n > 0; --n) {
            const uint8_t values[] = {0, 1, 0x7f, 0x80, 0xff, 16, 3, 5};
            bytes[position(bytes.size())] = values[std::uniform_int_distribution<int>(0, 7)(rng)];
        }
        break;
    case 2:  // cut
        // The new length is at most one less than the old, so something is lost each time, and a
        // length of 0 is possible.
        bytes.resize(position(bytes.size()));
        break;
    case 3: {  // drop a run
        size_t at = position(bytes.size());
        // Near the end the run is shortened to what is left: 3 bytes before the end, a drawn
        // length of 16 becomes 3.
        size_t length = std::min<size_t>(bytes.size() - at, std::uniform_int_distribution<size_t>(1, 16)(rng));
        bytes.erase(bytes.begin() + at, bytes.begin() + at + length);
        break;
    }
    case 4: {  // duplicate a run
        size_t at = position(bytes.size());
        size_t length = std::min<size_t>(bytes.size() - at, std::uniform_int_distribution<size_t>(1, 32)(rng));
        // The run is copied out first, because insert() may not take its source range from the
        // vector it is growing.
        Bytes run(bytes.begin() + at, bytes.begin() + at + length);
        bytes.insert(bytes.begin() + position(bytes.size()), run.begin(), run.end());
        break;
    }
    default:  // damage inside the image data, past the signature and header
        for (int n = std::uniform_int_distribution<int>(1, 8)(rng); n > 0; --n) {
            // 33 is the 8-byte signature plus the 25 bytes of the IHDR chunk: length 4, type 4,
            // data 13, CRC 4. The file must be longer than that.
            size_t at = 33 + position(bytes.size() - 33);
            bytes[at] = static_cast<uint8_t>(rng());
        }
    }
    return bytes;
}

TEST(PNGLoadMutations, DamagedVariantsEndWithACode)
{
    constexpr int kVariants = 20000;
    const std::vector<Bytes> files = fixtures();
    // The fixed seed makes a rerun of the same build draw the same variants, so the number in a
    // failure message is enough to find the variant again.
    std::mt19937 rng(15948);
    int decoded = 0;
    for (int i = 0; i < kVariants; ++i) {
        const Bytes& original = files[static_cast<size_t>(i) % files.size()];
        Bytes bytes = mutate(original, rng);
        PNGLoad png;
        png.OpenPNGfromBytes(bytes);
        const int32_t code = png.ErrorNumber();
        ASSERT_GE(code, 0) << "variant " << i;
        ASSERT_LE(code, 5) << "variant " << i;
        const PNGPicture& picture = png.Picture();
        if (code == 0 || code == 5) {
            ++decoded;
            // Code 5 has to meet this too: rows that could not be decoded are present as zeros,
            // not left out.
            ASSERT_EQ(picture.pixels.size(), picture.stride * static_cast<size_t>(picture.height)) << "variant " << i;
        } else {
            ASSERT_EQ(picture.layout, PNGLayout::None) << "variant " << i;
        }
    }
    EXPECT_GT(decoded, kVariants / 4);  // the variants must reach the decoder, not just the container checks
}

}  // namespace
}  // namespace codecs
