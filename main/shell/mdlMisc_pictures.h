#pragma once
// The state pictures of the main window: borderless picture boxes whose picture comes from a PNG
// resource named after the box ("OrgBackPNG" in state "1" draws "ORGBACK1"), blended over the
// persistent image of the form that holds them, so that each box looks cut out of the window's
// background. A box remembers the state digit it last showed in its Tag ("0" normal, "1" pressed
// or on, "3" disabled; empty before the first drawing).

#include "platform/ui/picture_box.h"

#include <QImage>

#include <string>
#include <string_view>

namespace mdlMisc {

class StatePictureBox : public platform::ui::PictureBox {
 public:
  // `name` is the control's name; it must end with "PNG".
  StatePictureBox(std::string name, QWidget* parent);
  const std::string& Name() const { return name_; }
  // The picture's stem: the name without its last three characters, upper-cased.
  std::string Stem() const;
  std::string Tag;

 private:
  std::string name_;
};

// Draws the box's picture in `state` ("0", "1", "3"; empty: the Tag's state, else "0") over the
// form's persistent image `formBackground`, at the box's place in the form. A disabled box ("3")
// is never shown pressed. A picture that is missing or cannot be decoded leaves the box's image as
// it was (logged once per name and run); the Tag takes the new state in any case.
void SetStatePicture(StatePictureBox& box, const QImage& formBackground, std::string_view state);
// The same for the stem alone (no digit); the Tag is not touched.
void SetBackPicture(StatePictureBox& box, const QImage& formBackground);

}  // namespace mdlMisc
