#pragma once
// The style record of classes and shapes: colours with opacities, pen, brush and hatch, font, text
// layout, spline tension and an optional texture picture. In files it is a 240-byte block followed
// by the texture path.

// Pen, brush, gradient and alignment values (KvtPenStyleEnum …) are the type library's own.
#include "engine/automation/lineforge_foundation_enums.h"
#include "engine/shapes/geometry.h"
#include "engine/shapes/view_transform.h"
#include "platform/gfx/canvas.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::sys {
class Archive;
}

// End-cap and join bits of a pen style word.
inline constexpr std::uint32_t kPenEndCapMask = 0xF00;
inline constexpr std::uint32_t kPenEndCapRound = 0x000;
inline constexpr std::uint32_t kPenEndCapSquare = 0x100;
inline constexpr std::uint32_t kPenEndCapFlat = 0x200;
inline constexpr std::uint32_t kPenJoinMask = 0xF000;
inline constexpr std::uint32_t kPenJoinBevel = 0x1000;
inline constexpr std::uint32_t kPenJoinMiter = 0x2000;

// The platform font description, as stored in the record.
struct LOGFONTA {
  std::int32_t lfHeight = -20;
  std::int32_t lfWidth = 0;
  std::int32_t lfEscapement = 0;
  std::int32_t lfOrientation = 0;
  std::int32_t lfWeight = 0;
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;
  std::array<char, 32> lfFaceName{};  // NUL-terminated unless all 32 are used
};

using COLORREF = std::uint32_t;  // red in the low byte; opacity in the high byte here

class CVTXDrawParameters {
 public:
  static constexpr std::size_t kRecordSize = 240;

  CVTXDrawParameters();
  CVTXDrawParameters(const CVTXDrawParameters& other);
  CVTXDrawParameters& operator=(const CVTXDrawParameters& other);

  // Colours: the 24-bit value only; the setters keep the opacity.
  COLORREF GetContourColor() const { return contour_ & 0xFFFFFF; }
  COLORREF GetObjectColor() const { return object_ & 0xFFFFFF; }
  COLORREF GetGroundColor() const { return ground_ & 0xFFFFFF; }
  void SetContourColor(COLORREF c) { contour_ = (contour_ & 0xFF000000) | (c & 0xFFFFFF); }
  void SetObjectColor(COLORREF c) { object_ = (object_ & 0xFF000000) | (c & 0xFFFFFF); }
  void SetGroundColor(COLORREF c) { ground_ = (ground_ & 0xFF000000) | (c & 0xFFFFFF); }
  std::uint8_t GetContourAlpha() const { return contour_ >> 24; }
  std::uint8_t GetObjectAlpha() const { return object_ >> 24; }
  std::uint8_t GetGroundAlpha() const { return ground_ >> 24; }
  void SetContourAlpha(std::uint8_t a) { contour_ = (contour_ & 0xFFFFFF) | (std::uint32_t(a) << 24); }
  void SetObjectAlpha(std::uint8_t a) { object_ = (object_ & 0xFFFFFF) | (std::uint32_t(a) << 24); }
  void SetGroundAlpha(std::uint8_t a) { ground_ = (ground_ & 0xFFFFFF) | (std::uint32_t(a) << 24); }
  // The colours for drawing: 0xAARRGGBB.
  platform::gfx::Argb GetContourArgb() const { return toArgb(contour_); }
  platform::gfx::Argb GetObjectArgb() const { return toArgb(object_); }
  platform::gfx::Argb GetGroundArgb() const { return toArgb(ground_); }
  static platform::gfx::Argb toArgb(std::uint32_t colorWord);

  bool IsNullPen() const { return nullPen_ != 0; }
  void SetNullPen(bool on) { nullPen_ = on; }
  bool IsNullBrush() const { return nullBrush_ != 0; }
  void SetNullBrush(bool on) { nullBrush_ = on; }
  bool IsOpaqueGround() const { return opaqueGround_ != 0; }
  void SetOpaqueGround(bool on) { opaqueGround_ = on; }

