// Pictures of the document: BMP, PNG and JPEG rasters of a rectangle at the current scale, and an
// enhanced metafile of the whole area.

#include "engine/document/document.h"
#include "engine/document/picture_export.h"
#include "engine/document/strings.h"
#include "engine/document/utilities.h"
#include "platform/com/bstr.h"
#include "platform/sys/atomic_file.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPalette>

#include <cstring>

namespace {

// Overwrites four bytes in place, lowest first whatever the machine's own order; the string must
// already reach to `at` + 4.
void putLe32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putLe16(std::string& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

constexpr std::size_t kInfoHeaderBytes = 40;
// 14 + 40 + 4 = 58. ExportBMP writes the parts in this order, so the two must be changed together.
constexpr std::size_t kBmpPixelOffset = 58;  // file header, info header, one empty colour entry

// Bytes in one row, rounded up to a multiple of four as bitmaps require. A width of 5 needs 15
// bytes; (120 + 31) / 32 gives 4 words, so the row takes 16.
std::size_t dibStride(std::size_t width) { return ((width * 24 + 31) / 32) * 4; }

// The 40-byte info header of a 24-bit bottom-up bitmap.
std::string infoHeader(std::size_t width, std::size_t height) {
  // Fields that are not set stay zero, which among others means no compression. The positive
  // height is what marks the rows as running from the bottom up.
  std::string h(kInfoHeaderBytes, '\0');
  putLe32(h, 0, kInfoHeaderBytes);
  putLe32(h, 4, static_cast<std::uint32_t>(width));
  putLe32(h, 8, static_cast<std::uint32_t>(height));
  putLe16(h, 12, 1);
  putLe16(h, 14, 24);
  putLe32(h, 20, static_cast<std::uint32_t>(dibStride(width) * height));
  return h;
}

// Appends the rows of a 24-bit bottom-up bitmap, blue-green-red, to `out`.
void appendDibBits(const QImage& image, std::string& out) {
  const auto w = static_cast<std::size_t>(image.width());
  const auto h = static_cast<std::size_t>(image.height());
  const std::size_t stride = dibStride(w);
  const std::size_t start = out.size();
  // The new bytes start as zero, so the padding at the row ends needs no step of its own. What
  // `out` already holds stays in front, which lets ExportBMP append to its headers.
  out.resize(start + stride * h, '\0');
  for (std::size_t y = 0; y < h; ++y) {
    // Takes the image's rows from the last one upwards. The cast needs 32-bit pixels, which
    // RenderRaster provides.
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(h - 1 - y)));
    auto* d = reinterpret_cast<std::uint8_t*>(out.data() + start + y * stride);
    for (std::size_t x = 0; x < w; ++x, d += 3) {
      const QRgb p = line[x];
      d[0] = static_cast<std::uint8_t>(p);
      d[1] = static_cast<std::uint8_t>(p >> 8);
      d[2] = static_cast<std::uint8_t>(p >> 16);
    }
  }
}

bool writeFile(const std::string& path, std::string_view bytes, std::string& error) {
  error = platform::sys::replaceFileAtomically(path, bytes);
  return error.empty();
}

}  // namespace

// Paints a rectangle of the document into a new image for the three raster formats. `out` is set
// on success alone. A size that is empty, not finite or too large gives BadSize, which the
// exporters pass on without logging.
CVTXDocumentCOM::ExportStatus CVTXDocumentCOM::RenderRaster(const CDRect& rect, QImage& out) const {
  const double w = (rect.right - rect.left) * view_.pxPerMetreX * (1 / view_.scale);
  const double h = (rect.bottom - rect.top) * view_.pxPerMetreY * (1 / view_.scale);
  if (!std::isfinite(w) || !std::isfinite(h)) return ExportStatus::BadSize;
  const std::int64_t width = ViewTransform::Round(std::min(w, 1e9));
  const std::int64_t height = ViewTransform::Round(std::min(h, 1e9));
  if (width <= 0 || height <= 0) return ExportStatus::BadSize;
  if (width > VTXGlobalNS::kMaxExportSide || height > VTXGlobalNS::kMaxExportSide) return ExportStatus::BadSize;
  // The raster and its bitmap copy must fit in the picture memory limit together.
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 7;
  // Seven bytes per pixel are four for the image and three for its 24-bit copy, so 1000 × 1000
  // pixels count as 7,000,000 bytes. The product is formed in 64 bits, and the shift turns
  // megabytes into bytes.
  if (bytes > std::uint64_t{VTXGlobalNS::PictureMemoryLimitMB()} << 20) return ExportStatus::BadSize;

  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (image.isNull()) return ExportStatus::BadSize;
  QColor background = Qt::white;
  // The stored colour counts when its top byte is not zero. Red is in the lowest byte, so
  // 0x010000FF gives pure red. Otherwise the palette's base colour is used, or white without a GUI
  // application.
  if (bkColor_ > 0xFFFFFF) {
    background = QColor(static_cast<int>(bkColor_ & 0xFF), static_cast<int>((bkColor_ >> 8) & 0xFF),
                        static_cast<int>((bkColor_ >> 16) & 0xFF));
  } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    background = QGuiApplication::palette().color(QPalette::Base);
  }
  image.fill(background);
  // The selected area is the window's business, never part of a picture.
  auto* self = const_cast<CVTXDocumentCOM*>(this);
  const bool showSel = showSelArea_;
  self->showSelArea_ = false;
  // The offset is the device point of the rectangle's left top corner, which puts that corner on
  // pixel (0, 0).
  self->Draw(image, rect, DocToDC(CDPoint{rect.left, rect.top}));
  self->showSelArea_ = showSel;
  out = std::move(image);
  return ExportStatus::Written;
}

