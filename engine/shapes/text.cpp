/*
 * Keeps a text as one string plus a box of four corners turned about corner 0, and measures, draws
 * and hit-tests it. Pixel extents of the unturned font are converted to document units and laid
 * out from corner 0, then turned by the shape's angle. A single line is drawn and hit by the box
 * itself; several lines go through GetExactContour, which both drawing and hit-testing use, so
 * they agree on where each line lies. Whatever changes the text, font or angle has to end in
 * RecalcArea, or the box and area no longer fit.
 */
#include "engine/shapes/text.h"

#include "engine/shapes/shape_drawing.h"
#include "engine/shapes/text_measure.h"
#include "platform/sys/archive.h"

#include <algorithm>
#include <cmath>

using platform::gfx::Font;
using platform::gfx::TextExtent;
using platform::gfx::TextRun;
using platform::sys::Archive;
using namespace shape_drawing;

namespace {

// Measuring fonts are kept between these pixel heights: small fonts round their extents badly,
// and large ones gain nothing.
constexpr std::int32_t kMinMeasurePixels = 64;
constexpr std::int32_t kMaxMeasurePixels = 128;
// Halving or doubling steps tried before giving up on a font size far outside any use: enough to
// cross the whole range of doubles.
constexpr int kMaxFactorSteps = 2100;

// Measured in place of an empty line: its height counts, its width does not.
constexpr std::string_view kEmptyLineProbe = "X";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text and lines

std::vector<std::string_view> CVTXText::SplitLines(std::string_view text) {
  // Lines end at a carriage return, with a line feed right after it swallowed; a lone line feed
  // does not split. "a\r\nb\r" gives "a", "b" and an empty line, and an empty text gives one empty
  // line. The views point into the argument, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(std::min(start, text.size())));
  return lines;
}

void CVTXText::SetText(const std::string& text) {
  // Trailing spaces and line ends are cut, so "A\r\n \r\n" is stored as "A" with one line. Leading
  // ones stay, and a text of nothing else becomes empty.
  const std::size_t end = text.find_last_not_of("\n\r ");
  text_ = end == std::string::npos ? std::string() : text.substr(0, end + 1);
  CountLines();
  RecalcArea();
}

void CVTXText::CountLines() {
  // Counts the same character SplitLines splits at, so the two agree. The single-line shortcuts in
  // measuring, drawing and hit-testing depend on that.
  lineCount_ = 1 + static_cast<std::int32_t>(std::count(text_.begin(), text_.end(), '\r'));
}

// Shifts the whole box so that corner 0 lands on the point; size and angle stay, and nothing is
// measured.
void CVTXText::SetOrigin(const CDPoint& p) { Move({p.x - corners_[0].x, p.y - corners_[0].y}); }

int CVTXText::GetEscapement() const {
  // Radians to tenths of a degree, rounded: a quarter turn, pi / 2, gives 900. The clamp allows
  // ten full turns either way.
  const double tenths = std::floor(GetAngle() * 1800 / M_PI + 0.5);
  return static_cast<int>(std::clamp(tenths, -36000.0, 36000.0));
}

// ---------------------------------------------------------------------------------------------
// Measuring

CVTXText::MeasuringFont CVTXText::MakeMeasuringFont(bool normalise) const {
  const CVTXDrawParameters& vp = GetActiveVP();
  const ViewTransform& view = ViewOf(*this);
  MeasuringFont m;
  // Extents are those of the unturned text, so the font is measured without escapement.
  m.font = VTXGlobalNS::CreateShapeFont(vp, nullptr, view, 0);
  const double size = vp.GetFontSize();
  // A view without a usable scale gives the platform's default size rather than a runaway height.
  const bool usable = view.scale > 0 && std::isfinite(view.scale) && std::isfinite(size);
  auto pixels = [&](double f) { return usable ? ViewTransform::Round(f * size * view.pxPerMetreY / view.scale) : 0; };
  // Doubles or halves the factor until the height lies within the limits: 10 pixels are measured
  // at 80 with factor 8, 300 at 75 with factor 0.25. MakeContour divides the factor out again.
  if (normalise && usable && size > 0) {
    if (pixels(1) > kMaxMeasurePixels) {
      for (int i = 0; i < kMaxFactorSteps && pixels(m.factor) > kMaxMeasurePixels; ++i) m.factor /= 2;
    } else if (view.DocToDCY(size) < kMinMeasurePixels) {
      for (int i = 0; i < kMaxFactorSteps && pixels(m.factor) < kMinMeasurePixels; ++i) m.factor *= 2;
    }
  }
  m.font.height = -pixels(m.factor);
  return m;
}

double CVTXText::LeadingFactor() const {
  const CVTXDrawParameters& vp = GetActiveVP();
  // Leading counts relative to the font size, so 15 on a 12 font gives 1.25. Zero in either means
  // plain line spacing, which also avoids dividing by zero.
  if (vp.GetLeading() == 0 || vp.GetFontSize() == 0) return 1;
  return vp.GetLeading() / vp.GetFontSize();
}

void CVTXText::MakeContour() {
  // Only corner 0 survives from the old box, so it and the angle must be set before this runs.
  const MeasuringFont m = MakeMeasuringFont(true);
  TextMeasureCache& cache = TextMeasureCache::engine();
  double w = 0, h = 0;
  if (lineCount_ <= 1) {
    const TextExtent e = cache.Measure(m.font, text_);
    w = e.width;
    h = e.height;
  } else {
    const double leading = LeadingFactor();
    const std::vector<std::string_view> lines = SplitLines(text_);
    for (std::size_t j = 0; j < lines.size(); ++j) {
      const bool empty = lines[j].empty();
      const TextExtent e = cache.Measure(m.font, empty ? kEmptyLineProbe : lines[j]);
      w = std::max(w, empty ? 0.0 : e.width);
      // Leading widens every line but the last: three lines of height 20 at 1.5 make 30 + 30 + 20
      // = 80.
      h += j + 1 < lines.size() ? e.height * leading : e.height;
    }
  }
  const ViewTransform& view = ViewOf(*this);
  // Undoes the conversion in MakeMeasuringFont: 160 pixels at 4000 per metre, scale 1000 and
  // factor 2 are 160 / 4000 * 1000 / 2 = 20 units.
  const double width = w / view.pxPerMetreX * view.scale / m.factor;
  const double height = h / view.pxPerMetreY * view.scale / m.factor;
  const CDPoint o = corners_[0];
  // Laid out unturned as top left, top right, bottom right, bottom left, then turned about corner
  // 0, which therefore stays put. GetExactContour relies on this order.
  corners_ = {o, CDPoint{o.x + width, o.y}, CDPoint{o.x + width, o.y + height}, CDPoint{o.x, o.y + height}};
  VTXGlobalNS::RotatePoints(GetAngle(), o, corners_);
}

void CVTXText::GetExactContour(std::vector<CDPoint>& out, std::vector<std::string>* strings) const {
  out.clear();
  if (strings) strings->clear();
  // Measured at the real size, without the factor, so widths may differ a little from those behind
  // the box.
  const MeasuringFont m = MakeMeasuringFont(false);
  const ViewTransform& view = ViewOf(*this);
  TextMeasureCache& cache = TextMeasureCache::engine();
  // The length of the top edge, which is the box's width at any angle.
  const double box = std::hypot(corners_[1].x - corners_[0].x, corners_[1].y - corners_[0].y);
  const double leading = LeadingFactor();
  const std::int32_t alignment = GetActiveVP().GetAlignment();
  const std::vector<std::string_view> lines = SplitLines(text_);
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const bool empty = lines[j].empty();
    const TextExtent e = cache.Measure(m.font, empty ? kEmptyLineProbe : lines[j]);
    const double w = (empty ? 0.0 : e.width) / view.pxPerMetreX * view.scale;
    const double h = e.height / view.pxPerMetreY * view.scale;
    double x0 = 0;
    // In a box 100 wide a line of 60 starts at 40 when right-aligned and at 20 when centred; any
    // other alignment starts at 0.
    if (alignment == taRight) x0 = box - w;
    if (alignment == taCenter) x0 = (box - w) / 2;
    const double y0 = double(j) * h * leading;
    // Four corners per line, in the order of corners_. DrawStrings takes every fourth point as a
    // line's top left, and HitTest steps by four.
    out.insert(out.end(), {CDPoint{x0, y0}, CDPoint{x0 + w, y0}, CDPoint{x0 + w, y0 + h}, CDPoint{x0, y0 + h}});
    if (strings) strings->emplace_back(lines[j]);
  }
  // Turning comes before shifting: the lines are laid out around (0, 0), and shifting first would
  // swing them about the document's origin.
  VTXGlobalNS::RotatePoints(GetAngle(), {0, 0}, out);
  for (CDPoint& p : out) {
    p.x += corners_[0].x;
    p.y += corners_[0].y;
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool CVTXText::Drawable() const { return AllFinite(corners_); }

Font CVTXText::DrawingFont(const TRANSINFO* placement, bool printing) const {
  const CVTXDrawParameters& vp = GetActiveVP();
  const DocumentLink* doc = GetDoc();
  // The printer font needs the document's print factor, so without a document the screen font is
  // used even when printing.
  if (printing && doc) return VTXGlobalNS::CreateShapeFontForPrinter(vp, placement, doc->GetPrintFactorY(), GetAngle());
  return VTXGlobalNS::CreateShapeFont(vp, placement, ViewOf(*this), GetAngle());
}

namespace {

// Where a line's top left lands on the device, in whole pixels.
bool linePosition(const CVTXObject& shape, const CDPoint& p, const TRANSINFO* placement, const CPoint& origin,
                  bool printing, QPointF& out) {
  const CDPoint one[1] = {p};
  std::vector<QPointF> device;
  // Only the printer branch rounds here, as ToDeviceWhole already gives whole pixels. The window
  // origin plays no part on the printer.
  if (printing && shape.GetDoc()) {
    if (!ToDevice(shape, one, placement, {}, true, device)) return false;
    out = QPointF(std::round(device[0].x()), std::round(device[0].y()));
    return true;
  }
  if (!ToDeviceWhole(shape, one, placement, origin, device)) return false;
  out = device[0];
  return true;
}

}  // namespace

void CVTXText::DrawStrings(platform::gfx::Canvas& canvas, TextRun run, const TRANSINFO* placement,
                           const CPoint& origin, bool printing) const {
  if (lineCount_ <= 1) {
    if (!linePosition(*this, corners_[0], placement, origin, printing, run.origin)) return;
    run.text = text_;
    canvas.drawText(run);
    return;
  }
  std::vector<CDPoint> boxes;
  std::vector<std::string> strings;
  GetExactContour(boxes, &strings);
  for (std::size_t j = 0; j < strings.size(); ++j) {
    // A line that does not map to a pixel is skipped and the others are still written.
    if (!linePosition(*this, boxes[4 * j], placement, origin, printing, run.origin)) continue;
    run.text = strings[j];
    canvas.drawText(run);
  }
}

void CVTXText::Draw(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                    const VTXGlobalNS::DrawParams& params, const TRANSINFO* placement, bool printing) {
  if (!GetShapeVisible() || (clip && !GetArea().IntersectsRect(*clip)) || !Drawable()) return;
  // A state of zero or more in the parameters overrides the shape's own; a negative one leaves the
  // choice to the shape.
  const bool selected = (params.state >= 0 ? params.state : GetState()) == ssSelected;
  const CVTXDrawParameters& vp = GetActiveVP();
  TextRun run;
  run.font = DrawingFont(placement, printing);
  // Text is written without opacity, as a device context writes it.
  run.color = vp.GetObjectArgb() | 0xFF000000;
  if (vp.IsOpaqueGround()) run.ground = vp.GetGroundArgb() | 0xFF000000;
  DrawStrings(canvas, run, placement, origin, printing);

  const DocumentLink* doc = GetDoc();
  const platform::gfx::Brush* selection = doc ? doc->GetSelectionBrushPlus() : nullptr;
  if (!selected || !selection) return;
  std::vector<QPointF> device;
  if (!ToDevice(*this, corners_, placement, QPointF(origin.x, origin.y), false, device)) return;
  // The selection is one polygon over the whole turned box, even for several lines, and is filled
  // after the letters so that it lies on top.
  platform::gfx::CanvasPath box;
  box.addPolygon(device, true);
  canvas.fillPath(box, *selection);
}

void CVTXText::DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                      const TRANSINFO* placement, const platform::gfx::Pen& pen) {
  if ((clip && !GetArea().IntersectsRect(*clip)) || !Drawable()) return;
  TextRun run;
  run.font = DrawingFont(placement, false);
  // The letters get the pass's pen as their outline; the shape's colour, ground and selection play
  // no part.
  run.outline = pen;
  DrawStrings(canvas, run, placement, origin, false);
}

bool CVTXText::HitTest(const CDPoint& p) {
  // The cheap area test goes first and spares most points the measuring of lines below.
  if (!HitArea(p) || !Drawable()) return false;
  if (lineCount_ <= 1) return VTXGlobalNS::PtInPolygon(p, corners_);
  std::vector<CDPoint> boxes;
  GetExactContour(boxes, nullptr);
  // Each line is tested alone, so a point inside the whole box but beside a short line misses.
  for (std::size_t j = 0; j + 3 < boxes.size(); j += 4) {
    if (VTXGlobalNS::PtInPolygon(p, std::span<const CDPoint>(boxes.data() + j, 4))) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Geometry

CDRect CVTXText::GetPureRect() const { return BoundsOf(corners_); }

void CVTXText::RecalcArea() {
  // The box must come first, since GetPureRect reads the corners it sets.
  MakeContour();
  SetAreaRect(GetPureRect());
}

void CVTXText::Move(const CDSize& d) {
  for (CDPoint& c : corners_) {
    c.x += d.cx;
    c.y += d.cy;
  }
  // Moving cannot change the size, so the area is shifted along instead of being measured again.
  SetAreaRect(Moved(GetArea(), d));
}

void CVTXText::Rotate(double angle, const CDPoint& centre) {
  CVTXObject::Rotate(angle, centre);
  // Only corner 0 is turned about the centre; RecalcArea builds the other three from it and the
  // shape's angle.
  CDPoint origin[1] = {corners_[0]};
  VTXGlobalNS::RotatePoints(angle, centre, origin);
  SetOrigin(origin[0]);
  RecalcArea();
}

void CVTXText::Transform(const TRANSINFO& t, const CDPoint&) {
  std::array<CDPoint, 4> moved;
  // Nothing has been changed yet at this point, so a failed transform leaves the text as it was.
  if (!VTXGlobalNS::TransformPoints(t, corners_, moved)) return;
  double angle = GetAngle() + t.angle;
  VTXGlobalNS::CheckAngle(angle);
  SetAngle(angle);
  // Scales a copy that becomes the shape's private parameters, so other shapes of the class keep
  // theirs. Font size and leading grow together, which keeps the line spacing ratio: 12 and 15 at
  // scale 2 become 24 and 30, still 1.25.
  CVTXDrawParameters scaled = GetActiveVP();
  scaled.SetFontSize(scaled.GetFontSize() * t.scale);
  scaled.SetLeading(scaled.GetLeading() * t.scale);
  // Has to precede SetPrivateVP, which measures the new box from corner 0 and the angle set above.
  corners_ = moved;
  SetPrivateVP(&scaled);  // measures the box anew
}

void CVTXText::SetPrivateVP(const CVTXDrawParameters* vp) {
  CVTXObject::SetPrivateVP(vp);
  // After the base call, because measuring reads the active parameters.
  RecalcArea();
}

// ---------------------------------------------------------------------------------------------
// Record and copies

void CVTXText::Serialize(Archive& a) {
  CVTXObject::Serialize(a);
  if (a.isStoring()) {
    a.writeDouble(corners_[0].x);
    a.writeDouble(corners_[0].y);
    a.writeString(text_);
    return;
  }
  // Read in the order written: x, y, then the text.
  const double x = a.readDouble();
  const double y = a.readDouble();
  // Texts from files keep their text as written; only the box waits for the next measurement.
  text_ = a.readString();
  SetOrigin({x, y});
  CountLines();
}

CVTXObject* CVTXText::Clone(CVTXObject* target, CloneMap* map) const {
  auto* copy = dynamic_cast<CVTXText*>(target);
  // A target of another kind is refused with null before anything in it changes.
  if (target && !copy) return nullptr;
  if (!copy) {
    copy = new CVTXText;
    // Only a copy made here is entered; a target passed in is left to its caller to map.
    if (map) (*map)[this] = copy;
  }
  CVTXObject::Clone(copy, map);
  // Cloning onto itself has nothing more to copy.
  if (copy == this) return copy;
  copy->text_ = text_;
  // Box and line count are taken over with the text, so the copy needs no measuring.
  copy->corners_ = corners_;
  copy->lineCount_ = lineCount_;
  return copy;
}
