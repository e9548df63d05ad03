#pragma once
// The one-time hint: a small window with a picture that teaches the visitor to scroll the lists by
// dragging. Each hint picture is shown once per user; the setting named by the picture remembers
// it, written "Yes" before the window opens, so a run that ends at once does not show it again.

#include "platform/ui/picture_box.h"

#include <QWidget>

#include <string>
#include <vector>

class Form9 : public QWidget {
 public:
  explicit Form9(QWidget* parent = nullptr);

  // Shows the first hint not yet shown, or unloads the window unseen. True when it shows.
  bool Form_Load();
  bool Unloaded() const { return unloaded_; }

  struct Banner {
    platform::ui::PictureBox* picture;
    std::string tag;  // the setting that records whether it was shown
  };
  std::vector<Banner> imgBanner;

 private:
  bool unloaded_ = false;
};
