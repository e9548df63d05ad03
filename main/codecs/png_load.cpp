/*
 * Decodes PNG data into a picture of uncompressed rows in one of a few layouts. A file is first
 * read whole into memory; then one walk over the chunks stores header, palette, texts and time in
 * the object's fields and collects views of the image data. After the walk the joined image data
 * are inflated, unfiltered, de-interlaced if needed and converted to the final layout. Chunks are
 * interpreted with the fields known so far, so a background colour depends on the header and
 * palette before it. Error codes 1 to 4 end the loading, while code 5 accompanies a picture that
 * is still delivered.
 */
#include "main/codecs/png_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "main/codecs/png_inflate.h"
#include "platform/text/cp1251.h"

namespace codecs {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};
// The largest width or height the PNG standard allows.
constexpr uint32_t kMaxDimension = 0x7fffffffu;
// Pictures with more pixels are refused. The program's pictures are icons, buttons and logos;
// 2^24 pixels (64 MiB as BGRA) is far beyond them and bounds what a hostile header can make us allocate.
constexpr uint64_t kMaxPixels = uint64_t{1} << 24;
// The inflater may produce this many bytes beyond the expected size before it stops, so that a
// stream with a few stray bytes at its end is not taken for a runaway one.
constexpr size_t kInflateSlack = 100;
// A chunk length of 2^31 or more is invalid in PNG and cannot be honoured.
constexpr uint32_t kMaxChunkLength = 0x7fffffffu;
// Four bytes of length, then four of type.
constexpr size_t kChunkHeaderSize = 8;
// The CRC is only stepped over; its value is not compared.
constexpr size_t kCrcSize = 4;
constexpr size_t kZlibHeaderSize = 2;

