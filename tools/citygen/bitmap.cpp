/*
 * Draws into a colour plane and a separate alpha plane, then turns the picture into JPEG, PNG or
 * GIF bytes held in a string. Shapes, gradients and letters all come down to set(), which drops
 * pixels outside the picture, so callers may draw across the edges. The encoders only read the
 * bitmap: PNG carries the alpha plane, while JPEG and GIF take the colours as they stand. padJpeg
 * works on finished JPEG bytes and so runs after encodeJpeg. padJpeg and encodeGif answer with an
 * empty string when the input cannot be handled.
 */
#include "tools/citygen/bitmap.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace citygen {

namespace {

// The 5 × 7 alphabet: seven rows of five dots, the high bit leftmost.
struct Glyph {
  // Each row uses the low five bits: 14 is 01110, the top of the "A", with dots in the three
  // middle columns.
  char c;
  std::uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {28, 18, 17, 17, 17, 18, 28}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},      {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// Lower-case Latin letters are folded to capitals first. A character outside the table gives
// nullptr, which text() turns into an empty cell. The pointer refers to the constant table, so
// nobody frees it.
const Glyph* glyphOf(char c) {
  const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const Glyph& g : kGlyphs)
    if (g.c == u) return &g;
  return nullptr;
}

// JPEG markers: a comment segment carries at most 65,533 bytes after its 4-byte head.
constexpr std::size_t kSegmentHead = 4;
constexpr std::size_t kSegmentPayload = 65533;

}  // namespace

// The colour plane starts as zeros and is painted by fillRect; the alpha plane starts opaque. Both
// sizes are computed in size_t so that large pictures do not overflow int.
Bitmap::Bitmap(int width, int height, Rgb fill)
    : width_(width), height_(height),
      rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3),
      alpha_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255) {
  fillRect(0, 0, width, height, fill);
}

// Unlike set(), this does not check its coordinates: they must lie inside the picture.
Rgb Bitmap::at(int x, int y) const {
  const std::size_t i = index(x, y) * 3;
  return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

// The bounds test here is the clipping that ellipses, triangles and lines rely on. Colour and
// alpha are replaced, not blended, so drawing without an alpha argument makes a pixel opaque
// again.
void Bitmap::set(int x, int y, Rgb c, std::uint8_t alpha) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t i = index(x, y);
  rgb_[i * 3] = c.r;
  rgb_[i * 3 + 1] = c.g;
  rgb_[i * 3 + 2] = c.b;
  alpha_[i] = alpha;
}

void Bitmap::fillRect(int x0, int y0, int x1, int y1, Rgb c) {
  // Clamping the loop limits keeps far-off rectangles cheap. An empty or reversed range paints
  // nothing.
  for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) set(x, y, c);
}

void Bitmap::fillEllipse(double cx, double cy, double rx, double ry, Rgb c) {
  // The box is rounded outwards so that no pixel touched by the ellipse is missed; the test below
  // decides.
  for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y)
    for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
      // Pixels are judged at their centres. With cx = 5 and rx = 1, x = 4 gives -0.5 and x = 5
      // gives 0.5, while x = 3 gives -1.5 and falls out, so the disc is two pixels wide. A zero
      // radius divides to infinity or NaN; both fail the test and nothing is painted.
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) set(x, y, c);
    }
}

void Bitmap::fillTriangle(double ax, double ay, double bx, double by, double cx, double cy, Rgb c) {
  // A cross product whose sign tells on which side of the edge the point lies; zero means on its
  // line.
  const auto edge = [](double x0, double y0, double x1, double y1, double px, double py) {
    return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
  };
  const int minX = static_cast<int>(std::floor(std::min({ax, bx, cx})));
  const int maxX = static_cast<int>(std::ceil(std::max({ax, bx, cx})));
  const int minY = static_cast<int>(std::floor(std::min({ay, by, cy})));
  const int maxY = static_cast<int>(std::ceil(std::max({ay, by, cy})));
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double e0 = edge(ax, ay, bx, by, px, py), e1 = edge(bx, by, cx, cy, px, py), e2 = edge(cx, cy, ax, ay, px, py);
      // Accepting both sign patterns lets the corners come in either winding. Zero counts as
      // inside, so two triangles sharing an edge leave no gap along it.
      if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) set(x, y, c);
    }
}

void Bitmap::verticalGradient(int y0, int y1, Rgb top, Rgb bottom) {
  for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
    // The last row is y1 - 1, hence the divisor: for rows 0 to 5 exclusive, row 2 gives 2 / 4 =
    // 0.5 and row 4 gives exactly the bottom colour. A band of one row takes the top colour and
    // avoids dividing by zero. t uses the unclipped y0, so a band partly outside keeps its slope.
    const double t = y1 - y0 > 1 ? static_cast<double>(y - y0) / (y1 - y0 - 1) : 0.0;
    // The difference is taken in int, so a falling channel works too: 200 to 100 at t = 0.5 gives
    // 150.
    const auto mix = [t](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * t)); };
    fillRect(0, y, width_, y + 1, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)});
  }
}

