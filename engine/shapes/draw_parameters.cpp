/*
 * Keeps a drawing style in memory, moves it to and from a fixed block of bytes followed by the
 * texture path, and turns it into pens and fonts. Write and Read mirror one another through the
 * same offsets, with opacities inverted on the way out and back. Pictures are loaded through
 * SetTexture, also when a record is read or copied, so the base folder must be in place before it
 * is called. The pen and font functions at the end take the style through its getters and leave it
 * unchanged.
 */
#include "engine/shapes/draw_parameters.h"

#include "engine/document/aliases.h"
#include "engine/document/application.h"
#include "engine/document/strings.h"
#include "engine/document/utilities.h"
#include "platform/sys/archive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Files hold 255 minus the opacity in a colour's high byte, so that records written before colours
// had an opacity read as opaque.
constexpr std::uint32_t kOpacityFlip = 0xFF000000;

// Offsets of the fields in the 240-byte record.
enum Offset : std::size_t {
  kContour = 8,
  kObject = 12,
  kGround = 16,
  kPenWidth = 24,
  kPenStyle = 32,
  kFontSize = 40,
  // Five 4-byte numbers and eight single bytes start here: 48 + 20 + 8 = 76, where the 32-byte
  // face name begins, and that ends at 108.
  kFont = 48,
  kFaceName = 76,
  kNullPen = 108,
  kNullBrush = 112,
  kOpaqueGround = 116,
  kGradient = 120,
  kLeading = 128,
  kTension = 136,
  kAlignment = 160,
  kBrushStyle = 164,
  kHatchStyle = 168,
  kVersion = 172,
};

// The type of `v` decides how many bytes are written, so changing a member's type changes the file
// format. The caller keeps `at` + sizeof(T) inside the block.
template <class T>
void poke(std::uint8_t* block, std::size_t at, T v) {
  std::memcpy(block + at, &v, sizeof v);
}

// T has to be spelled out and must be the type that poke stored at this offset.
template <class T>
T peek(const std::uint8_t* block, std::size_t at) {
  T v;
  std::memcpy(&v, block + at, sizeof v);
  return v;
}

void logError(std::uint32_t messageId, const std::string& arg) {
  GetCOMApplication().GetAllLogs().Append(lmError, VTXGlobalNS::IDS_VTX, VTXGlobalNS::FormatVTXString(messageId, {arg}));
}

}  // namespace

CVTXDrawParameters::CVTXDrawParameters() { SetFaceName(VTXGlobalNS::LoadVTXString(VTXGlobalNS::IDS_DEFAULT_FACE)); }

CVTXDrawParameters::CVTXDrawParameters(const CVTXDrawParameters& other) { copyFrom(other); }

CVTXDrawParameters& CVTXDrawParameters::operator=(const CVTXDrawParameters& other) {
  // Without this test a self-assignment would lose the picture: copyFrom empties image_ first and
  // would then find the source without one.
  if (this != &other) copyFrom(other);
  return *this;
}

void CVTXDrawParameters::copyFrom(const CVTXDrawParameters& other) {
  const QImage keep;  // the picture is loaded again from the path, not shared
  image_ = keep;
  texture_ = other.texture_;
  baseFolder_ = other.baseFolder_;
  contour_ = other.contour_;
  object_ = other.object_;
  ground_ = other.ground_;
  penWidth_ = other.penWidth_;
  penStyle_ = other.penStyle_;
  fontSize_ = other.fontSize_;
  font_ = other.font_;
  nullPen_ = other.nullPen_;
  nullBrush_ = other.nullBrush_;
  opaqueGround_ = other.opaqueGround_;
  gradient_ = other.gradient_;
  leading_ = other.leading_;
  tension_ = other.tension_;
  alignment_ = other.alignment_;
  brushStyle_ = other.brushStyle_;
  hatchStyle_ = other.hatchStyle_;
  version_ = other.version_;
  // Runs last because it needs the path and base folder copied above. A source without a picture
  // is not tried again, so its failure is not logged a second time. If the file has gone since,
  // the copy keeps the path but has no picture.
  if (!other.image_.isNull()) SetTexture(texture_, true);
}