// Each byte is widened to unsigned before shifting: as a signed int, a first byte of 128 or more
// would be shifted into the sign bit.
uint32_t bigEndian32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t bigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The 0 for an unknown type does not reach decode, because readHeader refuses such pictures
// through allowedDepth.
unsigned samplesPerPixel(int32_t colorType)
{
    switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

bool allowedDepth(int32_t colorType, int32_t depth)
{
    switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

// v × 255 / max, to the nearest whole number, halves to the even one.
uint32_t scaleTo8Bits(uint32_t value, uint32_t max)
{
    uint64_t numerator = uint64_t{value} * 255;
    uint64_t quotient = numerator / max;
    uint64_t twiceRemainder = 2 * (numerator % max);
    // Level 1000 of 65535: 255000 / 65535 gives 3, remainder 58395; twice that exceeds 65535, so
    // the result is 4. The callers' maxima are all odd (2^n - 1), so an exact half does not occur
    // for them.
    if (twiceRemainder > max || (twiceRemainder == max && (quotient & 1)))
        ++quotient;
    return static_cast<uint32_t>(quotient);
}

// Rounds up to a whole byte: 10 pixels of 1 bit take 2 bytes.
size_t rowBytes(uint64_t width, unsigned bitsPerPixel) { return static_cast<size_t>((width * bitsPerPixel + 7) / 8); }
size_t padTo4(size_t bytes) { return (bytes + 3) & ~size_t{3}; }

// A pass holds the pixels at columns x0, x0 + dx, ... and rows y0, y0 + dy, ... of the full
// picture.
struct Adam7Pass {
    uint32_t x0, y0, dx, dy;
};
// The order is that of the passes in the stream; decode steps through the data by it, so it must
// not change.
constexpr std::array<Adam7Pass, 7> kAdam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

// Counts the positions start, start + step, ... below size. Size 10, start 4, step 8 gives (6 + 7)
// / 8 = 1. The comparison comes first because size - start would wrap around for a picture
// narrower than start.
uint64_t passExtent(uint64_t size, uint32_t start, uint32_t step) { return size > start ? (size - start + step - 1) / step : 0; }

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. For 10, 20,
// 12 the target is 18, the distances are 8, 2 and 6, and 20 is returned. Ties go to a, then b; the
// encoder uses the same order, so changing it corrupts the rows.
uint8_t paeth(uint8_t a, uint8_t b, uint8_t c)
{
    int p = a + b - c;
    int pa = std::abs(p - a);
    int pb = std::abs(p - b);
    int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Reverses the row filters in place. Each row is its filter-type byte and `bytes` data bytes; the
// row above the first reads as zeros. A filter type above 4 leaves the row as stored.
void unfilter(uint8_t* data, size_t rows, size_t bytes, size_t bpp)
{
    std::vector<uint8_t> zeros(bytes);
    const size_t stride = bytes + 1;
    for (size_t r = 0; r < rows; ++r) {
        uint8_t* row = data + r * stride;
        uint8_t* cur = row + 1;
        // Filters refer to restored bytes, not stored ones. Working from top to bottom ensures
        // that the row above is already finished.
        const uint8_t* up = r ? cur - stride : zeros.data();
        const size_t lead = std::min(bpp, bytes);
        switch (row[0]) {
        case 1:
            // The first pixel has no left neighbour and stays as it is. The loop must run left to
            // right, as each byte builds on the one just restored bpp bytes before it.
            for (size_t i = bpp; i < bytes; ++i)
                cur[i] = static_cast<uint8_t>(cur[i] + cur[i - bpp]);
            break;
        case 2:
            for (size_t i = 0; i < bytes; ++i)
                cur[i] = static_cast<uint8_t>(cur[i] + up[i]);
            break;
        case 3:
            // For the first pixel the left neighbour counts as 0, so the average is half of the
            // byte above.
            for (size_t i = 0; i < lead; ++i)
                cur[i] = static_cast<uint8_t>(cur[i] + (up[i] >> 1));
            // The sum is formed as int, so its ninth bit survives until the halving; only the
            // final result wraps to 8 bits.
            for (size_t i = bpp; i < bytes; ++i)
                cur[i] = static_cast<uint8_t>(cur[i] + ((cur[i - bpp] + up[i]) >> 1));
            break;
        case 4:
            // With left and upper left both 0, paeth always yields the byte above, so plain
            // addition is enough.
            for (size_t i = 0; i < lead; ++i)
                cur[i] = static_cast<uint8_t>(cur[i] + up[i]);
            for (size_t i = bpp; i < bytes; ++i)
                cur[i] = static_cast<uint8_t>(cur[i] + paeth(cur[i - bpp], up[i], up[i - bpp]));
            break;
        default:
            break;
        }
    }
}

// Where the unfiltered samples lie: rows of `stride` bytes from `data`; `unpacked` when every
// pixel of a depth below 8 has a byte of its own (after de-interlacing).
struct SourceRows {
    // Borrowed from a buffer in decode, which must outlive the conversion. It points at the first
    // sample, past any filter byte.
    const uint8_t* data;
    // Counts the filter byte between rows where the rows still have one.
    size_t stride;
    bool unpacked;
};

// Spreads the levels evenly from black to white: depth 2 gives 0, 85, 170 and 255. Entries past
// the last level stay zero, as does the fourth byte of each entry.
void fillGreyTable(std::vector<uint8_t>& table, unsigned depth)
{
    const unsigned levels = 1u << depth;
    for (unsigned i = 0; i < levels && i * 4 < table.size(); ++i) {
        auto grey = static_cast<uint8_t>(i * 255 / (levels - 1));
        table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = grey;
    }
}

// Entry 0 is black already, because the caller fills the table with zeros; only entry 1 needs
// writing.
void fillBlackAndWhite(std::vector<uint8_t>& table)
{
    table[4] = table[5] = table[6] = 255;
}

// Swaps the file's RGB order to BGR. The shorter side ends the loop: three palette colours in a
// 16-entry table leave entries 3 to 15 black.
void fillPalette(std::vector<uint8_t>& table, const std::vector<uint8_t>& palette)
{
    for (size_t i = 0; i * 3 < palette.size() && i * 4 < table.size(); ++i) {
        table[i * 4] = palette[i * 3 + 2];
        table[i * 4 + 1] = palette[i * 3 + 1];
        table[i * 4 + 2] = palette[i * 3];
    }
}

// Converts the unfiltered samples to the layout the drawing stage takes (see PNGPicture).
class Converter {
public:
    // The picture's width and height must be set before this, as they are copied here and fix the
    // size of the allocation.
    Converter(PNGPicture& picture, SourceRows source, int32_t colorType, unsigned depth)
        : picture_(picture), source_(source), colorType_(colorType), depth_(depth),
          width_(static_cast<size_t>(picture.width)), height_(static_cast<size_t>(picture.height))
    {
    }

    void run()
    {
        switch (colorType_) {
        case 0:
        case 3: indexed(); break;
        case 2: rgb(); break;
        case 4: greyAlpha(); break;
        case 6: rgbAlpha(); break;
        default: break;
        }
    }

private:
    const uint8_t* row(size_t y) const { return source_.data + y * source_.stride; }

    // Rows are padded to a multiple of 4 bytes: 5 BGR pixels take 15 bytes and get a stride of 16.
    // BGRA rows are multiples of 4 by nature. The zero fill also covers the padding.
    void allocate(PNGLayout layout, size_t rowLength)
    {
        picture_.layout = layout;
        picture_.stride = layout == PNGLayout::BGRA ? rowLength : padTo4(rowLength);
        picture_.pixels.assign(picture_.stride * height_, 0);
    }

    void indexed()
    {
        // Depth 2 has no packed layout to go to, so it is widened to a byte per pixel.
        // De-interlaced samples are already that wide and become Indexed8 even at depth 1 or 4.
        if (depth_ < 8 && !source_.unpacked && depth_ != 2) {
            // 1- and 4-bit rows are already in the packed form the drawing stage takes.
            allocate(depth_ == 1 ? PNGLayout::Indexed1 : PNGLayout::Indexed4, rowBytes(width_, depth_));
            for (size_t y = 0; y < height_; ++y)
                std::memcpy(pixelRow(y), row(y), rowBytes(width_, depth_));
        } else if (depth_ < 8 && !source_.unpacked) {
            allocate(PNGLayout::Indexed8, width_);
            for (size_t y = 0; y < height_; ++y) {
                const uint8_t* in = row(y);
                uint8_t* out = pixelRow(y);
                // The leftmost pixel sits in the highest bits: x = 5 reads byte 1 shifted right by
                // 6 - 2 = 4.
                for (size_t x = 0; x < width_; ++x)
                    out[x] = static_cast<uint8_t>(in[x / 4] >> (6 - 2 * (x % 4)) & 3);
            }
        } else {
            // One byte per sample (unpacked or 8-bit) or the high byte of a 16-bit grey.
            allocate(PNGLayout::Indexed8, width_);
            const size_t step = depth_ == 16 ? 2 : 1;
            for (size_t y = 0; y < height_; ++y) {
                const uint8_t* in = row(y);
                uint8_t* out = pixelRow(y);
                if (step == 1) {
                    std::memcpy(out, in, width_);
                    continue;
                }
                for (size_t x = 0; x < width_; ++x)
                    out[x] = in[x * step];
            }
        }
        // The table size follows the layout, not the file's depth, so an interlaced 1-bit picture
        // gets 256 entries.
        const size_t entries = picture_.layout == PNGLayout::Indexed1 ? 2 : picture_.layout == PNGLayout::Indexed4 ? 16 : 256;
        picture_.colorTable.assign(entries * 4, 0);
        // For 16-bit grey the pixels hold just the high byte, hence the table is built as for
        // depth 8.
        if (colorType_ == 0 && depth_ == 1)
            fillBlackAndWhite(picture_.colorTable);
        else if (colorType_ == 0)
            fillGreyTable(picture_.colorTable, std::min(depth_, 8u));
        else if (picture_.layout == PNGLayout::Indexed1 && picture_.palette.size() != 2 * 3)
            fillBlackAndWhite(picture_.colorTable);  // a 1-bit table needs exactly two palette entries
        else
            fillPalette(picture_.colorTable, picture_.palette);
    }

    void rgb()
    {
        allocate(PNGLayout::BGR, width_ * 3);
        const size_t step = depth_ / 8;  // bytes per sample; the high byte comes first
        for (size_t y = 0; y < height_; ++y) {
            const uint8_t* in = row(y);
            uint8_t* out = pixelRow(y);
            for (size_t x = 0; x < width_; ++x, in += 3 * step, out += 3) {
                // Turns RGB into BGR. At 16 bits step is 2, so blue comes from in[4], green from
                // in[2] and red from in[0]; the low bytes are dropped.
                out[0] = in[2 * step];
                out[1] = in[step];
                out[2] = in[0];
            }
        }
    }

    void greyAlpha()
    {
        allocate(PNGLayout::BGRA, width_ * 4);
        const size_t step = depth_ / 8;
        for (size_t y = 0; y < height_; ++y) {
            const uint8_t* in = row(y);
            uint8_t* out = pixelRow(y);
            for (size_t x = 0; x < width_; ++x, in += 2 * step, out += 4) {
                // The grey value fills all three colour bytes and is not multiplied by alpha.
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[step];
            }
        }
    }

    void rgbAlpha()
    {
        allocate(PNGLayout::BGRA, width_ * 4);
        const size_t step = depth_ / 8;
        for (size_t y = 0; y < height_; ++y) {
            const uint8_t* in = row(y);
            uint8_t* out = pixelRow(y);
            if (step == 1) {
                for (size_t x = 0; x < width_; ++x, in += 4, out += 4) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                    out[3] = in[3];
                }
                continue;
            }
            // 16-bit samples: 8 bytes per pixel with the high bytes at offsets 0, 2, 4 and 6.
            for (size_t x = 0; x < width_; ++x, in += 8, out += 4) {
                out[0] = in[4];
                out[1] = in[2];
                out[2] = in[0];
                out[3] = in[6];
            }
        }
    }

    uint8_t* pixelRow(size_t y) { return picture_.pixels.data() + y * picture_.stride; }

    // Written in place, so the picture must outlive the converter.
    PNGPicture& picture_;
    SourceRows source_;
    int32_t colorType_;
    unsigned depth_;
    size_t width_;
    size_t height_;
};

// 16-bit grey and RGB pictures with a colour key keep their full samples for the key test.
void keepSamples16(PNGPicture& picture, SourceRows source, unsigned channels)
{
    const size_t width = static_cast<size_t>(picture.width);
    const size_t height = static_cast<size_t>(picture.height);
    // Samples are packed without row padding: pixel (x, y) starts at (y × width + x) × channels,
    // whatever the stride of the source or of the converted pixels.
    picture.samples16.resize(width * height * channels);
    uint16_t* out = picture.samples16.data();
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = source.data + y * source.stride;
        for (size_t i = 0; i < width * channels; ++i, in += 2)
            *out++ = bigEndian16(in);
    }
}

}  // namespace

