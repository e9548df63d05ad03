/*
 * Builds PNG files in memory, chunk by chunk, opens them with PNGLoad and checks the error code,
 * the metadata and the exact bytes of the picture. The helpers below produce raw filtered rows,
 * whole files and hand-written Deflate blocks, so a test can damage or vary one detail and leave
 * the rest well formed. Most tests go through the complete path from container to layout; two call
 * pngInflate directly, where the output size or the stop reason matters. The expected values
 * follow from the pixel formula in greyRows or from bytes written out in the test.
 */
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main/codecs/png_inflate.h"
#include "main/codecs/png_load.h"
#include "main/codecs/png_test_support.h"

namespace codecs {
namespace {

using namespace codecs::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Grey 8-bit rows with filter type 0, pixel (x, y) = x * 16 + y.
Bytes greyRows(uint32_t width, uint32_t height)
{
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        // The filter byte makes a row width + 1 bytes long. For 3 × 2 the result is 0, 0, 16, 32,
        // 0, 1, 17, 33.
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x)
            raw.push_back(static_cast<uint8_t>(x * 16 + y));
    }
    return raw;
}

Bytes greyPicture(uint32_t width, uint32_t height, std::vector<Bytes> extra = {})
{
    std::vector<Bytes> chunks = {header(width, height, 8, 0)};
    // The extra chunks go between IHDR and IDAT, where metadata, a palette or transparency data
    // may legally stand.
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    chunks.push_back(chunk("IDAT", zlibCompress(greyRows(width, height))));
    chunks.push_back(chunk("IEND", {}));
    return pngFile(chunks);
}