// Swaps the red and blue bytes and leaves opacity and green in place: 0x80123456 becomes
// 0x80563412.
platform::gfx::Argb CVTXDrawParameters::toArgb(std::uint32_t c) {
  const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return (c & 0xFF000000) | (r << 16) | (g << 8) | b;
}

// The search ends at the array's end if there is no NUL, so a name that uses all 32 characters
// comes back whole.
std::string CVTXDrawParameters::GetFaceName() const {
  const auto& f = font_.lfFaceName;
  return std::string(f.data(), std::find(f.begin(), f.end(), '\0') - f.begin());
}

// Names over 31 characters are cut. Clearing the array first keeps the tail of a longer earlier
// name out of the record, which stores all 32 bytes.
void CVTXDrawParameters::SetFaceName(const std::string& face) {
  font_.lfFaceName.fill('\0');
  // One place stays for the terminator.
  std::copy_n(face.begin(), std::min(face.size(), font_.lfFaceName.size() - 1), font_.lfFaceName.begin());
}

std::string CVTXDrawParameters::ResolveAlias(const std::string& path, bool log) const {
  // No texture is a normal state, so an empty path returns before the lookup and logs nothing.
  if (path.empty()) return {};
  std::string resolved = VTXGlobalNS::PathFromAlias(path);
  if (resolved.empty() && log) logError(VTXGlobalNS::IDS_BAD_ALIAS, path);
  return resolved;
}

void CVTXDrawParameters::SetTexture(const std::string& path, bool log) {
  // The path is kept unresolved, so an alias or relative path goes to the file as it was given.
  texture_ = path;
  image_ = QImage();
  const std::string resolved = VTXGlobalNS::ResolveAgainst(ResolveAlias(path, log), baseFolder_);
  // Ends without an entry of its own; ResolveAlias has already reported an unknown alias if `log`
  // is set.
  if (resolved.empty()) return;
  VTXGlobalNS::PictureError error = VTXGlobalNS::PictureError::None;
  image_ = VTXGlobalNS::LoadPicture(resolved, &error);
  if (!image_.isNull() || !log) return;
  logError(error == VTXGlobalNS::PictureError::TooLarge ? VTXGlobalNS::IDS_IMAGE_TOO_LARGE : VTXGlobalNS::IDS_READ_ERROR,
           resolved);
}

void CVTXDrawParameters::Write(platform::sys::Archive& a) {
  // The block below carries its own ground colour, so it must not go out as version 0, for which
  // Read takes the contour colour instead. The member changes too, not just the bytes.
  version_ = 1;
  // Zeroing gives the unused stretches of the record a fixed content.
  std::uint8_t b[kRecordSize] = {};
  // Flipping the high byte's bits equals 255 minus its value: 0x80123456 is stored as 0x7F123456.
  poke(b, kContour, contour_ ^ kOpacityFlip);
  poke(b, kObject, object_ ^ kOpacityFlip);
  poke(b, kGround, ground_ ^ kOpacityFlip);
  poke(b, kPenWidth, penWidth_);
  poke(b, kPenStyle, penStyle_);
  poke(b, kFontSize, fontSize_);
  poke(b, kFont + 0, font_.lfHeight);
  poke(b, kFont + 4, font_.lfWidth);
  poke(b, kFont + 8, font_.lfEscapement);
  poke(b, kFont + 12, font_.lfOrientation);
  poke(b, kFont + 16, font_.lfWeight);
  // This order is part of the format; Read takes the same eight members from bytes 20 to 27 of the
  // font block.
  const std::uint8_t flags[8] = {font_.lfItalic,       font_.lfUnderline,     font_.lfStrikeOut, font_.lfCharSet,
                                 font_.lfOutPrecision, font_.lfClipPrecision, font_.lfQuality,   font_.lfPitchAndFamily};
  std::memcpy(b + kFont + 20, flags, sizeof flags);
  std::memcpy(b + kFaceName, font_.lfFaceName.data(), font_.lfFaceName.size());
  poke(b, kNullPen, nullPen_);
  poke(b, kNullBrush, nullBrush_);
  poke(b, kOpaqueGround, opaqueGround_);
  poke(b, kGradient, gradient_);
  poke(b, kLeading, leading_);
  poke(b, kTension, tension_);
  poke(b, kAlignment, alignment_);
  poke(b, kBrushStyle, brushStyle_);
  poke(b, kHatchStyle, hatchStyle_);
  poke(b, kVersion, version_);
  a.writeRaw(b);
  a.writeString(texture_);
}