// Assigning a fresh object puts every field back to its initial value, so nothing of a previously
// opened picture shows through.
void PNGLoad::reset()
{
    *this = PNGLoad();
}

// Only records the error; the caller decides whether to stop. A later call replaces the earlier
// code and text.
void PNGLoad::fail(int32_t code, std::string detail)
{
    errorNumber_ = code;
    errorDetail_ = std::move(detail);
}

void PNGLoad::OpenPNG(const std::string& FileName)
{
    reset();
    // Opening read-only never creates anything; a missing file or folder is just "not a PNG".
    int fd = ::open(platform::text::toUtf8(FileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(1, "the file cannot be opened");
        return;
    }
    std::vector<uint8_t> bytes;
    struct stat info {};
    // The size merely saves reallocations and is taken from regular files only; the read loop
    // determines the real length.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    std::array<uint8_t, 65536> block;
    for (;;) {
        ssize_t got = ::read(fd, block.data(), block.size());
        // Zero is the end of the file. A read error ends the loop too, and the chunk walk then
        // judges the bytes received so far.
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), block.begin(), block.begin() + got);
    }
    ::close(fd);
    OpenPNGfromBytes(bytes);
}

// The bytes need to stay valid only during this call: the image data are kept as views into them,
// but everything stored in the object is copied.
void PNGLoad::OpenPNGfromBytes(std::span<const uint8_t> bytes)
{
    reset();
    if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
        fail(1, "not a PNG file");
        return;
    }
    std::vector<std::span<const uint8_t>> imageData;
    size_t pos = kSignature.size();
    for (;;) {
        // pos never passes the end, because it is clamped after each chunk, so this subtraction
        // cannot wrap.
        if (bytes.size() - pos < kChunkHeaderSize) {
            fail(3, "the file ends before the IEND chunk");
            return;
        }
        uint32_t length = bigEndian32(&bytes[pos]);
        std::string_view type(reinterpret_cast<const char*>(&bytes[pos + 4]), 4);
        pos += kChunkHeaderSize;
        // The data and at least the first byte of the CRC must be there.
        if (length > kMaxChunkLength || bytes.size() - pos < size_t{length} + 1) {
            fail(3, "a chunk runs past the end of the file");
            return;
        }
        std::span<const uint8_t> data = bytes.subspan(pos, length);
        // A CRC cut short is tolerated: with one of its bytes left, pos stops at the end of the
        // data. After IEND that is fine; after another chunk the next round reports error 3.
        pos = std::min(bytes.size(), pos + length + kCrcSize);

        if (type == "IHDR") {
            if (!readHeader(data))
                return;
        } else if (type == "PLTE") {
            // Drops an incomplete last colour and anything past 256: 10 bytes give 3 colours, 9
            // bytes.
            size_t entries = std::min<size_t>(data.size() / 3, 256);
            picture_.palette.assign(data.begin(), data.begin() + entries * 3);
        } else if (type == "IDAT") {
            // Leaving out empty chunks makes an empty list mean "no image data" and guarantees
            // decode a first piece.
            if (!data.empty())
                imageData.push_back(data);
        } else if (type == "IEND") {
            break;
        } else if (type == "bKGD") {
            readBackground(data);
        } else if (type == "gAMA") {
            if (data.size() >= 4)
                gamma_ = bigEndian32(data.data());
        } else if (type == "tEXt") {
            readText(data);
        } else if (type == "zTXt") {
            readCompressedText(data);
        } else if (type == "tIME") {
            readTime(data);
        } else if (type == "tRNS") {
            // Stored unchecked; normalizeTransparency trims or drops it once the whole file has
            // been walked.
            haveTransparence_ = true;
            picture_.transparency.assign(data.begin(), data.end());
        }
    }
    if (!haveHeader_) {
        fail(2, "the IHDR chunk is missing");
        return;
    }
    if (imageData.empty()) {
        fail(4, "the file holds no image data");
        return;
    }
    decode(imageData);
}