PNGLoad open(const Bytes& bytes)
{
    PNGLoad png;
    png.OpenPNGfromBytes(bytes);
    // The object keeps its results in members of its own, so callers may pass a temporary file
    // image and read the picture after it is gone.
    return png;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Returns the 13 data bytes of an IHDR without the chunk around them, so tests can set the
// compression and filter methods too and wrap illegal values in an otherwise proper chunk.
Bytes headerData(uint32_t width, uint32_t height, int depth, int colorType, int compression, int filter, int interlace)
{
    Bytes data = concat({bigEndian32(width), bigEndian32(height)});
    data.insert(data.end(), {uint8_t(depth), uint8_t(colorType), uint8_t(compression), uint8_t(filter), uint8_t(interlace)});
    return data;
}

TEST(PNGLoadErrors, EveryDamageGivesItsCode)
{
    const Bytes good = greyPicture(4, 3);
    const Bytes signature(good.begin(), good.begin() + 8);
    const Bytes ihdr = header(4, 3, 8, 0);
    const Bytes idat = chunk("IDAT", zlibCompress(greyRows(4, 3)));
    const Bytes iend = chunk("IEND", {});
    // Dropping 4 bytes removes exactly the CRC, and dropping 3 on the next line leaves one byte of
    // it. Both must give code 3: the CRC's value is not checked, but its four bytes have to be
    // there.
    const Bytes endAfterIdatData = concat({signature, ihdr, Bytes(idat.begin(), idat.end() - 4)});
    const Bytes endAfterFirstCrcByte = concat({signature, ihdr, Bytes(idat.begin(), idat.end() - 3)});
    Bytes hugeLength = concat({signature, ihdr, idat, iend});
    // The length field follows the signature and the 25-byte IHDR chunk, so this is byte 33, the
    // most significant one of a big-endian number.
    hugeLength[8 + ihdr.size()] = 0x80;  // IDAT length 2^31 + its real length
    // Only the IHDR data varies; the chunks after it stay good, so code 2 can come from nothing
    // but the header.
    auto badHeader = [&](Bytes data) { return concat({signature, chunk("IHDR", data), idat, iend}); };

    struct Case {
        const char* what;
        Bytes bytes;
        int32_t code;
    };
    // Some rows also fix which code wins. A bare signature lacks IEND as well as image data and
    // gives 3, not 4; without IHDR the result is 2 although an IDAT is present. The 12-byte IHDR
    // is cut from bytes 8 to 19 of the good chunk, past its length and type. The size "over the
    // cap" is 4097 × 4096 = 16,781,312 pixels.
    const Case cases[] = {
        {"good", good, 0},
        {"empty", {}, 1},
        {"seven bytes", Bytes(good.begin(), good.begin() + 7), 1},
        {"bad signature", concat({Bytes{137, 'P', 'N', 'G', 13, 10, 26, 0}, ihdr, idat, iend}), 1},
        {"signature only", signature, 3},
        {"end right after IDAT data", endAfterIdatData, 3},
        {"end after the first CRC byte", endAfterFirstCrcByte, 3},
        {"chunk length of 2^31 or more", hugeLength, 3},
        {"no IEND", concat({signature, ihdr, idat}), 3},
        {"no IDAT", concat({signature, ihdr, iend}), 4},
        {"no IHDR", concat({signature, idat, iend}), 2},
        {"IHDR of 12 bytes", badHeader(Bytes(ihdr.begin() + 8, ihdr.begin() + 20)), 2},
        {"0x0", badHeader(headerData(0, 0, 8, 0, 0, 0, 0)), 2},
        {"width 2^31", badHeader(headerData(0x80000000u, 1, 8, 0, 0, 0, 0)), 2},
        {"10^6 x 10^6", badHeader(headerData(1000000, 1000000, 8, 6, 0, 0, 0)), 2},
        {"one pixel over the cap", badHeader(headerData(4097, 4096, 8, 0, 0, 0, 0)), 2},
        {"depth 3", badHeader(headerData(4, 3, 3, 0, 0, 0, 0)), 2},
        {"RGB of depth 4", badHeader(headerData(4, 3, 4, 2, 0, 0, 0)), 2},
        {"palette of depth 16", badHeader(headerData(4, 3, 16, 3, 0, 0, 0)), 2},
        {"colour type 5", badHeader(headerData(4, 3, 8, 5, 0, 0, 0)), 2},
        {"compression 1", badHeader(headerData(4, 3, 8, 0, 1, 0, 0)), 2},
        {"filter method 1", badHeader(headerData(4, 3, 8, 0, 0, 1, 0)), 2},
        {"interlace 2", badHeader(headerData(4, 3, 8, 0, 0, 0, 2)), 2},
    };
    for (const Case& c : cases) {
        PNGLoad png = open(c.bytes);
        EXPECT_EQ(png.ErrorNumber(), c.code) << c.what;
        // The detail text must be empty exactly when the code is 0.
        EXPECT_EQ(png.ErrorDetail().empty(), c.code == 0) << c.what;
        if (c.code != 0) {
            EXPECT_EQ(png.Picture().layout, PNGLayout::None) << c.what;
        }
    }
}

TEST(PNGLoadErrors, CutImageDataKeepsTheDecodedRows)
{
    const uint32_t width = 40, height = 30;
    const Bytes rows = greyRows(width, height);
    // Level 0 gives stored blocks and level 9 Huffman-coded ones, so the data ends inside each
    // kind.
    for (int level : {0, 9}) {
        Bytes stream = zlibCompress(rows, level);
        // At level 0 the 30 rows of 41 bytes make 1230 bytes plus a few of framing. Half of that
        // covers about 14 rows, so row 4 below is decoded and row 29 is not.
        stream.resize(stream.size() / 2);
        PNGLoad png = open(pngFile({header(width, height, 8, 0), chunk("IDAT", stream), chunk("IEND", {})}));
        EXPECT_EQ(png.ErrorNumber(), 5) << level;
        EXPECT_FALSE(png.ErrorDetail().empty());
        const PNGPicture& picture = png.Picture();
        ASSERT_EQ(picture.layout, PNGLayout::Indexed8);
        EXPECT_EQ(picture.pixels[0 * picture.stride + 3], 3 * 16);  // first rows decoded
        EXPECT_EQ(picture.pixels[4 * picture.stride + 2], 2 * 16 + 4);
        // Decoded, this pixel would be 5 * 16 + 29 = 109, so a zero here shows that the row was
        // never reached.
        EXPECT_EQ(picture.pixels[(height - 1) * picture.stride + 5], 0);  // the missing rest is zero
    }
}

TEST(PNGLoadErrors, EveryOpenStartsAfresh)
{
    // One object opens both files on purpose. The first has metadata but no IDAT, so it ends with
    // code 4 after filling the text, time, gamma and background; the second has none of these, and
    // whatever is left over would show.
    PNGLoad png;
    Bytes firstTime = pngFile({header(2, 2, 8, 0), chunk("tEXt", {'a', 0, 'b'}), chunk("gAMA", bigEndian32(45455)),
                               chunk("tIME", {7, 217, 3, 7, 14, 5, 9}), chunk("bKGD", {0, 200}), chunk("IEND", {})});
    png.OpenPNGfromBytes(firstTime);
    EXPECT_EQ(png.ErrorNumber(), 4);
    EXPECT_FALSE(png.Text().empty());
    png.OpenPNGfromBytes(greyPicture(2, 2));
    EXPECT_EQ(png.ErrorNumber(), 0);
    EXPECT_EQ(png.ErrorDetail(), "");
    EXPECT_EQ(png.Text(), "");
    EXPECT_EQ(png.ModiTime(), "");
    EXPECT_EQ(png.gama(), 0.0);
    EXPECT_FALSE(png.HasBKGDChunk());
    EXPECT_EQ(png.BkgdColor(), 0u);
}

TEST(PNGLoadErrors, MissingFilesAndFoldersAreNotPictures)
{
    // The process id keeps test runs that happen at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("png_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const Bytes good = greyPicture(3, 2);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loop opens it.
    std::ofstream((folder / "good.png").string(), std::ios::binary).write(reinterpret_cast<const char*>(good.data()),
                                                                          static_cast<std::streamsize>(good.size()));
    struct Case {
        std::filesystem::path path;
        int32_t code;
    };
    // The last case passes the folder itself: a path that exists but is not a file also counts as
    // code 1.
    for (const Case& c : {Case{folder / "good.png", 0}, Case{folder / "missing.png", 1},
                          Case{folder / "no such folder" / "x.png", 1}, Case{folder, 1}}) {
        PNGLoad png;
        png.OpenPNG(c.path.string());
        EXPECT_EQ(png.ErrorNumber(), c.code) << c.path;
    }
    // Trying to open a missing file must not create it.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.png"));
    std::filesystem::remove_all(folder);
}

TEST(PNGLoadContainer, SplitAndEmptyChunksGiveTheSamePicture)
{
    const Bytes stream = zlibCompress(greyRows(9, 7));
    const Bytes joined = pngFile({header(9, 7, 8, 0), chunk("IDAT", stream), chunk("IEND", {})});
    std::vector<Bytes> split = {header(9, 7, 8, 0), chunk("tEXt", {}), chunk("vpAg", {})};
    // Pieces of 5 bytes cut the stream without regard to its structure, so the loader has to join
    // them before or while inflating. The min() keeps the last piece from running past the end.
    for (size_t at = 0; at < stream.size(); at += 5) {
        split.push_back(chunk("IDAT", Bytes(stream.begin() + at, stream.begin() + std::min(at + 5, stream.size()))));
        split.push_back(chunk("IDAT", {}));
        // An unknown chunk between two IDATs must not end the image data, although PNG requires
        // IDAT chunks to be consecutive.
        split.push_back(chunk("zzZz", {1, 2, 3}));
    }
    split.push_back(chunk("IEND", {}));
    PNGLoad one = open(joined);
    PNGLoad many = open(pngFile(split));
    // Both codes are asserted first, because two pictures that failed would have equal, empty
    // pixels.
    ASSERT_EQ(one.ErrorNumber(), 0);
    ASSERT_EQ(many.ErrorNumber(), 0);
    EXPECT_EQ(many.Picture().pixels, one.Picture().pixels);
}

// A zlib stream around raw Deflate data (the checksum is never read, so it is left zero).
Bytes zlibWrap(const Bytes& deflate) { return concat({Bytes{0x78, 0x01}, deflate, Bytes(4, 0)}); }

TEST(PNGLoadInflate, StoredBlockWithWrongNlenIsCopied)
{
    const Bytes rows = greyRows(3, 2);
    // The first byte holds the final bit and block type 0. LEN is little-endian: two rows of 1 + 3
    // bytes give 8, 0. Its high byte is fixed at 0, so the rows must stay under 256 bytes.
    Bytes deflate = {0x01, static_cast<uint8_t>(rows.size()), 0, 0x12, 0x34};  // final stored block, NLEN wrong
    deflate.insert(deflate.end(), rows.begin(), rows.end());
    PNGLoad png = open(pngFile({header(3, 2, 8, 0), chunk("IDAT", zlibWrap(deflate)), chunk("IEND", {})}));
    EXPECT_EQ(png.ErrorNumber(), 0);
    EXPECT_THAT(png.Picture().pixels, ElementsAre(0, 16, 32, 0, 1, 17, 33, 0));
}

// One dynamic block holding `data` as literals, then (when `withMatch`) a match of length 3 at
// distance 1. Its code-length code gives lengths 0-15 four bits each; the literal/length code is
// complete; the distance code has `distanceCodes` codes (0: none, 1: one code of one bit).
Bytes dynamicBlock(const Bytes& data, unsigned distanceCodes, bool withMatch)
{
    // 254 codes of 8 bits and 4 of 9 bits fill the code space exactly: 254/256 + 4/512 = 1.
    std::vector<uint8_t> literalLengths(258, 8);
    literalLengths[254] = literalLengths[255] = literalLengths[256] = literalLengths[257] = 9;
    // Deflate always sends at least one distance length, so "no distance codes" is written as a
    // single length of 0.
    std::vector<uint8_t> distanceLengths(1, distanceCodes ? 1 : 0);
    BitWriter out;
    out.bits(1, 1);                        // final
    out.bits(2, 2);                        // dynamic
    out.bits(258 - 257, 5);                // HLIT
    out.bits(1 - 1, 5);                    // HDIST
    out.bits(19 - 4, 4);                   // HCLEN
    // The lengths are sent in Deflate's fixed order, which starts 16, 17, 18, 0, 8, 7. Sixteen
    // codes of four bits fill the code space exactly.
    for (unsigned i = 0; i < 19; ++i)
        out.bits(i < 3 ? 0 : 4, 3);        // 16, 17, 18 unused; 0-15 four bits each
    for (uint8_t length : literalLengths)
        out.code(length, 4);               // with all lengths equal, symbol v has code v
    for (uint8_t length : distanceLengths)
        out.code(length, 4);
    // Shorter codes come first: literals 0 to 253 get the 8-bit codes 0 to 253, then symbols 254
    // to 257 get the 9-bit codes 508 to 511.
    const std::vector<uint32_t> codes = canonicalCodes(literalLengths);
    for (uint8_t byte : data)
        out.code(codes[byte], literalLengths[byte]);
    if (withMatch) {
        // Neither symbol 257 nor distance code 0 has extra bits, so these two codes are the whole
        // match. It needs `distanceCodes` to be 1.
        out.code(codes[257], literalLengths[257]);  // length 3
        out.code(0, 1);                             // distance 1
    }
    out.code(codes[256], literalLengths[256]);
    return out.finish();
}

TEST(PNGLoadInflate, DynamicBlocksWithOneOneBitDistanceCodeOrNone)
{
    Bytes rows = {0, 10, 20, 30, 40, 0, 50, 60, 70, 80};
    PNGLoad none = open(pngFile({header(4, 2, 8, 0), chunk("IDAT", zlibWrap(dynamicBlock(rows, 0, false))), chunk("IEND", {})}));
    EXPECT_EQ(none.ErrorNumber(), 0);
    EXPECT_THAT(none.Picture().pixels, ElementsAre(10, 20, 30, 40, 50, 60, 70, 80));

    // These 7 bytes plus a match of 3 make the 10 bytes of two rows. At distance 1 the match
    // overlaps its own output, so it has to be copied byte by byte for 50 to repeat three times.
    Bytes prefix = {0, 10, 20, 30, 40, 0, 50};
    PNGLoad one = open(pngFile({header(4, 2, 8, 0), chunk("IDAT", zlibWrap(dynamicBlock(prefix, 1, true))), chunk("IEND", {})}));
    EXPECT_EQ(one.ErrorNumber(), 0);
    EXPECT_THAT(one.Picture().pixels, ElementsAre(10, 20, 30, 40, 50, 50, 50, 50));
}

TEST(PNGLoadInflate, BrokenTablesGiveCodeFive)
{
    // Starts a final dynamic block announcing 257 literal/length codes and 1 distance code, 258
    // lengths in all, and lets `body` write the broken part. The 40 zero bytes behind it keep the
    // input from running out before the fault in the tables is met.
    auto headerWith = [](auto&& body) {
        BitWriter out;
        out.bits(1, 1);
        out.bits(2, 2);
        out.bits(0, 5);
        out.bits(0, 5);
        out.bits(19 - 4, 4);
        body(out);
        for (int i = 0; i < 40; ++i)
            out.bits(0, 8);
        return out.finish();
    };
    // Code-length code: 16, 17, 18 and 0-15 all four bits would be over-subscribed (19 codes).
    Bytes overSubscribed = headerWith([](BitWriter& out) {
        for (unsigned i = 0; i < 19; ++i)
            out.bits(4, 3);
    });
    // Code-length code: 16 (first in order) two bits, 0 and 8 two bits, 7 two bits: complete;
    // then a 16 before any length.
    Bytes repeatFirst = headerWith([](BitWriter& out) {
        for (unsigned i = 0; i < 19; ++i)
            out.bits(i == 0 || i == 3 || i == 4 || i == 5 ? 2 : 0, 3);
        out.code(3, 2);  // codes 00, 01, 10, 11 go to 0, 7, 8, 16: a 16 comes first
        // These are the two extra bits of symbol 16, a repeat count of 3 + 0.
        out.bits(0, 2);
    });
    // 18 (138 zeros) twice runs past the 258 lengths.
    Bytes repeatPast = headerWith([](BitWriter& out) {
        for (unsigned i = 0; i < 19; ++i)
            out.bits(i == 2 || i == 3 ? 1 : 0, 3);  // 18 and 0, one bit each: 0 -> "0", 18 -> "1"
        out.code(1, 1);
        // Symbol 18 stands for 11 zeros plus its 7 extra bits: 11 + 127 = 138. Two of them make
        // 276.
        out.bits(127, 7);
        out.code(1, 1);
        out.bits(127, 7);
    });
    for (const Bytes& deflate : {overSubscribed, repeatFirst, repeatPast}) {
        PNGLoad png = open(pngFile({header(4, 2, 8, 0), chunk("IDAT", zlibWrap(deflate)), chunk("IEND", {})}));
        EXPECT_EQ(png.ErrorNumber(), 5);
        EXPECT_THAT(png.ErrorDetail(), ::testing::HasSubstr("code"));
        // A failure before the first decoded byte still leaves a picture in its proper layout,
        // because the header was good.
        EXPECT_EQ(png.Picture().layout, PNGLayout::Indexed8);
    }
}

TEST(PNGLoadInflate, FarDistanceCodesReachBackBeyond32KiB)
{
    // A stored block of 32769 bytes, then a fixed block: length 3 at distance code 30 (32769).
    Bytes stored(32769);
    // Neighbouring bytes differ (1, 8, 15, ...), so a distance that is off by one would copy other
    // values and be noticed.
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<uint8_t>(i * 7 + 1);
    // A stored block that is not final: LEN is 0x8001 = 32769 and NLEN its complement 0x7ffe, both
    // low byte first.
    Bytes deflate = {0x00, 0x01, 0x80, 0xfe, 0x7f};
    deflate.insert(deflate.end(), stored.begin(), stored.end());
    BitWriter out;
    out.bits(1, 1);
    out.bits(1, 2);
    out.code(1, 7);        // symbol 257: length 3
    out.code(30, 5);       // distance code 30
    // The 14 extra bits are zero, so the distance stays at 32769. With 32769 bytes already
    // written, the match starts at the very first one.
    out.bits(0, 14);
    out.code(0, 7);        // end of block
    Bytes fixed = out.finish();
    deflate.insert(deflate.end(), fixed.begin(), fixed.end());
    // The limit of 40000 is above the 32772 bytes produced, so the block's end is what stops the
    // inflater.
    PNGInflateResult result = pngInflate(deflate, 40000);
    EXPECT_EQ(result.stop, PNGInflateStop::End);
    ASSERT_EQ(result.size, 32772u);
    EXPECT_EQ(result.bytes[32769], stored[0]);
    EXPECT_EQ(result.bytes[32771], stored[2]);
}

TEST(PNGLoadInflate, OutputStopsAtTheLimit)
{
    const Bytes data(5000, 'x');
    Bytes stream = zlibCompress(data);
    // pngInflate takes raw Deflate data, so the 2-byte zlib header is skipped. The limit may fall
    // inside a match, and the output must still be exactly 1000 bytes.
    PNGInflateResult result = pngInflate(std::span<const uint8_t>(stream).subspan(2), 1000);
    EXPECT_EQ(result.stop, PNGInflateStop::OutputFull);
    EXPECT_EQ(result.size, 1000u);
}

TEST(PNGLoadMetadata, ChunksAreReported)
{
    // The first 0 ends the keyword and the second is the compression method; the zlib stream
    // follows.
    Bytes zText = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    Bytes compressed = zlibCompress(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o'});
    zText.insert(zText.end(), compressed.begin(), compressed.end());
    // The year is big-endian: 0x07d9 = 2009. Two chunks here are malformed, a zTXt without a NUL
    // and a tIME of 6 bytes instead of 7; they must neither add text nor replace the good time.
    PNGLoad png = open(greyPicture(2, 2, {chunk("tIME", {0x07, 0xd9, 3, 7, 14, 5, 9}),
                                          chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'O', 'n', 'e'}),
                                          chunk("tEXt", {'A', 0, 'T', 'w', 'o'}), chunk("zTXt", zText),
                                          chunk("zTXt", {'x'}), chunk("tIME", {1, 2, 3, 4, 5, 6}),
                                          chunk("gAMA", bigEndian32(45455))}));
    EXPECT_EQ(png.ErrorNumber(), 0);
    EXPECT_EQ(png.ModiTime(), "07.03.2009 14:05:09");
    // The explicit length is needed because the text contains NULs: 6 + 4 + 2 + 4 = 16 characters,
    // the last NUL included.
    EXPECT_EQ(png.Text(), std::string("Title\0One\0A\0Two\0", 16));
    EXPECT_EQ(png.zText(), std::string("Comment\0hello hello\0", 20));
    EXPECT_DOUBLE_EQ(png.gama(), 0.45455);
}

