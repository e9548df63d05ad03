#pragma once
// The one window-update lock of the program. While a widget holds at least one lock it paints
// nothing; when the outermost lock is released, updates come back on and the widget is repainted
// once. Locks are counted per widget, so nested code can lock freely, and locking one widget
// never stops another from painting. UI thread only.

class QWidget;

namespace platform::ui {

class RepaintLock {
 public:
  // A null widget makes a lock that does nothing.
  explicit RepaintLock(QWidget* widget);
  ~RepaintLock();
  RepaintLock(const RepaintLock&) = delete;
  RepaintLock& operator=(const RepaintLock&) = delete;

  // How many locks the widget holds now (0 for null or unlocked widgets).
  static int depth(const QWidget* widget);

 private:
  QWidget* widget_;
};

}  // namespace platform::ui