bool PNGLoad::readHeader(std::span<const uint8_t> data)
{
    // Cleared first, so that a bad second IHDR cannot lean on an earlier good one. The fields are
    // filled before the checks and keep the header's values even when the picture is refused.
    haveHeader_ = false;
    if (data.size() < 13) {
        fail(2, "the IHDR chunk is shorter than 13 bytes");
        return false;
    }
    uint32_t width = bigEndian32(&data[0]);
    uint32_t height = bigEndian32(&data[4]);
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    bitDepth_ = data[8];
    colorType_ = data[9];
    compression_ = data[10];
    filter_ = data[11];
    interlacing_ = data[12];
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
        fail(2, "the picture has no pixels or is larger than PNG allows");
        return false;
    }
    if (!allowedDepth(colorType_, bitDepth_)) {
        fail(2, "the bit depth and colour type do not go together");
        return false;
    }
    if (compression_ != 0 || filter_ != 0 || interlacing_ > 1) {
        fail(2, "unknown compression, filter or interlace method");
        return false;
    }
    // The product needs 64 bits: 65536 × 65536 would wrap to 0 in 32 bits and pass. 4096 × 4096 is
    // exactly the limit and is accepted.
    if (uint64_t{width} * height > kMaxPixels) {
        fail(2, "the picture has too many pixels");
        return false;
    }
    haveHeader_ = true;
    return true;
}

