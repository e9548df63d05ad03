/*
 * Keeps a rectangle as four corners, which lets it be turned, and optionally shows a picture
 * inside it. Corners run from 0 at the top left through top right and bottom right to 3 at the
 * bottom left of the unturned box, and nearly all the code relies on this order. Changes to
 * corners or pen end by bringing the stored area up to date. A picture goes from file name through
 * ResolveAlias and loadResolved into picture_, which drawing, hit testing and copying then
 * consult. Drawing maps the corners to the device once and uses that figure for the fill, picture
 * and outline.
 */
#include "engine/shapes/rectangle.h"

#include "engine/document/aliases.h"
#include "engine/document/strings.h"
#include "engine/document/utilities.h"
#include "engine/shapes/shape_drawing.h"
#include "platform/sys/archive.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

using platform::gfx::CanvasPath;
using platform::sys::Archive;
using namespace shape_drawing;

// ---------------------------------------------------------------------------------------------
// Corners

void CVTXRectangle::SetContur(const std::array<CDPoint, 4>& corners) {
  corners_ = corners;
  RecalcArea();
}

void CVTXRectangle::SetRect(const CDRect& r) {
  // Edges may come in either order: left 5 and right 1 are stored as 1 and 5, which keeps corner 0
  // at the top left.
  const double left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const double top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  corners_ = {CDPoint{left, top}, CDPoint{right, top}, CDPoint{right, bottom}, CDPoint{left, bottom}};
  RecalcArea();
}

CDPoint CVTXRectangle::GetCorner(int i) const {
  if (i < 0 || i > 3) return corners_[0];
  return corners_[static_cast<std::size_t>(i)];
}

// Drags one corner while the opposite one stays put. The corners and the new point are turned back
// by the rectangle's angle, the two neighbours are lined up with the new point, and all is turned
// forward again. For a box from (0, 0) to (4, 2), moving corner 2 to (6, 3) puts corner 1 at (6,
// 0) and corner 3 at (0, 3).
void CVTXRectangle::SetCorner(int i, const CDPoint& p) {
  if (i < 0 || i > 3) {
    RecalcArea();
    return;
  }
  const std::size_t at = static_cast<std::size_t>(i);
  const CDPoint pivot = corners_[(at + 2) % 4];
  // The rotation of the rectangle, read from a width edge that does not hold the moving corner.
  const double phi = at < 2 ? VTXGlobalNS::AngleOfVector(corners_[3], corners_[2])
                            : VTXGlobalNS::AngleOfVector(corners_[0], corners_[1]);
  std::array<CDPoint, 5> frame{corners_[0], corners_[1], corners_[2], corners_[3], p};
  VTXGlobalNS::RotatePoints(-phi, pivot, frame);
  const CDPoint q = frame[4];
  // The comparisons are strict, so a point level with the pivot, which would give zero width or
  // height, is refused like one that would flip the rectangle over.
  const bool left = q.x < pivot.x, right = q.x > pivot.x, above = q.y < pivot.y, below = q.y > pivot.y;
  const bool onItsSide = (at == 0 && left && above) || (at == 1 && right && above) || (at == 2 && right && below) ||
                         (at == 3 && left && below);
  if (!onItsSide) {
    RecalcArea();
    return;
  }
  frame[at] = q;
  switch (at) {
    case 0: frame[1].y = q.y; frame[3].x = q.x; break;
    case 1: frame[0].y = q.y; frame[2].x = q.x; break;
    case 2: frame[3].y = q.y; frame[1].x = q.x; break;
    default: frame[2].y = q.y; frame[0].x = q.x; break;
  }
  // Only the four corners are turned back; the fifth entry was the dragged point and has already
  // been copied into its corner.
  VTXGlobalNS::RotatePoints(phi, pivot, std::span<CDPoint>(frame.data(), 4));
  std::copy_n(frame.begin(), 4, corners_.begin());
  RecalcArea();
}

double CVTXRectangle::GetWidth() const {
  return std::hypot(corners_[1].x - corners_[0].x, corners_[1].y - corners_[0].y);
}

double CVTXRectangle::GetHeight() const {
  return std::hypot(corners_[3].x - corners_[0].x, corners_[3].y - corners_[0].y);
}

namespace {

// Corners of a w × h rectangle at c0, turned by `angle` about c0.
std::array<CDPoint, 4> turnedBox(const CDPoint& c0, double w, double h, double angle) {
  std::array<CDPoint, 4> c{c0, CDPoint{c0.x + w, c0.y}, CDPoint{c0.x + w, c0.y + h}, CDPoint{c0.x, c0.y + h}};
  // The turn starts at the second corner because the first is the pivot, and so it stays exactly
  // where it was.
  VTXGlobalNS::RotatePoints(angle, c0, std::span<CDPoint>(c.data() + 1, 3));
  return c;
}

}  // namespace

void CVTXRectangle::SetWidth(double w) {
  // The height and angle are read before the corners are replaced. Corner 0 stays in place and the
  // width grows along the turned top edge; the turn comes from GetAngle, not from the corners.
  corners_ = turnedBox(corners_[0], w, GetHeight(), GetAngle());
  RecalcArea();
}