void CVTXDrawParameters::Read(platform::sys::Archive& a) {
  image_ = QImage();
  texture_.clear();
  // Block and path are both read before the failure test, so a file that ends early cannot leave
  // the style half replaced.
  const std::vector<std::uint8_t> raw = a.readRaw(kRecordSize);
  std::string path = a.readString();
  if (a.failed()) return;  // the record stays as it was apart from the picture
  const std::uint8_t* b = raw.data();
  version_ = peek<std::int32_t>(b, kVersion);
  contour_ = peek<std::uint32_t>(b, kContour);
  object_ = peek<std::uint32_t>(b, kObject);
  // Records before version 1 had no ground colour of their own.
  ground_ = version_ == 0 ? contour_ : peek<std::uint32_t>(b, kGround);
  // The flip comes after the ground colour is chosen. For version 0 the ground takes the stored
  // contour, say 0x7F123456, and both then become 0x80123456; flipping the contour earlier would
  // invert the ground twice.
  contour_ ^= kOpacityFlip;
  object_ ^= kOpacityFlip;
  ground_ ^= kOpacityFlip;
  penWidth_ = peek<double>(b, kPenWidth);
  penStyle_ = peek<std::uint32_t>(b, kPenStyle);
  fontSize_ = peek<double>(b, kFontSize);
  font_.lfHeight = peek<std::int32_t>(b, kFont + 0);
  font_.lfWidth = peek<std::int32_t>(b, kFont + 4);
  font_.lfEscapement = peek<std::int32_t>(b, kFont + 8);
  font_.lfOrientation = peek<std::int32_t>(b, kFont + 12);
  font_.lfWeight = peek<std::int32_t>(b, kFont + 16);
  font_.lfItalic = b[kFont + 20];
  font_.lfUnderline = b[kFont + 21];
  font_.lfStrikeOut = b[kFont + 22];
  font_.lfCharSet = b[kFont + 23];
  font_.lfOutPrecision = b[kFont + 24];
  font_.lfClipPrecision = b[kFont + 25];
  font_.lfQuality = b[kFont + 26];
  font_.lfPitchAndFamily = b[kFont + 27];
  // A face name may fill all 32 bytes without a terminator.
  font_.lfFaceName.fill('\0');
  const std::uint8_t* face = b + kFaceName;
  const std::size_t len = std::find(face, face + 32, 0) - face;
  SetFaceName(std::string(reinterpret_cast<const char*>(face), std::min<std::size_t>(len, 31)));
  // SetFaceName keeps the last place for a terminator, so the 32nd character of a full name is put
  // back by hand.
  if (len == 32) font_.lfFaceName[31] = static_cast<char>(face[31]);
  nullPen_ = peek<std::int32_t>(b, kNullPen);
  nullBrush_ = peek<std::int32_t>(b, kNullBrush);
  opaqueGround_ = peek<std::int32_t>(b, kOpaqueGround);
  gradient_ = peek<std::int32_t>(b, kGradient);
  leading_ = peek<double>(b, kLeading);
  tension_ = peek<double>(b, kTension);
  alignment_ = peek<std::int32_t>(b, kAlignment);
  brushStyle_ = peek<std::int32_t>(b, kBrushStyle);
  hatchStyle_ = peek<std::int32_t>(b, kHatchStyle);
  // Has to precede SetTexture, which resolves a relative path against this folder.
  baseFolder_ = a.baseFolder();
  SetTexture(path, true);
}

