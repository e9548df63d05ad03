/*
 * Builds PNG test pictures and takes them apart again. A recipe is turned into samples that depend
 * on nothing else, and libpng encodes them into a byte vector; chunks can also be assembled by
 * hand around compressed data. Finished files go back through libpng into plain rows, while a
 * PNGPicture is expanded to RGBA, so tests get byte vectors to compare. The other helpers work
 * below the picture level, joining IDAT data, packing bits and deriving Huffman codes. Only a
 * BitWriter keeps state between calls.
 */
#include "main/codecs/png_test_support.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace codecs::test {

namespace {

// Samples per pixel for a PNG colour type. Grey (0) and palette (3) take the default, since both
// store one sample per pixel.
unsigned channelsOf(int colorType)
{
    switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// Write callback for libpng. The io pointer is the vector given to png_set_write_fn, which must
// outlive the writing.
void appendTo(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Read cursor over borrowed bytes. `pos` never passes the size, so the subtraction in readFrom
// cannot wrap.
struct Reader {
    const Bytes* bytes;
    size_t pos;
};

void readFrom(png_structp png, png_bytep data, size_t length)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp point in readWithLibpng, so a truncated
    // file ends in that function's exception.
    if (reader->bytes->size() - reader->pos < length)
        png_error(png, "read past the end");
    std::memcpy(data, reader->bytes->data() + reader->pos, length);
    reader->pos += length;
}

}  // namespace

Bytes samplePixels(const PictureRecipe& recipe)
{
    const unsigned channels = channelsOf(recipe.colorType);
    // Rows are rounded up to whole bytes: 3 grey pixels of 4 bits are 12 bits, and (12 + 7) / 8
    // gives 2 bytes.
    const size_t rowBytes = (size_t{recipe.width} * channels * recipe.depth + 7) / 8;
    // Keeps a sample within its depth, 15 for 4 bits. For palette pictures this also keeps every
    // index inside the 2^depth entries that writeWithLibpng creates.
    const uint32_t mask = recipe.depth == 16 ? 0xffff : (1u << recipe.depth) - 1;
    Bytes rows(rowBytes * recipe.height);
    for (uint32_t y = 0; y < recipe.height; ++y) {
        uint8_t* row = rows.data() + y * rowBytes;
        for (uint32_t x = 0; x < recipe.width; ++x) {
            for (unsigned c = 0; c < channels; ++c) {
                // Smooth runs mixed with noise, so that every filter and matches both have work.
                uint32_t value = (x * 7 + y * 13 + c * 29) ^ (x * y * 3);
                // Multiplying by 257 repeats a value below 256 in both bytes, 0x12 becoming
                // 0x1212; the added term lets the two bytes differ.
                if (recipe.depth == 16)
                    value = value * 257 + x * 31 + y;
                value &= mask;
                size_t sample = size_t{x} * channels + c;
                if (recipe.depth == 16) {
                    row[sample * 2] = static_cast<uint8_t>(value >> 8);
                    row[sample * 2 + 1] = static_cast<uint8_t>(value);
                } else if (recipe.depth == 8) {
                    row[sample] = static_cast<uint8_t>(value);
                } else {
                    size_t bit = sample * recipe.depth;
                    // Small samples are packed from the high bit down: at depth 2, sample 1 starts
                    // at bit 2 and is shifted by 8 - 2 - 2 = 4. The OR relies on the rows starting
                    // as zeros and on the mask having cleared higher bits.
                    row[bit / 8] |= static_cast<uint8_t>(value << (8 - recipe.depth - bit % 8));
                }
            }
        }
    }
    return rows;
}

Bytes writeWithLibpng(const PictureRecipe& recipe)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a failure in the calls below frees both
    // structs and becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test picture");
    }
    png_set_write_fn(png, &out, appendTo, nullptr);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.depth, recipe.colorType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (recipe.colorType == 3) {
        // A full palette of 2^depth entries, so that any masked sample is a valid index. libpng
        // copies it, so the vector may end with this block.
        std::vector<png_color> palette(size_t{1} << recipe.depth);
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = {static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11 + 5)};
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (recipe.transparency) {
            // tRNS may be shorter than the palette, and the entries left out are opaque. A 1-bit
            // palette gets alphas 0 and 60, larger ones 0, 60, 120, 180 and 240.
            std::vector<png_byte> alpha(std::min<size_t>(palette.size(), 5));
            for (size_t i = 0; i < alpha.size(); ++i)
                alpha[i] = static_cast<png_byte>(i * 60);
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        }
    } else if (recipe.transparency && (recipe.colorType == 0 || recipe.colorType == 2)) {
        // The colour key has to fit the sample depth: at 8 bits the grey key 0x1234 becomes 0x34.
        // Colour types 4 and 6 get no key, because they carry a full alpha channel.
        const uint16_t mask = recipe.depth == 16 ? 0xffff : static_cast<uint16_t>((1u << recipe.depth) - 1);
        png_color_16 key{};
        key.gray = static_cast<uint16_t>(0x1234 & mask);
        key.red = static_cast<uint16_t>(0x0102 & mask);
        key.green = static_cast<uint16_t>(0x0304 & mask);
        key.blue = static_cast<uint16_t>(0xfffe & mask);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (recipe.filter >= 0)
        png_set_filter(png, 0, recipe.filter);
    png_set_compression_level(png, recipe.zlibLevel);
    if (recipe.fixedCodes)
        png_set_compression_strategy(png, Z_FIXED);
    png_set_compression_buffer_size(png, recipe.idatSize);
    // Writes the chunks that precede the image data, so the header, palette and transparency must
    // be set by now.
    png_write_info(png, info);
    Bytes pixels = samplePixels(recipe);
    // Recovers the row size from the total. A height of zero does not get this far, since libpng
    // rejects it in png_set_IHDR.
    const size_t rowBytes = pixels.size() / recipe.height;
    std::vector<png_bytep> rows(recipe.height);
    for (uint32_t y = 0; y < recipe.height; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    // Takes complete rows and makes the Adam7 passes itself, so interlaced recipes need no special
    // handling here.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

LibpngPicture readWithLibpng(const Bytes& bytes, bool keep16)
{
    LibpngPicture picture;
    Reader reader{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng could not read the test picture");
    }
    png_set_read_fn(png, &reader, readFrom);
    png_read_info(png, info);
    png_bytep alpha = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    // Transparency is copied as the file stores it, before any transform and while the info struct
    // still owns the memory. Without a tRNS chunk the vector stays empty; a grey key gives 2 bytes
    // and an RGB key 6.
    if (png_get_tRNS(png, info, &alpha, &count, &key)) {
        int colorType = png_get_color_type(png, info);
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            picture.transparency.assign(alpha, alpha + count);
        } else {
            auto put = [&](uint16_t v) {
                picture.transparency.push_back(static_cast<uint8_t>(v >> 8));
                picture.transparency.push_back(static_cast<uint8_t>(v));
            };
            if (colorType == PNG_COLOR_TYPE_GRAY) {
                put(key->gray);
            } else {
                put(key->red);
                put(key->green);
                put(key->blue);
            }
        }
    }
    // With `keep16` no transform runs at all, so palette indices and samples below 8 bits also
    // stay packed as in the file.
    if (!keep16) {
        png_set_strip_16(png);
        png_set_palette_to_rgb(png);
        png_set_expand_gray_1_2_4_to_8(png);
    }
    // Must come before png_read_update_info. It gives 7 passes for Adam7 and 1 otherwise.
    const int passes = png_set_interlace_handling(png);
    // From here the getters describe the transformed rows, which the buffer size depends on: a
    // palette picture no longer has one channel.
    png_read_update_info(png, info);
    picture.width = png_get_image_width(png, info);
    picture.height = png_get_image_height(png, info);
    picture.channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    picture.pixels.assign(rowBytes * picture.height, 0);
    std::vector<png_bytep> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y)
        rows[y] = picture.pixels.data() + y * rowBytes;
    // Each pass runs over the full height and adds its pixels to the same rows, so the buffer must
    // be kept between passes.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows.data(), nullptr, picture.height);
    // Reading on to IEND lets errors behind the image data reach the exception too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

// Direct layouts are reordered from blue-first and go on to the next pixel; indexed ones leave the
// switch for the table lookup. Layout None gives an empty result.
Bytes expandToRgba(const PNGPicture& picture)
{
    Bytes out;
    out.reserve(size_t(picture.width) * picture.height * 4);
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.pixels.data() + size_t(y) * picture.stride;
        for (int32_t x = 0; x < picture.width; ++x) {
            size_t index = 0;
            switch (picture.layout) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. With
            // 4 bits, even x takes the high half.
            case PNGLayout::Indexed1: index = row[x / 8] >> (7 - x % 8) & 1; break;
            case PNGLayout::Indexed4: index = row[x / 2] >> (x % 2 ? 0 : 4) & 15; break;
            case PNGLayout::Indexed8: index = row[x]; break;
            case PNGLayout::BGR:
                out.insert(out.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255});
                continue;
            case PNGLayout::BGRA:
                out.insert(out.end(), {row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]});
                continue;
            case PNGLayout::None: return {};
            }
            // Table entries are four bytes, blue first, and the fourth is ignored. at() throws
            // when an index lies beyond the table.
            const uint8_t* entry = &picture.colorTable.at(index * 4);
            out.insert(out.end(), {entry[2], entry[1], entry[0], 255});
        }
    }
    return out;
}