TEST(PNGLoadMetadata, BackgroundColourByColourType)
{
    const Bytes palette = {10, 20, 30, 40, 50, 60};
    // These files have no IDAT, so they end with an error, yet the background must still be
    // reported. PLTE goes before bKGD so that an index can be looked up.
    auto backgroundOf = [&](int depth, int colorType, Bytes bkgd) {
        std::vector<Bytes> chunks = {header(1, 1, depth, colorType)};
        if (colorType == 3)
            chunks.push_back(chunk("PLTE", palette));
        chunks.push_back(chunk("bKGD", bkgd));
        chunks.push_back(chunk("IEND", {}));
        PNGLoad png = open(pngFile(chunks));
        EXPECT_TRUE(png.HasBKGDChunk());
        return png.BkgdColor();
    };
    // Samples are brought to 8 bits: 0x8000 at depth 16 becomes 0x80, and 2 at depth 2 becomes 2 *
    // 255 / 3 = 170 = 0xaa.
    EXPECT_EQ(backgroundOf(16, 0, {0x80, 0x00}), 0x00808080u);
    EXPECT_EQ(backgroundOf(2, 0, {0, 2}), 0x00aaaaaau);
    EXPECT_EQ(backgroundOf(8, 4, {1, 0}), 0u);  // above the depth's range
    EXPECT_EQ(backgroundOf(8, 2, {0, 1, 0, 2, 0, 3}), 0x00030201u);
    EXPECT_EQ(backgroundOf(16, 6, {0xff, 0xff, 0x80, 0x00, 0x00, 0x80}), 0x000080ffu);
    // Entry 1 is 40, 50, 60, or 0x28, 0x32, 0x3c, with red in the lowest byte. In the invalid
    // cases the chunk still counts as present, but the colour is 0.
    EXPECT_EQ(backgroundOf(8, 3, {1}), 0x003c3228u);
    EXPECT_EQ(backgroundOf(8, 3, {2}), 0u);  // outside the palette
    EXPECT_EQ(backgroundOf(8, 2, {0, 1}), 0u);  // wrong length
}