void CVTXRectangle::SetHeight(double h) {
  corners_ = turnedBox(corners_[0], GetWidth(), h, GetAngle());
  RecalcArea();
}

void CVTXRectangle::SetOrigin(const CDPoint& p) { Move({p.x - corners_[0].x, p.y - corners_[0].y}); }

void CVTXRectangle::SetClockWise(bool on) {
  clockwise_ = on ? 1 : 0;
  RecalcArea();
}

// ---------------------------------------------------------------------------------------------
// Picture

std::string CVTXRectangle::ResolveAlias(const std::string& path) const {
  // No file name is a normal state and is not logged; a name whose alias cannot be resolved is.
  // Both give an empty result, which callers take as nothing to load.
  if (path.empty()) return {};
  std::string resolved = VTXGlobalNS::PathFromAlias(path);
  if (resolved.empty()) LogError(VTXGlobalNS::IDS_BAD_ALIAS, path);
  return resolved;
}

// Relative picture names are looked up in the document's folder first. Without a document, or when
// it has no folder, the folder of the archive the shape was read from is used.
std::string CVTXRectangle::baseFolder() const {
  if (const DocumentLink* doc = GetDoc()) {
    std::string folder = doc->GetBaseFolder();
    if (!folder.empty()) return folder;
  }
  return readFolder_;
}

void CVTXRectangle::loadResolved(const std::string& resolved) {
  const std::string path = VTXGlobalNS::ResolveAgainst(resolved, baseFolder());
  VTXGlobalNS::PictureError error = VTXGlobalNS::PictureError::None;
  picture_ = QImage();
  // A record may name a device or a pipe, which a reader could wait on for ever.
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) picture_ = VTXGlobalNS::LoadPicture(path, &error);
  if (!picture_.isNull()) return;
  // A missing or skipped file leaves the error at None and is logged as a read error; only an
  // oversized picture has a message of its own.
  LogError(error == VTXGlobalNS::PictureError::TooLarge ? VTXGlobalNS::IDS_IMAGE_TOO_LARGE : VTXGlobalNS::IDS_READ_ERROR,
           path);
}

void CVTXRectangle::Load() {
  picture_ = QImage();
  const std::string resolved = ResolveAlias(fileName_);
  if (!resolved.empty()) loadResolved(resolved);
}

void CVTXRectangle::SetFileName(const std::string& path) {
  // The name is kept even if loading fails, so it is still written to the record.
  fileName_ = path;
  Load();
  RecalcArea();
}

// ---------------------------------------------------------------------------------------------
// Shape operations

bool CVTXRectangle::Drawable() const { return AllFinite(corners_); }

CDRect CVTXRectangle::GetPureRect() const { return BoundsOf(corners_); }

double CVTXRectangle::GetContourWidth() const {
  const CVTXDrawParameters& vp = GetActiveVP();
  return vp.IsNullPen() ? 0 : vp.GetPenWidth();
}

void CVTXRectangle::RecalcArea() { SetAreaRect(Grown(GetPureRect(), GetContourWidth() / 2)); }

void CVTXRectangle::Move(const CDSize& d) {
  for (CDPoint& c : corners_) {
    c.x += d.cx;
    c.y += d.cy;
  }
  // A shift does not change the size, so the stored area is moved along instead of being worked
  // out again; it must already be right.
  SetAreaRect(Moved(GetArea(), d));
}

void CVTXRectangle::Rotate(double angle, const CDPoint& centre) {
  CVTXObject::Rotate(angle, centre);
  VTXGlobalNS::RotatePoints(angle, centre, corners_);
  RecalcArea();
}

void CVTXRectangle::Transform(const TRANSINFO& t, const CDPoint&) {
  std::array<CDPoint, 4> moved;
  // A failed transformation returns before anything is stored, leaving both angle and corners as
  // they were.
  if (!VTXGlobalNS::TransformPoints(t, corners_, moved)) return;
  double angle = GetAngle() + t.angle;
  VTXGlobalNS::CheckAngle(angle);
  SetAngle(angle);
  SetContur(moved);
}

bool CVTXRectangle::DeviceCorners(const TRANSINFO* placement, const QPointF& origin, bool printing,
                                  std::array<QPointF, 4>& out) const {
  std::vector<QPointF> device;
  if (!ToDevice(*this, corners_, placement, origin, printing, device)) return false;
  // The output holds exactly four points, so ToDevice must not give more; on failure it is left
  // untouched.
  std::copy(device.begin(), device.end(), out.begin());
  return true;
}

