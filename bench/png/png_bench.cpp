// Decoding to the handover record against libpng decoding the same buffer to BGRA.
// Target: our time at most 1.5 × libpng's for each picture set.
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bench/bench_ratios.h"
#include "main/codecs/png_load.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only the variable's presence counts, so even a value of 0 selects the small pictures.
bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }

// libpng calls this for every piece of the file it writes; the io pointer is the vector that
// makePicture passes to png_set_write_fn.
void appendTo(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A picture like the program's: smooth gradients with some texture, written by libpng's defaults.
Bytes makePicture(uint32_t width, uint32_t height, int colorType, int depth, bool interlaced, uint32_t seed)
{
    // Only colour types 6 (RGBA) and 2 (RGB) fit this channel count.
    const unsigned channels = colorType == 6 ? 4 : 3;
    const unsigned bytes = depth / 8;
    Bytes pixels(size_t{width} * height * channels * bytes);
    // Unsigned wrap-around is intended, and a fixed seed gives the same picture on every run.
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (unsigned c = 0; c < channels; ++c) {
                noise = noise * 1103515245u + 12345u;
                // The top four noise bits add 0 to 15 to the gradient: x=10, y=5, c=1, seed=1
                // gives 60+10+17=87, so 87 to 102.
                uint32_t value = (x * (c + 1) * 3 + y * 2 + seed * 17 + (noise >> 28)) & 0xff;
                // Alpha is opaque on 30 of every 40 diagonals and follows the gradient on the
                // rest.
                if (c == 3)
                    value = (x + y) % 40 < 30 ? 255 : value;
                size_t at = ((size_t{y} * width + x) * channels + c) * bytes;
                pixels[at] = static_cast<uint8_t>(value);
                // PNG stores 16-bit samples high byte first, so the gradient is the high byte and
                // noise fills the low one.
                if (bytes == 2)
                    pixels[at + 1] = static_cast<uint8_t>(noise >> 20);
            }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callback given, libpng reports a failure by jumping back here.
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("libpng could not write the picture");
    png_set_write_fn(png, &out, appendTo, nullptr);
    png_set_IHDR(png, info, width, height, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = size_t{width} * channels * bytes;
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    // Runs all seven passes itself when the picture is interlaced.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A read position in a file it does not own; the bytes must outlive the read.
struct Reader {
    const Bytes* bytes;
    size_t pos;
};

void readFrom(png_structp png, png_bytep data, size_t length)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Comparing with what is left avoids overflow in pos + length. png_error does not return, so
    // the copy below never runs short.
    if (reader->bytes->size() - reader->pos < length)
        png_error(png, "read past the end");
    std::memcpy(data, reader->bytes->data() + reader->pos, length);
    reader->pos += length;
}

Bytes libpngToBgra(const Bytes& file)
{
    Reader reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("libpng could not read the picture");
    png_set_read_fn(png, &reader, readFrom);
    png_read_info(png, info);
    // These transforms bring any colour type to four 8-bit channels; they must be set before
    // png_read_update_info.
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // Adds an opaque fourth byte to pictures without alpha; without it their rows would not match
    // the four bytes per pixel allocated below.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Seven for an interlaced picture, otherwise one.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    Bytes pixels(size_t{width} * height * 4);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = pixels.data() + size_t{y} * width * 4;
    // Every pass goes over the same rows, adding its pixels to those of earlier passes.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows.data(), nullptr, height);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

// Built on the first call and then kept, so both decoders read identical bytes.
const std::vector<Bytes>& photo()
{
    static const std::vector<Bytes> set = {tiny() ? makePicture(64, 40, 6, 8, false, 1) : makePicture(640, 400, 6, 8, false, 1)};
    return set;
}

const std::vector<Bytes>& icons()
{
    static const std::vector<Bytes> set = [] {
        std::vector<Bytes> files;
        // The index is the seed, so the icons differ from each other.
        for (uint32_t i = 0; i < (tiny() ? 3u : 29u); ++i)
            files.push_back(makePicture(48, 48, 6, 8, false, i));
        return files;
    }();
    return set;
}

// Takes the reference through 16-bit reduction, the filler byte and all seven passes.
const std::vector<Bytes>& deepInterlaced()
{
    static const std::vector<Bytes> set = {tiny() ? makePicture(32, 32, 2, 16, true, 3) : makePicture(512, 512, 2, 16, true, 3)};
    return set;
}

// Takes the function rather than the set, so registering a benchmark builds no pictures.
void ours(benchmark::State& state, const std::vector<Bytes>& (*files)())
{
    for (auto _ : state) {
        for (const Bytes& file : files()) {
            codecs::PNGLoad png;
            png.OpenPNGfromBytes(file);
            if (png.ErrorNumber() != 0)
                state.SkipWithError("decoding failed");
            benchmark::DoNotOptimize(png.Picture().pixels.data());
        }
    }
}

void libpng(benchmark::State& state, const std::vector<Bytes>& (*files)())
{
    for (auto _ : state) {
        for (const Bytes& file : files()) {
            Bytes pixels = libpngToBgra(file);
            benchmark::DoNotOptimize(pixels.data());
        }
    }
}

// The function and capture names form "ours/photo_640x400_rgba8"; main pairs the runs by these
// names, so change both together.
BENCHMARK_CAPTURE(ours, photo_640x400_rgba8, photo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(libpng, photo_640x400_rgba8, photo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ours, icons_29x48x48_rgba8, icons)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(libpng, icons_29x48x48_rgba8, icons)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ours, rgb16_512x512_interlaced, deepInterlaced)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(libpng, rgb16_512x512_interlaced, deepInterlaced)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<bench::Pair> pairs;
    for (const char* set : {"photo_640x400_rgba8", "icons_29x48x48_rgba8", "rgb16_512x512_interlaced"})
        pairs.push_back(bench::runs(std::string("ours/") + set, std::string("libpng/") + set, 1.5));
    return bench::run(argc, argv, pairs);
}
