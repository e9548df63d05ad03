#pragma once
// A picture check box with an embossed caption: value 0 unticked, 1 ticked, −1 disabled (any other
// value is stored and keeps the picture). A press on the box or the caption flips 0 and 1 and
// raises Change; only ucValueSet enters or leaves −1. Always 38 pixels high.

#include "platform/ui/picture_box.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <string>

class torvel_checkbox : public QWidget {
 public:
  static constexpr int kHeight = 38;

  explicit torvel_checkbox(QWidget* parent = nullptr);

  // System text.
  void ucCaptionSet(const std::string& sCaption);
  void ucValueSet(long lValue);
  long ucValueGet() const { return value_; }

  std::function<void(long lValue)> Change;

  platform::ui::PictureBox* imgCheck = nullptr;
  QLabel* Label1 = nullptr;  // grey, the one that takes presses
  QLabel* Label2 = nullptr;  // white, one pixel up
  QLabel* Label3 = nullptr;  // dark grey, one pixel down

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void press();

  long value_ = 0;
  QImage pictures_[3];  // unticked, ticked, disabled
};