// Stamps overlapping discs along the segment, which gives round ends reaching half the thickness
// past both points.
void Bitmap::line(double x0, double y0, double x1, double y1, double thickness, Rgb c) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  // About two discs per pixel of length: a length of 10 gives 20 steps. At least one step keeps
  // the division below valid when both ends coincide.
  const int steps = std::max(1, static_cast<int>(length * 2));
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    fillEllipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, thickness / 2, c);
  }
}

// A letter cell is five dots and a one-dot gap, and the gap after the last letter is taken off:
// three letters at scale 2 give 3 × 12 - 2 = 34. Must stay in step with the advance in text().
int Bitmap::textWidth(std::string_view letters, int scale) {
  return letters.empty() ? 0 : static_cast<int>(letters.size()) * 6 * scale - scale;
}

void Bitmap::text(int x, int y, std::string_view letters, int scale, Rgb c) {
  for (char ch : letters) {
    if (const Glyph* g = glyphOf(ch)) {
      // The mask 16 >> col walks from the leftmost dot, 16, to the rightmost, 1. Each set dot
      // becomes a square of scale × scale pixels.
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row] & (16 >> col)) fillRect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c);
    }
    // The advance stands outside the glyph test, so an unknown character still takes its cell and
    // the width agrees with textWidth().
    x += 6 * scale;
  }
}

