#pragma once
// WindowScroller: the middle-button auto-scroll of a scrolling window. A small grey direction
// mark stands at the press point; the farther the mouse moves away from it, the faster the owner
// scrolls that way, one step per timer tick. A click (or a release once it has moved), a key or
// the wheel ends it; so does the owner's destruction. It owns itself: it deletes itself when it
// ends. At most one lives at a time.

#include "engine/document/scroll_wnd_widget.h"
#include "platform/ui/scheduler.h"

#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class WindowScroller : public QWidget {
 public:
  enum Direction : unsigned { kVertical = 1, kHorizontal = 2, kBoth = 3 };
  enum CursorKind { Neutral, Up, Down, Left, Right, UpLeft, UpRight, DownLeft, DownRight, kCursorKinds };

  // Starts a scroller for `owner` at a point of its viewport. Directions whose bar the owner does
  // not show are dropped; with none left, or with a null owner, nothing starts and the answer is
  // null. A scroller already running ends first.
  static WindowScroller* Create(CScrollWndWidget* owner, QPoint viewportPoint, int speedDivisor, int intervalMs,
                                unsigned directions, platform::ui::Scheduler& scheduler);
  static WindowScroller* Current();

  // Where the mouse pointer is on the screen; QCursor::pos unless replaced (tests).
  using CursorSource = std::function<QPoint()>;
  static void SetCursorSource(CursorSource source);
  // Posted to the owner when a scroller ends.
  static QEvent::Type EndedEventType();
  // The 36 × 36 mark of the directions (pure red around the shape) and a 32 × 32 cursor.
  static QImage MarkBitmap(unsigned directions);
  static QImage CursorImage(CursorKind kind, unsigned directions);
  static constexpr QPoint kCursorHotSpot{15, 15};

  unsigned Directions() const { return directions_; }
  int HorizontalSpeed() const { return speedX_; }
  int VerticalSpeed() const { return speedY_; }
  bool Moved() const { return moved_; }
  CursorKind CurrentCursor() const { return cursor_; }
  int TimerInterval() const { return timer_.interval(); }
  bool Ended() const { return ended_; }

  // The pointer is at a screen point: cursor and speeds follow.
  void MouseMovedTo(QPoint screen);
  // One step of the timer.
  void Tick();
  // Releases the grabs, stops, tells the owner and deletes itself later.
  void End();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  WindowScroller(CScrollWndWidget* owner, QPoint origin, unsigned directions, int divisor, int intervalMs,
                 platform::ui::Scheduler& scheduler);
  ~WindowScroller() override;
  void showCursor(CursorKind kind);

  QPointer<CScrollWndWidget> owner_;
  QPoint origin_;
  unsigned directions_;
  int divisor_;
  int speedX_ = 0;
  int speedY_ = 0;
  bool moved_ = false;
  bool ended_ = false;
  CursorKind cursor_ = Neutral;
  std::optional<QCursor> cursors_[kCursorKinds];
  platform::ui::Timer timer_;
};
