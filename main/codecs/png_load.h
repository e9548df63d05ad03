#pragma once
// PNGLoad decodes one PNG picture (ISO/IEC 15948) from a file or from bytes: the chunk container,
// the metadata chunks, the image data inflated by our own lenient inflater, unfiltered and
// de-interlaced, and converted to the layouts of PNGPicture. Callers use one object per picture and
// read the outcome from ErrorNumber():
//   0  decoded
//   1  not a PNG (missing, empty or short file, or a wrong signature)
//   2  the header (IHDR) is missing or describes no picture we accept
//   3  a chunk runs past the end of the data (a length of 2^31 or more included)
//   4  no image data
//   5  the image data could not be inflated completely; the picture holds what was decoded,
//      the rest of it zero
// Damaged files are read as far as they go: CRCs and the zlib checksum are not checked, unknown
// chunks are skipped and chunk order is not enforced.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "main/codecs/png_picture.h"

namespace codecs {

class PNGLoad {
public:
    // `FileName` is system text (Windows-1251), as every path of the program.
    void OpenPNG(const std::string& FileName);
    void OpenPNGfromBytes(std::span<const uint8_t> bytes);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Bitdepht() const { return bitDepth_; }
    int32_t ColorType() const { return colorType_; }
    int32_t Compression() const { return compression_; }
    int32_t Filter() const { return filter_; }
    int32_t Interlacing() const { return interlacing_; }

    int32_t ErrorNumber() const { return errorNumber_; }
    // What went wrong, in words, when ErrorNumber() is not 0.
    const std::string& ErrorDetail() const { return errorDetail_; }

    bool HaveAlpha() const { return haveAlpha_; }
    bool HaveTransparence() const { return haveTransparence_; }
    bool HasBKGDChunk() const { return hasBkgdChunk_; }
    // Red in the lowest byte, then green and blue.
    uint32_t BkgdColor() const { return bkgdColor_; }
    // tEXt chunks: keyword, NUL, text, NUL for each. zTXt: keyword, NUL, inflated text, NUL.
    const std::string& Text() const { return text_; }
    const std::string& zText() const { return zText_; }
    // tIME as "dd.mm.yyyy hh:mm:ss".
    const std::string& ModiTime() const { return modiTime_; }
    // gAMA divided by 100000; 0 without gAMA.
    double gama() const { return gamma_ / 100000.0; }

    const PNGPicture& Picture() const { return picture_; }

private:
    void reset();
    void fail(int32_t code, std::string detail);
    bool readHeader(std::span<const uint8_t> data);
    void readBackground(std::span<const uint8_t> data);
    void readText(std::span<const uint8_t> data);
    void readCompressedText(std::span<const uint8_t> data);
    void readTime(std::span<const uint8_t> data);
    void decode(const std::vector<std::span<const uint8_t>>& imageData);
    void normalizeTransparency();

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitDepth_ = 0;
    int32_t colorType_ = 0;
    int32_t compression_ = 0;
    int32_t filter_ = 0;
    int32_t interlacing_ = 0;
    bool haveHeader_ = false;
    int32_t errorNumber_ = 0;
    std::string errorDetail_;
    bool haveAlpha_ = false;
    bool haveTransparence_ = false;
    bool hasBkgdChunk_ = false;
    uint32_t bkgdColor_ = 0;
    std::string text_;
    std::string zText_;
    std::string modiTime_;
    uint32_t gamma_ = 0;
    PNGPicture picture_;
};

}  // namespace codecs
