#pragma once
// A scroll bar over the full int range: minimum, maximum, value, small and large change, and a
// handler for every change of the value (from the user or from code).

#include <QScrollBar>

#include <functional>

namespace platform::ui {

class ScrollBar : public QScrollBar {
 public:
  ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  // The value is kept within the range; setting a maximum below the value moves the value.
  void setRange(int minimum, int maximum) { QScrollBar::setRange(minimum, maximum); }
  void setSmallChange(int step) { setSingleStep(step); }
  void setLargeChange(int step) { setPageStep(step); }

  std::function<void(int value)> onChange;
};

}  // namespace platform::ui