TEST(PNGLoadMetadata, PaletteAndTransparencyAreBounded)
{
    // One byte more than 256 entries of 3 bytes; the excess must be dropped, as must the tRNS
    // values from 256 on.
    Bytes palette(769);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>(i);
    Bytes rows = {0, 0, 255};
    PNGLoad png = open(pngFile({header(2, 1, 8, 3), chunk("PLTE", palette), chunk("tRNS", Bytes(300, 7)),
                                chunk("IDAT", zlibCompress(rows)), chunk("IEND", {})}));
    EXPECT_EQ(png.ErrorNumber(), 0);
    EXPECT_EQ(png.Picture().palette.size(), 768u);
    EXPECT_EQ(png.Picture().transparency.size(), 256u);
    EXPECT_TRUE(png.HaveTransparence());
    // Entry 255 starts at palette byte 765, which holds 765 % 256 = 253. Red, green, blue are 253,
    // 254, 255 and appear here in reverse order.
    EXPECT_THAT(Bytes(png.Picture().colorTable.begin() + 255 * 4, png.Picture().colorTable.end()),
                ElementsAre(255 * 3 % 256 + 2, 255 * 3 % 256 + 1, 255 * 3 % 256, 0));

    // Seven bytes make two whole entries, so the odd byte goes, and the third alpha value has no
    // entry to belong to.
    Bytes shortPalette = {1, 2, 3, 4, 5, 6, 7};
    PNGLoad two = open(pngFile({header(2, 1, 8, 3), chunk("PLTE", shortPalette), chunk("tRNS", {9, 8, 7}),
                                chunk("IDAT", zlibCompress(rows)), chunk("IEND", {})}));
    EXPECT_EQ(two.Picture().palette.size(), 6u);
    EXPECT_THAT(two.Picture().transparency, ElementsAre(9, 8));
}

