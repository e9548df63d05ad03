/*
 * Forwards valueChanged to onChange, looked up at each change, so it can be replaced anytime.
 */
#include "platform/ui/scroll_bar.h"

namespace platform::ui {

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
  QObject::connect(this, &QAbstractSlider::valueChanged, [this](int value) {
    if (onChange) onChange(value);
  });
}

}  // namespace platform::ui