Bytes bigEndian32(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// The length field counts the data alone, so 13 data bytes make a chunk of 25. `type` must have
// four characters.
Bytes chunk(std::string_view type, const Bytes& data)
{
    Bytes out = bigEndian32(static_cast<uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    Bytes crcBytes = bigEndian32(static_cast<uint32_t>(crc));
    out.insert(out.end(), crcBytes.begin(), crcBytes.end());
    return out;
}

// Chunks follow the signature exactly as given, with no check of order or completeness, so
// malformed files can be built too.
Bytes pngFile(const std::vector<Bytes>& chunks)
{
    Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Values are not validated, which allows headers libpng would refuse to write. The two zeros are
// the compression and filter methods.
Bytes header(uint32_t width, uint32_t height, int depth, int colorType, int interlace)
{
    Bytes data = bigEndian32(width);
    Bytes h = bigEndian32(height);
    data.insert(data.end(), h.begin(), h.end());
    data.insert(data.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colorType), 0, 0,
                             static_cast<uint8_t>(interlace)});
    return chunk("IHDR", data);
}

Bytes zlibCompress(const Bytes& data, int level)
{
    // compressBound is the worst case for this input; compress2 then replaces `size` with the
    // length written.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

Bytes zlibUncompress(const Bytes& data, size_t expected)
{
    uLongf size = static_cast<uLongf>(expected);
    // The spare byte keeps the buffer non-empty when nothing is expected. zlib is still told the
    // exact limit, so longer output throws, while shorter output is accepted and trimmed.
    Bytes out(expected + 1);
    if (uncompress(out.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK)
        throw std::runtime_error("zlib could not inflate the test data");
    out.resize(size);
    return out;
}

Bytes idatData(const Bytes& png)
{
    Bytes out;
    // Starts behind the 8-byte signature. The 12 is length, type and CRC, so a 13-byte IHDR puts
    // the next chunk at 33.
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        uint32_t length = uint32_t{png[pos]} << 24 | png[pos + 1] << 16 | png[pos + 2] << 8 | png[pos + 3];
        if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0)
            out.insert(out.end(), png.begin() + pos + 8, png.begin() + pos + 8 + length);
        pos += 12 + length;
    }
    return out;
}

// Sends the lowest bit first, filling bytes from the low end. Fewer than eight bits stay pending
// between calls.
void BitWriter::bits(uint32_t value, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        buffer_ |= ((value >> i) & 1) << count_;
        if (++count_ == 8) {
            bytes_.push_back(static_cast<uint8_t>(buffer_));
            buffer_ = 0;
            count_ = 0;
        }
    }
}

// Feeds single bits from the top: code 110 of length 3 lands in an empty buffer as 011.
void BitWriter::code(uint32_t code, unsigned length)
{
    for (unsigned i = length; i-- > 0;)
        bits(code >> i & 1, 1);
}

// Pads the last byte with zero bits and moves the bytes out, leaving the writer empty for reuse.
Bytes BitWriter::finish()
{
    if (count_)
        bytes_.push_back(static_cast<uint8_t>(buffer_));
    buffer_ = 0;
    count_ = 0;
    return std::move(bytes_);
}

// Lengths must be 0 to 15. For {2, 1, 3, 3} the first codes are 0, 2 and 6 for lengths 1, 2 and 3,
// giving {2, 0, 6, 7}. Sets that are incomplete or oversubscribed are not rejected.
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths)
{
    uint32_t count[16] = {};
    for (uint8_t l : lengths)
        ++count[l];
    // Length 0 marks an unused symbol; counting those would shift every code that follows.
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (unsigned len = 1; len < 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s) {
        // Unused symbols keep 0, which is also a real code, so callers must look at the length to
        // tell them apart.
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    }
    return codes;
}

}  // namespace codecs::test
