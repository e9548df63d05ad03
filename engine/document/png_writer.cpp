/*
 * Turns an in-memory Windows bitmap into a PNG image held in a string. SaveDibAsPng checks the
 * header and sizes, then either uses the stored rows as they are (grey and palette images) or
 * rewrites them as 24-bit RGB, and builds a table of row pointers that flips the bottom-up bitmap
 * to top-down. libpng is fed from that table and hands its output to writeData, which appends it
 * to the caller's string. An error inside libpng jumps back to the setjmp point, where the string
 * is emptied and false returned.
 */
#include "engine/document/picture_export.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <ctime>

namespace VTXGlobalNS {

namespace {

// Info header fields (little-endian) by offset.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24); }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

// A channel through its mask: shifted down to its lowest bit, then up to fill 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int zeros = 0;
  int width = 0;
  // A zero mask must leave early: the first loop searches for a set bit and would never end. The
  // mask 0x07E0 gives zeros 5 and width 6.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!(m & 1)) m >>= 1, ++zeros;
    while (m & 1) m >>= 1, ++width;
  }
  std::uint8_t operator()(std::uint32_t v) const {
    if (!mask) return 0;
    const std::uint32_t c = (v & mask) >> zeros;
    // Wide channels keep their top 8 bits, narrow ones are shifted up with zeros below. With mask
    // 0x07E0 the pixel 0xFFFF gives 63, then 63 << 2 = 252, so a full narrow channel stays under
    // 255.
    return static_cast<std::uint8_t>(width >= 8 ? c >> (width - 8) : c << (8 - width));
  }
};

struct Output {
  std::string* out;
};

void writeData(png_structp png, png_bytep data, png_size_t length) {
  auto* o = static_cast<Output*>(png_get_io_ptr(png));
  o->out->append(reinterpret_cast<const char*>(data), length);
}
// An empty function and not null, because for a null one libpng uses its default flush, which
// takes the io pointer for a FILE*.
void flushData(png_structp) {}

}  // namespace