  double GetPenWidth() const { return penWidth_; }
  void SetPenWidth(double w) { penWidth_ = w; }
  std::uint32_t GetPenStyle() const { return penStyle_; }
  void SetPenStyle(std::uint32_t s) { penStyle_ = s; }
  std::int32_t GetBrushStyle() const { return brushStyle_; }
  void SetBrushStyle(std::int32_t s) { brushStyle_ = s; }
  std::int32_t GetHatchStyle() const { return hatchStyle_; }
  void SetHatchStyle(std::int32_t s) { hatchStyle_ = s; }
  std::int32_t GetGradient() const { return gradient_; }
  void SetGradient(std::int32_t g) { gradient_ = g; }
  double GetFontSize() const { return fontSize_; }
  void SetFontSize(double s) { fontSize_ = s; }
  double GetLeading() const { return leading_; }
  void SetLeading(double l) { leading_ = l; }
  std::int32_t GetAlignment() const { return alignment_; }
  void SetAlignment(std::int32_t a) { alignment_ = a; }
  double GetTension() const { return tension_; }
  void SetTension(double t) { tension_ = t; }
  std::int32_t GetVersion() const { return version_; }
  void SetVersion(std::int32_t v) { version_ = v; }
  const LOGFONTA& GetLOGFONT() const { return font_; }
  LOGFONTA& GetLF() { return font_; }
  std::string GetFaceName() const;
  void SetFaceName(const std::string& face);

  std::string GetTexture() const { return texture_; }
  // Null when no picture is loaded.
  const QImage& GetImage() const { return image_; }
  // Relative texture paths resolve against this folder (the folder of the file that holds the
  // record); the archive's folder when read.
  const std::string& GetBaseFolder() const { return baseFolder_; }
  void SetBaseFolder(std::string folder) { baseFolder_ = std::move(folder); }

  // Keeps the path as given and loads the picture it names; failures leave no picture and, with
  // `log`, an error entry in the engine log.
  void SetTexture(const std::string& path, bool log);
  // The path with a leading alias replaced; empty for an empty path or an unknown alias (logged
  // with `log`).
  std::string ResolveAlias(const std::string& path, bool log) const;

  void Write(platform::sys::Archive& archive);
  void Read(platform::sys::Archive& archive);

 private:
  void copyFrom(const CVTXDrawParameters& other);

  QImage image_;
  std::string texture_;
  std::string baseFolder_;
  std::uint32_t contour_ = 0xFF000000;
  std::uint32_t object_ = 0xFF000000;
  std::uint32_t ground_ = 0xFFFFFFFF;
  double penWidth_ = 0.5;
  std::uint32_t penStyle_ = kPenEndCapFlat;
  double fontSize_ = 0;
  LOGFONTA font_;
  std::int32_t nullPen_ = 0;
  std::int32_t nullBrush_ = 1;
  std::int32_t opaqueGround_ = 0;
  std::int32_t gradient_ = grNo;
  double leading_ = 0;
  double tension_ = 0;
  std::int32_t alignment_ = taLeft;
  std::int32_t brushStyle_ = bsSolid;
  std::int32_t hatchStyle_ = 0;
  std::int32_t version_ = 1;
};

namespace VTXGlobalNS {

// The contour pen for the screen (through the view's mean resolution) or for a width already in
// device pixels (the printer's conversion). Nothing for a null pen. Widths of 0 or less, and any
// width of a dashed or dotted pen, are 1 pixel.
std::optional<platform::gfx::Pen> CreateShapePen(const CVTXDrawParameters& p, const ViewTransform& view);
std::optional<platform::gfx::Pen> CreateShapePenPixels(const CVTXDrawParameters& p, std::int32_t widthPixels);

// The font of a text drawn at `angle` (radians), placed by `placement` when given. On the screen
// the pixel height is the size through the view's vertical resolution, rounded; for the printer
// `printFactorY` (device pixels per document metre) truncates. A height of 0 becomes −1.
platform::gfx::Font CreateShapeFont(const CVTXDrawParameters& p, const TRANSINFO* placement, const ViewTransform& view,
                                    double angle);
platform::gfx::Font CreateShapeFontForPrinter(const CVTXDrawParameters& p, const TRANSINFO* placement,
                                              double printFactorY, double angle);

}  // namespace VTXGlobalNS