void CVTXRectangle::DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                             const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) {
  if (!GetShapeVisible() || ClipHides(clip) || !Drawable()) return;
  std::array<QPointF, 4> device;
  if (!DeviceCorners(placement, origin, printing, device)) return;
  CanvasPath figure;
  figure.addPolygon(device, true);
  // In path mode the outline is only collected into the placement's path and nothing is painted.
  if (IsPathMode(placement)) {
    if (CanvasPath* path = PathOf(placement)) path->addPath(figure);
    return;
  }
  const CVTXDrawParameters& vp = GetActiveVP();
  const ShapeTools tools = ToolsOf(*this, params, printing);
  if (!picture_.isNull()) {
    // Top left, top right and bottom left fix where the picture goes, so it turns and stretches
    // with the rectangle.
    canvas.drawImage(picture_, QRectF(QPointF(0, 0), QSizeF(picture_.size())), {device[0], device[1], device[3]},
                     platform::gfx::ImageQuality::Default);
    const DocumentLink* doc = GetDoc();
    const platform::gfx::Brush* selection = doc ? doc->GetSelectionBrushPlus() : nullptr;
    // A picture takes the place of the fill, so selection is shown by painting the selection brush
    // over it.
    if (tools.selected && selection) canvas.fillPath(figure, *selection);
  } else if (Fills(vp)) {
    FillFigure(canvas, figure, tools, FillBrush(vp, tools, device, origin));
  }
  // The outline comes last so that neither fill nor picture covers its inner half.
  StrokeFigure(canvas, figure, tools, vp.GetPenStyle(), CapRule::Area, vp.IsNullPen());
}

void CVTXRectangle::DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                           const TRANSINFO* placement, const platform::gfx::Pen& pen) {
  if (ClipHides(clip)) return;
  std::vector<QPointF> device;
  if (!ToDeviceWhole(*this, corners_, placement, origin, device)) return;
  CanvasPath figure;
  figure.addPolygon(device, true);
  canvas.strokePath(figure, pen);
}

// HitAreaEx rejects points away from the area and supplies the tolerance. The inside counts only
// when there is a fill or a picture, and the edges only when there is a pen.
bool CVTXRectangle::HitTest(const CDPoint& p) {
  if (!Drawable()) return false;
  double tol = 0;
  if (!HitAreaEx(p, tol)) return false;
  // A thick pen can be hit across its whole width: with a tolerance of 0.1 and a pen of 0.6,
  // points up to 0.3 from an edge count.
  tol = std::max(tol, GetContourWidth() / 2);
  const CVTXDrawParameters& vp = GetActiveVP();
  if ((Fills(vp) || !picture_.isNull()) && VTXGlobalNS::PtInPolygon(p, corners_)) return true;
  if (vp.IsNullPen()) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    // The remainder joins corner 3 back to corner 0.
    if (VTXGlobalNS::PtOnBranch(p, corners_[i], corners_[(i + 1) % 4], tol)) return true;
  }
  return false;
}

void CVTXRectangle::SetPrivateVP(const CVTXDrawParameters* vp) {
  CVTXObject::SetPrivateVP(vp);
  // The new parameters may bring another pen width, which changes the area.
  RecalcArea();
}

// ---------------------------------------------------------------------------------------------
// Record and copies

void CVTXRectangle::SerializeRectangle(Archive& a) {
  if (a.isStoring()) {
    for (const CDPoint& c : corners_) {
      a.writeDouble(c.x);
      a.writeDouble(c.y);
    }
    a.writeString(fileName_);
    a.writeInt32(clockwise_);
    return;
  }
  for (CDPoint& c : corners_) {
    c.x = a.readDouble();
    c.y = a.readDouble();
  }
  fileName_ = a.readString();
  // Stops before a name from a broken record could send the loader to the disk.
  if (a.failed()) return;
  // Must be set before loading, since baseFolder may fall back on it.
  readFolder_ = a.baseFolder();
  picture_ = QImage();
  // A bad alias is logged once, here; Load is not asked to resolve it again.
  const std::string resolved = ResolveAlias(fileName_);
  if (!resolved.empty()) loadResolved(resolved);
  clockwise_ = a.readInt32();
}

void CVTXRectangle::Serialize(Archive& a) {
  CVTXObject::Serialize(a);
  SerializeRectangle(a);
}

// Copies into the target, or into a new rectangle when there is none; a target of another kind
// gives null. Only a newly made copy is entered in the map, and the caller receives it as a raw
// pointer.
CVTXObject* CVTXRectangle::Clone(CVTXObject* target, CloneMap* map) const {
  auto* copy = dynamic_cast<CVTXRectangle*>(target);
  if (target && !copy) return nullptr;
  if (!copy) {
    copy = new CVTXRectangle;
    if (map) (*map)[this] = copy;
  }
  CVTXObject::Clone(copy, map);
  // Copying onto itself has to stop here, or clearing the copy's picture below would wipe out this
  // shape's own.
  if (copy == this) return copy;
  copy->fileName_ = fileName_;
  copy->corners_ = corners_;
  copy->clockwise_ = clockwise_;
  // Load on the copy may need this folder to find the file, so it is copied first.
  copy->readFolder_ = readFolder_;
  copy->picture_ = QImage();
  if (!picture_.isNull()) {
    // The copy holds its own picture, read again from the file.
    copy->Load();
    copy->RecalcArea();
  }
  return copy;
}