namespace VTXGlobalNS {

namespace {

// Cap bits that match neither case, 0x300 for example, give round caps like 0x000.
platform::gfx::LineCap capOf(std::uint32_t style) {
  switch (style & kPenEndCapMask) {
    case kPenEndCapSquare: return platform::gfx::LineCap::Square;
    case kPenEndCapFlat: return platform::gfx::LineCap::Flat;
    default: return platform::gfx::LineCap::Round;
  }
}

platform::gfx::LineJoin joinOf(std::uint32_t style) {
  switch (style & kPenJoinMask) {
    case kPenJoinBevel: return platform::gfx::LineJoin::Bevel;
    case kPenJoinMiter: return platform::gfx::LineJoin::Miter;
    default: return platform::gfx::LineJoin::Round;
  }
}

platform::gfx::DashStyle dashOf(std::uint32_t style) {
  switch (style & 0xF) {
    case psDash: return platform::gfx::DashStyle::Dash;
    case psDot: return platform::gfx::DashStyle::Dot;
    case psDashDot: return platform::gfx::DashStyle::DashDot;
    case psDashDotDot: return platform::gfx::DashStyle::DashDotDot;
    default: return platform::gfx::DashStyle::Solid;
  }
}

// Converting a double outside the int32 range is undefined in C++, so the value is clamped first;
// NaN and infinities become 0.
std::int32_t saturate(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

// Weight, slant and lines come from the stored font, but height and escapement come from the
// arguments, not from lfHeight and lfEscapement. An angle of π/2 gives an escapement of 900.
platform::gfx::Font fontWithHeight(const CVTXDrawParameters& p, std::int32_t pixels, double angle) {
  const LOGFONTA& lf = p.GetLOGFONT();
  platform::gfx::Font f;
  f.face = p.GetFaceName();
  // Heights are passed on negated, 96 as -96. The lowest int32 has no positive counterpart, so it
  // becomes the highest instead of overflowing.
  f.height = pixels == 0 ? -1 : (pixels == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -pixels);
  f.weight = lf.lfWeight;
  f.italic = lf.lfItalic != 0;
  f.underline = lf.lfUnderline != 0;
  f.strikeOut = lf.lfStrikeOut != 0;
  // Tenths of a degree, rounded down from the half: 1800 ÷ π written as the engine always had it.
  f.escapement = saturate(std::floor(angle * 180 * 3.183098861837907 + 0.5));
  return f;
}

}  // namespace

std::optional<platform::gfx::Pen> CreateShapePenPixels(const CVTXDrawParameters& p, std::int32_t widthPixels) {
  if (p.IsNullPen()) return std::nullopt;
  platform::gfx::Pen pen;
  // The getter returns 24 bits without opacity, and the high byte is then set to 255, so the pen
  // is opaque whatever the contour's opacity.
  pen.brush = platform::gfx::Brush::solid(0xFF000000 | CVTXDrawParameters::toArgb(p.GetContourColor()));
  const bool dashed = (p.GetPenStyle() & 0xF) != psSolid;
  pen.width = (widthPixels <= 0 || dashed) ? 1 : widthPixels;
  pen.dash = dashOf(p.GetPenStyle());
  pen.cap = capOf(p.GetPenStyle());
  pen.join = joinOf(p.GetPenStyle());
  return pen;
}

std::optional<platform::gfx::Pen> CreateShapePen(const CVTXDrawParameters& p, const ViewTransform& view) {
  return CreateShapePenPixels(p, view.DocToDC(p.GetPenWidth()));
}

platform::gfx::Font CreateShapeFont(const CVTXDrawParameters& p, const TRANSINFO* placement, const ViewTransform& view,
                                    double angle) {
  double size = p.GetFontSize();
  if (placement) {
    size *= placement->scale;
    angle += placement->angle;
  }
  // The placement's scale is already in `size`. A view scale of 0 gives infinity or NaN here and
  // ends up as height 1.
  const double pixels = size * view.pxPerMetreY / view.scale;
  // A size that converts to no number at all draws as the smallest font.
  const std::int32_t h = std::isfinite(pixels) ? ViewTransform::Round(pixels) : 1;
  return fontWithHeight(p, h, angle);
}

platform::gfx::Font CreateShapeFontForPrinter(const CVTXDrawParameters& p, const TRANSINFO* placement,
                                              double printFactorY, double angle) {
  double size = p.GetFontSize();
  if (placement) {
    size *= placement->scale;
    angle += placement->angle;
  }
  const double pixels = size * printFactorY;
  // Truncation makes 999.9 pixels 999, where the screen version would round to 1000.
  const std::int32_t h = std::isfinite(pixels) ? ViewTransform::Trunc(pixels) : 1;
  return fontWithHeight(p, h, angle);
}

}  // namespace VTXGlobalNS