void PNGLoad::readBackground(std::span<const uint8_t> data)
{
    hasBkgdChunk_ = true;
    // Black is the answer whenever the data do not fit the colour type or hold a level or index
    // out of range.
    bkgdColor_ = 0;
    if (!haveHeader_)
        return;
    const uint32_t max = bitDepth_ == 16 ? 0xffffu : (1u << bitDepth_) - 1;
    if ((colorType_ == 0 || colorType_ == 4) && data.size() == 2) {
        uint32_t grey = bigEndian16(data.data());
        // The multiplication copies the grey level into all three colour bytes: level 8 of 15
        // scales to 136, 0x88, and becomes 0x888888.
        if (grey <= max)
            bkgdColor_ = scaleTo8Bits(grey, max) * 0x010101u;
    } else if ((colorType_ == 2 || colorType_ == 6) && data.size() == 6) {
        uint32_t color = 0;
        // Red goes to the lowest byte and blue to the third. One level out of range discards the
        // whole colour, which is why the result is built in a local first.
        for (unsigned i = 0; i < 3; ++i) {
            uint32_t level = bigEndian16(&data[i * 2]);
            if (level > max)
                return;
            color |= scaleTo8Bits(level, max) << (8 * i);
        }
        bkgdColor_ = color;
    } else if (colorType_ == 3 && data.size() == 1) {
        // Index 2 starts at byte 6 and needs a palette of at least 9 bytes.
        size_t at = size_t{data[0]} * 3;
        if (at + 3 <= picture_.palette.size())
            bkgdColor_ = picture_.palette[at] | picture_.palette[at + 1] << 8 | picture_.palette[at + 2] << 16;
    }
}