std::string encodeJpeg(const Bitmap& image, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard error manager exits the process on a fatal error, so no failure value comes back
  // from here.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself and may move it as it grows. Pointer
  // and size are final only after jpeg_finish_compress, and the caller then has to free the
  // buffer.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width());
  info.image_height = static_cast<JDIMENSION>(image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before; they also reset the quantisation
  // tables, so the quality is set after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(image.width()) * 3;
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const, though it only reads the row. jpeg_write_scanlines advances
    // next_scanline, which moves the loop on.
    JSAMPROW row = const_cast<JSAMPROW>(image.rgb().data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // Copied out before the buffer is freed below.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

std::string padJpeg(const std::string& jpeg, std::size_t size) {
  // After the start-of-image marker and the JFIF segment.
  if (jpeg.size() < 6 || static_cast<unsigned char>(jpeg[2]) != 0xFF || static_cast<unsigned char>(jpeg[3]) != 0xE0) return {};
  // The length field counts itself but not the two marker bytes, and the start-of-image marker
  // adds two more: a length of 16 puts the insertion point at byte 20.
  const std::size_t app0 = (static_cast<unsigned char>(jpeg[4]) << 8 | static_cast<unsigned char>(jpeg[5])) + 4;
  if (size < jpeg.size()) return {};
  std::size_t pad = size - jpeg.size();
  std::string segments;
  while (pad > 0) {
    // One to three bytes cannot hold a segment head, so such a gap cannot be filled. Equal sizes
    // skip the loop and return the JPEG unchanged.
    if (pad < kSegmentHead) return {};
    // Leave at least a whole head for the next segment when more than one is needed.
    std::size_t payload = std::min(pad - kSegmentHead, kSegmentPayload);
    // With pad = 65,539 the full payload of 65,533 would leave 2 bytes, too few for a head. The
    // payload shrinks by 2 to 65,531, and the 4 bytes left become a segment with no payload.
    const std::size_t rest = pad - kSegmentHead - payload;
    if (rest > 0 && rest < kSegmentHead) payload -= kSegmentHead - rest;
    // The stored length includes its own two bytes, so the largest payload gives 65,535, the most
    // that 16 bits hold.
    const std::size_t length = payload + 2;
    segments += '\xFF';
    segments += '\xFE';
    segments += static_cast<char>(length >> 8);
    segments += static_cast<char>(length & 0xFF);
    segments.append(payload, ' ');
    pad -= payload + kSegmentHead;
  }
  return jpeg.substr(0, app0) + segments + jpeg.substr(app0);
}

std::string encodePng(const Bitmap& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string out;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // libpng hands over its output in pieces, and the callback appends them to the string passed as
  // the io pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  // One buffer serves every row; it interleaves the two planes into RGBA.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width()) * 4);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const Rgb c = image.at(x, y);
      const std::size_t i = static_cast<std::size_t>(x) * 4;
      row[i] = c.r;
      row[i + 1] = c.g;
      row[i + 2] = c.b;
      row[i + 3] = image.alphaAt(x, y);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

// LZW codes packed least significant bit first into 255-byte sub-blocks.
class GifCodeWriter {
 public:
  // The code must fit in `bits`. Fewer than 8 bits stay behind between calls, so 12 more fit
  // easily. Codes 4, 1, 5 at 3 bits make 4 + 8 + 320 = 0x14C: byte 0x4C goes out and one bit, 1,
  // waits.
  void put(int code, int bits) {
    accumulator_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      bytes_ += static_cast<char>(accumulator_ & 0xFF);
      accumulator_ >>= 8;
      count_ -= 8;
    }
  }
  // Call once, after the last put(). Leftover bits are padded with zeros to a whole byte. 600
  // bytes become blocks of 255, 255 and 90, each after its length, and a zero length ends the
  // chain.
  std::string finish() {
    if (count_ > 0) bytes_ += static_cast<char>(accumulator_ & 0xFF);
    std::string out;
    for (std::size_t at = 0; at < bytes_.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, bytes_.size() - at);
      out += static_cast<char>(n);
      out += bytes_.substr(at, n);
    }
    out += '\0';
    return out;
  }

 private:
  std::uint32_t accumulator_ = 0;
  int count_ = 0;
  std::string bytes_;
};

// Low byte first, as GIF stores its words: 300 becomes 0x2C, 0x01.
void putWord(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

std::string encodeGif(const Bitmap& image) {
  // Colours get their indices in order of first appearance, row by row, so the same picture gives
  // the same palette. Alpha plays no part.
  std::map<std::uint32_t, int> paletteIndex;
  std::vector<Rgb> palette;
  std::vector<int> pixels;
  pixels.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const Rgb c = image.at(x, y);
      const std::uint32_t key = static_cast<std::uint32_t>(c.r) << 16 | c.g << 8 | c.b;
      auto it = paletteIndex.find(key);
      if (it == paletteIndex.end()) {
        if (palette.size() == 256) return {};
        it = paletteIndex.emplace(key, static_cast<int>(palette.size())).first;
        palette.push_back(c);
      }
      pixels.push_back(it->second);
    }
  int depth = 1;  // the palette holds 2^depth entries, 2 at least
  while ((1 << depth) < static_cast<int>(palette.size())) ++depth;
  // GIF allows no code size below 2, so a two-colour picture has a palette depth of 1 but still
  // uses 2 here.
  const int minCodeSize = std::max(2, depth);

  std::string out = "GIF89a";
  putWord(out, image.width());
  putWord(out, image.height());
  out += static_cast<char>(0x80 | ((depth - 1) << 4) | (depth - 1));  // global palette of 2^depth entries
  out += '\0';                                                         // background colour index
  out += '\0';                                                         // square pixels
  // The header promises 2^depth entries, so unused ones are written as black: five colours need
  // depth 3 and three fillers.
  for (int i = 0; i < (1 << depth); ++i) {
    const Rgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : Rgb{0, 0, 0};
    out += static_cast<char>(c.r);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.b);
  }
  out += ',';
  putWord(out, 0);
  putWord(out, 0);
  putWord(out, image.width());
  putWord(out, image.height());
  out += '\0';  // no local palette, not interlaced
  out += static_cast<char>(minCodeSize);

  // LZW: a dictionary of (prefix code, next index) → code, cleared as soon as it holds 4,096 codes.
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  GifCodeWriter codes;
  std::map<std::pair<int, int>, int> dictionary;
  int next = end + 1;
  int bits = minCodeSize + 1;
  codes.put(clear, bits);
  // -1 means that no run is pending. Afterwards prefix is the code of the longest known run ending
  // at the current pixel: three pixels of index 1 are written as 1, then 6.
  int prefix = -1;
  for (int p : pixels) {
    if (prefix < 0) {
      prefix = p;
      continue;
    }
    const auto found = dictionary.find({prefix, p});
    if (found != dictionary.end()) {
      prefix = found->second;
      continue;
    }
    codes.put(prefix, bits);
    dictionary[{prefix, p}] = next++;
    // The decoder builds its table one entry behind, so the width grows only once next passes the
    // power of two: at 3 bits, after code 8 is assigned and next is 9.
    if (next > (1 << bits) && bits < 12) ++bits;
    if (next == 4096) {  // the table is full: start afresh
      // The clear code still goes out at the old width; only then does the width drop back. The
      // pixel p is kept as the new prefix, so none is lost across the reset.
      codes.put(clear, bits);
      dictionary.clear();
      next = end + 1;
      bits = minCodeSize + 1;
    }
    prefix = p;
  }
  // The last run has no following pixel to push it out. A picture without pixels leaves prefix at
  // -1 and writes nothing here.
  if (prefix >= 0) codes.put(prefix, bits);
  codes.put(end, bits);
  out += codes.finish();
  out += ';';
  return out;
}

}  // namespace citygen
