#pragma once
// The one-time hint: a small window with a picture that teaches the visitor to scroll the lists by
// dragging. Each hint picture is shown once per user; the setting named by the picture remembers
// it, written "Yes" before the window opens, so a run that ends at once does not show it again.
// A kiosk's bare X server draws no frame and so no close box: a click or touch on the picture and
// Escape close the hint as well. It opens above the window that loads it and takes the focus.

#include "platform/ui/picture_box.h"

#include <QWidget>

#include <string>
#include <vector>

class Form9 : public QWidget {
 public:
  // `parent`: the window that loads the hint; it stays above that window.
  explicit Form9(QWidget* parent = nullptr);

  // Shows the first hint not yet shown, or unloads the window unseen. True when it shows.
  bool Form_Load();
  bool Unloaded() const { return unloaded_; }

  struct Banner {
    platform::ui::PictureBox* picture;
    std::string tag;  // the setting that records whether it was shown
  };
  std::vector<Banner> imgBanner;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool unloaded_ = false;
};