bool SaveDibAsPng(const PngSaveRequest& r, std::string& out) {
  // Cleared before the first check, so a refused request leaves an empty string and not old bytes.
  out.clear();
  if (!r.header || r.headerBytes < 40 || !r.bits) return false;
  const std::uint32_t headerSize = le32(r.header);
  // The 40-byte info header and the 108-byte version 4 header share their first 40 bytes, which
  // the fixed offsets below rely on.
  if (headerSize != 40 && headerSize != 108) return false;
  if (r.headerBytes < headerSize) return false;
  const std::int32_t width = static_cast<std::int32_t>(le32(r.header + 4));
  const std::int32_t height = static_cast<std::int32_t>(le32(r.header + 8));
  const int bpp = le16(r.header + 14);
  const std::uint32_t compression = le32(r.header + 16);
  const std::uint32_t usedColours = le32(r.header + 32);
  if (compression != kBiRgb && compression != kBiBitfields) return false;
  if (r.transparencyCount < 0 || r.transparencyCount > 256) return false;
  // A negative height marks a top-down bitmap. Refusing it lets the row table below assume
  // bottom-up storage.
  if (width <= 0 || height <= 0 || width > 1 << 20 || height > 1 << 20) return false;

  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  // Bitmap rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes.
  const std::size_t sourceStride = ((w * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
  // Zero bits per pixel needs its own test, since it makes the stride 0 and the size comparison
  // would pass.
  if (bpp <= 0 || r.bitsBytes < sourceStride * h) return false;
  const std::uint8_t* extra = r.header + headerSize;
  const std::size_t extraBytes = r.headerBytes - headerSize;

  int depth = 0;
  std::vector<std::uint8_t> converted;
  std::size_t stride = sourceStride;
  // Points at the caller's bits unless case 2 redirects it to `converted`, which therefore has to
  // live until the last row is written.
  const std::uint8_t* rows = r.bits;
  std::vector<png_color> palette;
  const bool fields = compression == kBiBitfields;
  if (fields && extraBytes < 12) return false;

  // The cases are PNG colour types: 0 is grey, 2 is RGB and 3 is palette.
  switch (r.colorType) {
    case 0:
      if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16) return false;
      depth = bpp;
      break;
    case 2: {
      if (bpp != 24 && bpp != 32 && bpp != 16) return false;
      depth = 8;
      stride = ((w * 24 + 31) / 32) * 4;
      converted.assign(stride * h, 0);
      const Channel red(fields ? le32(extra) : 0), green(fields ? le32(extra + 4) : 0),
          blue(fields ? le32(extra + 8) : 0);
      for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* s = r.bits + y * sourceStride;
        std::uint8_t* d = converted.data() + y * stride;
        for (std::size_t x = 0; x < w; ++x, d += 3) {
          if (bpp == 24) {
            // Bitmaps store blue first and PNG wants red first, so the outer bytes change places.
            d[0] = s[x * 3 + 2], d[1] = s[x * 3 + 1], d[2] = s[x * 3];
          } else if (bpp == 32) {
            const std::uint8_t* p = s + x * 4;
            if (fields) {
              const std::uint32_t v = le32(p);
              d[0] = red(v), d[1] = green(v), d[2] = blue(v);
            } else {
              d[0] = p[2], d[1] = p[1], d[2] = p[0];
            }
          } else {
            const std::uint32_t v = le16(s + x * 2);
            if (fields) {
              d[0] = red(v), d[1] = green(v), d[2] = blue(v);
            } else {
              // Without masks a 16-bit pixel is 5-5-5 with red on top: 0x7C00 >> 7 = 0xF8. The low
              // 3 bits stay zero, so white becomes 248 in each channel.
              d[0] = static_cast<std::uint8_t>((v >> 7) & 0xF8);
              d[1] = static_cast<std::uint8_t>((v >> 2) & 0xF8);
              d[2] = static_cast<std::uint8_t>(v << 3);
            }
          }
        }
      }
      rows = converted.data();
      break;
    }
    case 3: {
      if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return false;
      depth = bpp;
      const std::size_t most = std::size_t{1} << bpp;
      // Zero in the header means a full table, for example 256 entries at 8 bits. A larger count
      // than the depth can index is refused below.
      const std::size_t count = usedColours ? usedColours : most;
      if (count > most || extraBytes < count * 4) return false;
      for (std::size_t i = 0; i < count; ++i) {
        // Entries are 4 bytes each, blue, green, red and one unused, and are reordered here for
        // libpng.
        palette.push_back({extra[i * 4 + 2], extra[i * 4 + 1], extra[i * 4]});
      }
      break;
    }
    default:
      // RGB with alpha would need 4-byte rows the bitmap does not have; refused with the rest.
      return false;
  }

  std::vector<png_bytep> table(h);
  // Flips the image: with h = 3 the table points at stored rows 2, 1, 0.
  for (std::size_t i = 0; i < h; ++i) table[i] = const_cast<png_bytep>(rows + (h - 1 - i) * stride);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  Output sink{&out};
  // Made before setjmp, so it is still in scope and destroyed normally when libpng jumps back.
  std::vector<png_text> texts(r.texts.size());
  // libpng reports errors by longjmp to here, so the calls that can fail must come after this
  // point. Part of the image may already be in the string by then, hence the clear.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return false;
  }
  png_set_write_fn(png, &sink, writeData, flushData);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, r.colorType,
               r.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (r.colorType == 3 && !palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (r.gamma > 0) png_set_gAMA(png, info, r.gamma);
  for (std::size_t i = 0; i < r.texts.size(); ++i) {
    texts[i] = {};
    texts[i].compression = r.texts[i].compression;
    texts[i].key = const_cast<char*>(r.texts[i].key.c_str());
    texts[i].text = const_cast<char*>(r.texts[i].text.c_str());
    texts[i].text_length = r.texts[i].text.size();
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
  if (r.time) {
    // A clock in the request takes precedence over the system one. UTC is what the PNG time chunk
    // calls for.
    const platform::sys::DateTime t = (r.clock ? *r.clock : platform::sys::systemClock()).utcNow();
    png_time stamp{};
    stamp.year = static_cast<png_uint_16>(t.year);
    stamp.month = static_cast<png_byte>(t.month);
    stamp.day = static_cast<png_byte>(t.day);
    stamp.hour = static_cast<png_byte>(t.hour);
    stamp.minute = static_cast<png_byte>(t.minute);
    stamp.second = static_cast<png_byte>(t.second);
    png_set_tIME(png, info, &stamp);
  }
  png_color_16 colour{};
  if (r.transparencyColor) {
    // Copies a whole png_color_16, so the pointer must lead to at least that many bytes.
    std::memcpy(&colour, r.transparencyColor, sizeof colour);
    png_set_tRNS(png, info, const_cast<png_bytep>(r.transparency), r.transparencyCount, &colour);
  } else if (r.transparencyCount > 0 && r.transparency) {
    png_set_tRNS(png, info, const_cast<png_bytep>(r.transparency), r.transparencyCount, nullptr);
  }
  png_write_info(png, info);
  // Gives 7 passes for Adam7 and 1 otherwise. Every pass is handed all rows from the top, and
  // libpng picks out the pixels that pass needs.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t i = 0; i < h; ++i) png_write_row(png, table[i]);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace VTXGlobalNS