TEST(PNGLoadLayouts, DepthsAndInterlacingChooseTheLayout)
{
    // Grey depth 2: one byte per pixel and the four grey levels.
    PNGLoad grey2 = open(pngFile({header(4, 1, 2, 0), chunk("IDAT", zlibCompress({0, 0b00011011})), chunk("IEND", {})}));
    ASSERT_EQ(grey2.Picture().layout, PNGLayout::Indexed8);
    EXPECT_THAT(Bytes(grey2.Picture().pixels.begin(), grey2.Picture().pixels.begin() + 4), ElementsAre(0, 1, 2, 3));
    // The four levels are spread evenly over 0 to 255, in steps of 255 / 3 = 85.
    EXPECT_THAT(Bytes(grey2.Picture().colorTable.begin(), grey2.Picture().colorTable.begin() + 16),
                ElementsAre(0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0));
    EXPECT_EQ(grey2.Picture().colorTable.size(), 256u * 4);

    // 1-bit grey stays packed; interlaced it is one byte per pixel.
    PNGLoad grey1 = open(pngFile({header(10, 1, 1, 0), chunk("IDAT", zlibCompress({0, 0b10100000, 0b01000000})),
                                  chunk("IEND", {})}));
    ASSERT_EQ(grey1.Picture().layout, PNGLayout::Indexed1);
    // Ten pixels need two bytes, and padding brings the row to 4.
    EXPECT_EQ(grey1.Picture().stride, 4u);
    EXPECT_THAT(grey1.Picture().pixels, ElementsAre(0b10100000, 0b01000000, 0, 0));
    EXPECT_THAT(grey1.Picture().colorTable, ElementsAre(0, 0, 0, 0, 255, 255, 255, 0));

    // Interlaced 1x1: only the first pass has a pixel, and the empty passes have no filter bytes.
    PNGLoad tiny = open(pngFile({header(1, 1, 1, 0, 1), chunk("IDAT", zlibCompress({0, 0x80})), chunk("IEND", {})}));
    EXPECT_EQ(tiny.ErrorNumber(), 0);
    ASSERT_EQ(tiny.Picture().layout, PNGLayout::Indexed8);
    // The pixel is the top bit of 0x80, unpacked to the index 1.
    EXPECT_EQ(tiny.Picture().pixels[0], 1);

    // A 1-bit palette of one entry is drawn black and white.
    PNGLoad onePalette = open(pngFile({header(2, 1, 1, 3), chunk("PLTE", {200, 100, 50}),
                                       chunk("IDAT", zlibCompress({0, 0b01000000})), chunk("IEND", {})}));
    ASSERT_EQ(onePalette.Picture().layout, PNGLayout::Indexed1);
    EXPECT_THAT(onePalette.Picture().colorTable, ElementsAre(0, 0, 0, 0, 255, 255, 255, 0));
    PNGLoad twoPalette = open(pngFile({header(2, 1, 1, 3), chunk("PLTE", {200, 100, 50, 1, 2, 3}),
                                       chunk("IDAT", zlibCompress({0, 0b01000000})), chunk("IEND", {})}));
    // With both entries defined the palette's colours are used, turned from red, green, blue into
    // blue, green, red.
    EXPECT_THAT(twoPalette.Picture().colorTable, ElementsAre(50, 100, 200, 0, 3, 2, 1, 0));

    // Filter types above 4 leave the row as stored.
    PNGLoad oddFilter = open(pngFile({header(2, 2, 8, 0), chunk("IDAT", zlibCompress({7, 5, 6, 2, 1, 1})), chunk("IEND", {})}));
    EXPECT_EQ(oddFilter.ErrorNumber(), 0);
    // The first row keeps 5, 6. The second has filter type 2 (Up) and adds the row above: 1 + 5 =
    // 6 and 1 + 6 = 7, so a row with an odd filter type still serves as the reference for the
    // next. The zeros pad each row to 4 bytes.
    EXPECT_THAT(oddFilter.Picture().pixels, ElementsAre(5, 6, 0, 0, 6, 7, 0, 0));
}

}  // namespace
}  // namespace codecs
