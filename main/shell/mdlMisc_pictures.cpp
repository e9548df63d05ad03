/*
 * Draws a box's picture by building a resource name from the box's stem and a state digit, then
 * composing that PNG over the form's image. Both public functions go through one drawing helper,
 * which logs failures instead of returning them. The Tag carries the state between calls.
 */
#include "main/shell/mdlMisc_pictures.h"

#include "main/shell/log.h"
#include "main/shell/png_drawing.h"
#include "platform/text/cp1251.h"

#include <mutex>
#include <set>

namespace mdlMisc {
namespace {

void drawResource(StatePictureBox& box, const QImage& formBackground, const std::string& resource) {
  PNGDrawing png;
  png.PicBox(&box);
  png.SetToBkgrnd(true, 0, 0);
  png.SetToBkgrndOffset(box.x(), box.y());
  png.BackgroundPicture(&formBackground);
  png.SetAlpha(true);
  png.SetTrans(true);
  png.OpenPNGfromRes(resource, "PNG");
  if (png.ErrorNumber() == 0) return;
  // Said once per name: a resize redraws every box, and the log should not fill with the same line.
  static std::set<std::string> reported;
  if (!reported.insert(resource).second) return;
  torvel_main::LogEvent("Picture    Failed    " + resource + "    " + std::to_string(png.ErrorNumber()), false);
}

}  // namespace

StatePictureBox::StatePictureBox(std::string name, QWidget* parent)
    : platform::ui::PictureBox(parent), name_(std::move(name)) {
  setObjectName(QString::fromLatin1(name_.c_str()));
}

std::string StatePictureBox::Stem() const {
  // "OrgBackPNG" gives "ORGBACK"; a name of three characters or fewer gives an empty stem.
  return platform::text::upper(name_.size() > 3 ? std::string_view(name_).substr(0, name_.size() - 3) : "");
}

void SetStatePicture(StatePictureBox& box, const QImage& formBackground, std::string_view state) {
  std::string digit(state);
  if (digit.empty()) digit = box.Tag.empty() ? "0" : box.Tag;
  // Leaves before drawing and before the Tag changes, so a disabled box must first be set to "0".
  if (digit == "1" && box.Tag == "3") return;
  drawResource(box, formBackground, box.Stem() + digit);
  box.Tag = digit;
}

void SetBackPicture(StatePictureBox& box, const QImage& formBackground) {
  drawResource(box, formBackground, box.Stem());
}

}  // namespace mdlMisc
