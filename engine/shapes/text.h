#pragma once
// CVTXText: the caption shape (street names, house numbers, labels). One or more lines of
// single-byte text placed at an origin (the top left of the first line), turned by the shape's
// angle and sized in document units through the font size of its drawing parameters, so it grows
// and shrinks with the zoom. Its box is measured in whole-pixel fonts (through TextMeasureCache)
// and so depends on the scale; the text class measures every text again when the scale changes.
//
// Lines end at CR LF or at a lone CR; the line count is 1 + the number of CRs.

#include "engine/shapes/object.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class CVTXText : public CVTXObject {
 public:
  std::string_view archiveClassName() const override { return "CVTXText"; }
  void Serialize(platform::sys::Archive& archive) override;

  const std::string& GetText() const { return text_; }
  // Stores the text without trailing line ends and blanks.
  void SetText(const std::string& text);
  CDPoint GetOrigin() const { return corners_[0]; }
  void SetOrigin(const CDPoint& p);
  const std::array<CDPoint, 4>& GetCorners() const { return corners_; }
  void CountLines();
  std::int32_t GetLineCount() const { return lineCount_; }
  // The angle in tenths of a degree.
  int GetEscapement() const;
  // Measures the text and sets the box.
  void MakeContour();
  // Four corners per line, each line's box placed by the alignment; with `strings`, the lines.
  void GetExactContour(std::vector<CDPoint>& out, std::vector<std::string>* strings) const;
  // Writes the lines in the run's font and colours.
  void DrawStrings(platform::gfx::Canvas& canvas, platform::gfx::TextRun run, const TRANSINFO* placement,
                   const CPoint& origin, bool printing) const;

  // The lines of a text, split at CR LF or a lone CR.
  static std::vector<std::string_view> SplitLines(std::string_view text);

  // New parameters may change the pen width or the font, and so the area.
  void SetPrivateVP(const CVTXDrawParameters* vp) override;
  KvtClassEnum GetClassId() const override { return ciText; }
  CDRect GetPureRect() const override;
  void DrawPlus(platform::gfx::Canvas&, const QPointF&, const CDRect*, const VTXGlobalNS::DrawPlusParams&,
                const TRANSINFO*, bool) override {}
  void Draw(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
            const VTXGlobalNS::DrawParams& params, const TRANSINFO* placement, bool printing) override;
  // The outlines of the glyphs with the pen.
  void DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip, const TRANSINFO* placement,
              const platform::gfx::Pen& pen) override;
  void Move(const CDSize& d) override;
  void Rotate(double angle, const CDPoint& centre) override;
  void Transform(const TRANSINFO& t, const CDPoint& centre) override;
  bool HitTest(const CDPoint& p) override;
  void RecalcArea() override;
  bool AutoCheck() const override { return !text_.empty(); }
  CVTXObject* Clone(CVTXObject* target, CloneMap* map) const override;

 private:
  // The font a measurement is made with and the factor f its extents are divided by.
  struct MeasuringFont {
    platform::gfx::Font font;
    double factor = 1;
  };
  MeasuringFont MakeMeasuringFont(bool normalise) const;
  // Line spacing as a multiple of the line height.
  double LeadingFactor() const;
  platform::gfx::Font DrawingFont(const TRANSINFO* placement, bool printing) const;
  bool Drawable() const;

  std::string text_;
  std::array<CDPoint, 4> corners_{};
  std::int32_t lineCount_ = 1;
};