CVTXDocumentCOM::ExportStatus CVTXDocumentCOM::ExportBMP(const std::string& path, const CDRect& rect) {
  QImage image;
  if (const ExportStatus s = RenderRaster(rect, image); s != ExportStatus::Written) return s;
  const auto w = static_cast<std::size_t>(image.width());
  const auto h = static_cast<std::size_t>(image.height());
  std::string file(14, '\0');
  file.reserve(kBmpPixelOffset + dibStride(w) * h);
  file[0] = 'B';
  file[1] = 'M';
  putLe32(file, 2, static_cast<std::uint32_t>(dibStride(w) * h + kBmpPixelOffset));
  putLe32(file, 10, kBmpPixelOffset);
  file += infoHeader(w, h);
  // The empty colour entry. Without it the pixels would start at byte 54 and not at the 58 named
  // in the file header.
  file.append(4, '\0');
  appendDibBits(image, file);
  std::string error;
  if (!writeFile(path, file, error)) return reportExportFailure(path, error);
  return ExportStatus::Written;
}

CVTXDocumentCOM::ExportStatus CVTXDocumentCOM::ExportPNG(const std::string& path, const CDRect& rect) {
  QImage image;
  if (const ExportStatus s = RenderRaster(rect, image); s != ExportStatus::Written) return s;
  const std::string header = infoHeader(static_cast<std::size_t>(image.width()), static_cast<std::size_t>(image.height()));
  std::string bits;
  appendDibBits(image, bits);
  VTXGlobalNS::PngSaveRequest request;
  // The request holds bare pointers into `header` and `bits`, so both strings have to live until
  // SaveDibAsPng returns.
  request.header = reinterpret_cast<const std::uint8_t*>(header.data());
  request.headerBytes = header.size();
  request.bits = reinterpret_cast<const std::uint8_t*>(bits.data());
  request.bitsBytes = bits.size();
  request.colorType = 2;
  request.interlace = true;
  request.gamma = -1;
  request.texts = {{"Author", "Sketchwell", -1}};
  request.time = true;
  request.clock = exportClock_;
  std::string png;
  // Encoding happens in memory, so a failure here leaves a file already at `path` as it was.
  if (!VTXGlobalNS::SaveDibAsPng(request, png)) return reportExportFailure(path, "the PNG encoder failed");
  std::string error;
  if (!writeFile(path, png, error)) return reportExportFailure(path, error);
  return ExportStatus::Written;
}

CVTXDocumentCOM::ExportStatus CVTXDocumentCOM::ExportJPG(const std::string& path, const CDRect& rect) {
  QImage image;
  if (const ExportStatus s = RenderRaster(rect, image); s != ExportStatus::Written) return s;
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(100);
  if (!writer.write(image)) return reportExportFailure(path, writer.errorString().toStdString());
  std::string error;
  if (!writeFile(path, std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())), error)) {
    return reportExportFailure(path, error);
  }
  return ExportStatus::Written;
}

// Logs the reason and returns Failed, so that an exporter can report and leave in one statement.
CVTXDocumentCOM::ExportStatus CVTXDocumentCOM::reportExportFailure(const std::string& path, const std::string& reason) {
  GetCOMApplication().GetAllLogs().Append(
      lmError, VTXGlobalNS::IDS_VTX, VTXGlobalNS::FormatVTXString(VTXGlobalNS::IDS_EXPORT_FAILED, {path, reason}));
  return ExportStatus::Failed;
}

HRESULT CVTXDocumentCOM::Export(BSTR FileName, KvtExportPictureType PictureType, double Left, double Right, double Top,
                                double Bottom) {
  const std::string path = platform::com::bstrToCp1251(FileName);
  if (path.empty()) return E_INVALIDARG;
  // Taken by position, whatever the parameters are called: left, top, right, bottom.
  const CDRect rect{Left, Right, Top, Bottom};
  ExportStatus status = ExportStatus::Failed;
  switch (PictureType) {
    case epBMP:
      status = ExportBMP(path, rect);
      break;
    case epPNG:
      status = ExportPNG(path, rect);
      break;
    case epJPG:
      status = ExportJPG(path, rect);
      break;
    // Any other type gives a metafile of the whole document area, and the rectangle is ignored.
    default:
      status = ExportEMF(path);
      break;
  }
  switch (status) {
    case ExportStatus::Written:
      return S_OK;
    case ExportStatus::BadSize:
      // The size follows from the caller's rectangle, hence an argument error; a failure to encode
      // or write becomes E_FAIL.
      return E_INVALIDARG;
    case ExportStatus::Failed:
      break;
  }
  return E_FAIL;
}
