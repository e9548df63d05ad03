#pragma once
// The settings pane over the map area: five picture check boxes, each with its explanation below.
// A change is stored at once, logged as a user action, and (but for the weekly update, which counts
// from the next start) takes effect at once through the main window's handlers.

#include "main/shell/torvel_caption.h"
#include "main/shell/torvel_checkbox.h"

#include <QWidget>

#include <array>
#include <functional>

class torvel_settings : public QWidget {
 public:
  // What a change does in the running program besides storing it.
  struct Effects {
    std::function<void(bool on)> SetAA;
    std::function<void()> Interface_MapControls;
  };

  explicit torvel_settings(Effects effects, QWidget* parent = nullptr);

  static constexpr QRgb kBackColor = 0xFFE6E0E8;  // RGB(230, 224, 232)

  torvel_checkbox* chkUpdateCarts = nullptr;
  torvel_checkbox* chkAA = nullptr;
  torvel_checkbox* chkInet = nullptr;
  torvel_checkbox* chkFF = nullptr;
  torvel_checkbox* chkMapControls = nullptr;
  torvel_caption* cpnUpdateCarts = nullptr;
  torvel_caption* cpnAA = nullptr;
  torvel_caption* cpnInet = nullptr;
  torvel_caption* cpnFF = nullptr;
  torvel_caption* cpnMapControls = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void changed(int row, long value);
  void layout();

  Effects effects_;
  std::array<torvel_checkbox*, 5> boxes_{};
  std::array<torvel_caption*, 5> captions_{};
};