void PNGLoad::readText(std::span<const uint8_t> data)
{
    // Text chunks are Latin-1 by the standard; the program takes their bytes as system text.
    text_.append(data.begin(), data.end());
    // The zero separates this entry from the next. The chunk's own zero between keyword and text
    // is kept as well, so keywords and texts alternate.
    text_ += '\0';
}

void PNGLoad::readCompressedText(std::span<const uint8_t> data)
{
    auto nul = std::find(data.begin(), data.end(), uint8_t{0});
    if (nul == data.end())
        return;
    const size_t keywordLength = static_cast<size_t>(nul - data.begin());
    // A 5-letter keyword puts the Deflate data at offset 9. The check below leaves at least one
    // byte of them, so size() - 1 in the limit cannot wrap.
    const size_t streamStart = keywordLength + 2 + kZlibHeaderSize;  // NUL, method, zlib header
    if (data.size() <= streamStart)
        return;
    std::span<const uint8_t> stream = data.subspan(streamStart);
    // Text compresses well, but not endlessly: this bound stops a tiny chunk from expanding hugely.
    const size_t limit = 12 * (stream.size() - 1) + 100;
    // A 50-byte stream may grow to 12 × 49 + 100 = 688 bytes. The stop reason is not looked at:
    // text that is damaged or cut at the limit is stored as far as it goes.
    PNGInflateResult text = pngInflate(stream, limit);
    zText_.append(data.begin(), nul);
    zText_ += '\0';
    zText_.append(text.bytes.get(), text.bytes.get() + text.size);
    zText_ += '\0';
}

void PNGLoad::readTime(std::span<const uint8_t> data)
{
    if (data.size() < 7)
        return;
    char formatted[48];
    // Day, month, year, then the time. The values are not range-checked, but even three-digit
    // fields and a five-digit year need only 26 bytes with the final zero.
    std::snprintf(formatted, sizeof formatted, "%02u.%02u.%u %02u:%02u:%02u", unsigned{data[3]}, unsigned{data[2]},
                  unsigned{bigEndian16(data.data())}, unsigned{data[4]}, unsigned{data[5]}, unsigned{data[6]});
    modiTime_ = formatted;
}

void PNGLoad::decode(const std::vector<std::span<const uint8_t>>& imageData)
{
    const uint64_t width = static_cast<uint32_t>(width_);
    const uint64_t height = static_cast<uint32_t>(height_);
    const unsigned depth = static_cast<unsigned>(bitDepth_);
    const unsigned channels = samplesPerPixel(colorType_);
    const unsigned bitsPerPixel = depth * channels;
    // The filters work on bytes, so the distance to the left neighbour is at least 1: 1-bit pixels
    // use 1, 16-bit RGB uses 6.
    const size_t filterBpp = std::max(1u, bitsPerPixel / 8);
    const size_t bytesPerRow = rowBytes(width, bitsPerPixel);
    const bool interlaced = interlacing_ == 1;
    haveAlpha_ = colorType_ == 4 || colorType_ == 6;

    // The exact size of the filtered data, one filter byte per row included. It bounds the
    // inflater and tells a complete picture from a short one.
    size_t expected = 0;
    if (!interlaced) {
        expected = static_cast<size_t>(height) * (bytesPerRow + 1);
    } else {
        for (const Adam7Pass& pass : kAdam7) {
            uint64_t passWidth = passExtent(width, pass.x0, pass.dx);
            uint64_t passHeight = passExtent(height, pass.y0, pass.dy);
            if (passWidth && passHeight)
                expected += static_cast<size_t>(passHeight) * (rowBytes(passWidth, bitsPerPixel) + 1);
        }
    }

    // The data of all IDAT chunks form one zlib stream; its two header bytes are not needed.
    std::vector<uint8_t> joined;
    // A single chunk is used where it lies; only several are copied together. The view may then
    // point into `joined`, which is therefore released only after inflating.
    std::span<const uint8_t> stream = imageData.front();
    if (imageData.size() > 1) {
        for (auto piece : imageData)
            joined.insert(joined.end(), piece.begin(), piece.end());
        stream = joined;
    }
    // Cut after joining, because the two header bytes may be spread over two chunks. A one-byte
    // stream becomes an empty one.
    stream = stream.subspan(std::min(stream.size(), kZlibHeaderSize));
    PNGInflateResult inflated = pngInflate(stream, expected + kInflateSlack);
    joined = {};

    // From here on raw must reach over `expected` bytes, since unfiltering walks all rows. A short
    // result is therefore moved to a full-size zeroed buffer; rows never reached get filter type 0
    // and stay zero.
    std::unique_ptr<uint8_t[]> owned;
    uint8_t* raw = inflated.bytes.get();
    if (inflated.size < expected) {
        // Show what was decoded; the missing part of the picture stays zero.
        owned.reset(new uint8_t[expected]());
        std::memcpy(owned.get(), raw, inflated.size);
        raw = owned.get();
        fail(5, "the image data end early: " + inflated.detail);
    } else if (inflated.stop == PNGInflateStop::BadTables) {
        // All rows are there in this case, so other stops, such as surplus data filling the
        // output, are not reported.
        fail(5, "the image data hold a broken block: " + inflated.detail);
    }

    SourceRows source{raw + 1, bytesPerRow + 1, false};
    std::vector<uint8_t> deinterlaced;
    if (!interlaced) {
        unfilter(raw, static_cast<size_t>(height), bytesPerRow, filterBpp);
    } else {
        // Every pixel gets whole bytes of its own; depths below 8 are unpacked to one byte.
        const size_t pixelBytes = std::max(1u, bitsPerPixel / 8);
        // The passes are scattered over this buffer, which has no filter bytes and no padding.
        deinterlaced.assign(static_cast<size_t>(width * height) * pixelBytes, 0);
        uint8_t* passData = raw;
        for (const Adam7Pass& pass : kAdam7) {
            uint64_t passWidth = passExtent(width, pass.x0, pass.dx);
            uint64_t passHeight = passExtent(height, pass.y0, pass.dy);
            if (!passWidth || !passHeight)
                continue;
            const size_t passRowBytes = rowBytes(passWidth, bitsPerPixel);
            // Each pass is unfiltered separately, because its first row must see zeros above it
            // and not the last row of the pass before.
            unfilter(passData, static_cast<size_t>(passHeight), passRowBytes, filterBpp);
            for (uint64_t py = 0; py < passHeight; ++py) {
                const uint8_t* row = passData + py * (passRowBytes + 1) + 1;
                // In an 8-bit grey 8x8 picture, row 1 of the pass {2, 0, 4, 4} starts at (0 + 4) ×
                // 8 + 2 = 34, and its next pixel goes to 38.
                uint8_t* target = deinterlaced.data() + ((pass.y0 + py * pass.dy) * width + pass.x0) * pixelBytes;
                const size_t step = pass.dx * pixelBytes;
                if (bitsPerPixel < 8) {
                    const unsigned mask = (1u << bitsPerPixel) - 1;
                    for (uint64_t px = 0; px < passWidth; ++px, target += step) {
                        // At depth 1, pixel 10 is bit 10: byte 1, shifted right by 8 - 1 - 2 = 5.
                        // Depths below 8 divide 8 evenly, so a sample never spans two bytes.
                        uint64_t bit = px * bitsPerPixel;
                        *target = static_cast<uint8_t>(row[bit / 8] >> (8 - bitsPerPixel - bit % 8) & mask);
                    }
                } else {
                    for (uint64_t px = 0; px < passWidth; ++px, target += step)
                        std::memcpy(target, row + px * pixelBytes, pixelBytes);
                }
            }
            // An empty pass has skipped this step rightly, since it has no bytes in the stream.
            passData += passHeight * (passRowBytes + 1);
        }
        source = {deinterlaced.data(), static_cast<size_t>(width) * pixelBytes, true};
    }
    // The size must be set before the samples are kept or converted, as both steps read it from
    // the picture.
    picture_.width = width_;
    picture_.height = height_;
    normalizeTransparency();
    // Asked only after normalizing, which may have dropped the colour key and with it the need for
    // full samples.
    if (haveTransparence_ && depth == 16 && (colorType_ == 0 || colorType_ == 2))
        keepSamples16(picture_, source, channels);
    Converter(picture_, source, colorType_, depth).run();
}

// tRNS is kept only in a form the drawing stage can use: palette alphas no longer than the
// palette, the colour key with exactly its 2 or 6 bytes. A key too short for its picture is dropped.
void PNGLoad::normalizeTransparency()
{
    if (!haveTransparence_)
        return;
    std::vector<uint8_t>& data = picture_.transparency;
    // Colour types 4 and 6 keep their data unchanged.
    size_t keep = data.size();
    if (colorType_ == 3)
        keep = std::min(data.size(), picture_.palette.size() / 3);
    else if (colorType_ == 0)
        keep = 2;
    else if (colorType_ == 2)
        keep = 6;
    // Only a colour key can be too short here, since the palette case never asks for more than
    // there is. For RGB, 5 bytes are dropped and 8 are cut to 6.
    if (data.size() < keep) {
        haveTransparence_ = false;
        data.clear();
        return;
    }
    data.resize(keep);
}

}  // namespace codecs
