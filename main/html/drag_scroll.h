#pragma once
// Scrolling without scroll bars, shared by the card page container and the result list: the state
// of a drag-scrolled sheet, and the button scroll that moves it while a button is held, faster the
// longer it is held. The button scroll runs on timer steps, so its start returns at once.

#include "platform/ui/scheduler.h"

#include <cstdint>
#include <functional>

namespace html {

struct DragScrollState {
  bool ScrollLocked = false;   // the sheet is not higher than its window: nothing scrolls
  bool Pressed = false;        // a press reached the container and its release has not
  bool ScrollBlocked = false;  // a second press while Pressed: the sheet stays until the next release
  bool DownHeld = false;       // a start of scrolling down and no stop since
  bool UpHeld = false;
  std::int64_t HoldStartTick = 0;  // tick count of the last start
  std::int64_t Speed = 0;          // the last drag step; in a glide, the current step
  std::int64_t ScrollOffset = 0;   // 0 at the top, at most SheetHeight - VisibleHeight
  std::int64_t VisibleHeight = 0;
  std::int64_t SheetHeight = 0;
  float PressX = 0, PressY = 0;
  std::int64_t CartIndex = 0;
  std::int64_t LastDragY = -1;  // -1: no drag step yet

  std::int64_t maxOffset() const { return SheetHeight - VisibleHeight; }
  // The top of the position indicator: it runs from `margin` to `margin` above the bottom as the
  // sheet scrolls from its top to its end.
  int indicatorTop(int indicatorHeight, int margin) const;
};

// Pixels per button-scroll step after the button has been held `heldMs`.
int scrollButtonStep(std::int64_t heldMs);

class ScrollButtonLoop {
 public:
  static constexpr int kStepMs = 2;

  // `apply` shows the state's ScrollOffset (the container's own ApplyScrollOffset).
  ScrollButtonLoop(DragScrollState& state, platform::ui::Scheduler& scheduler, std::function<void()> apply);
  ~ScrollButtonLoop();
  ScrollButtonLoop(const ScrollButtonLoop&) = delete;
  ScrollButtonLoop& operator=(const ScrollButtonLoop&) = delete;

  // Runs the first step now and the next ones every 2 ms until a held flag is cleared or the
  // sheet reaches the end it moves to; a locked sheet does not move. A start while the loop runs
  // only lets it go on.
  void start();
  void cancel();  // ends the loop without a further step
  bool running() const { return task_ != 0; }

 private:
  void pass();

  DragScrollState& s_;
  platform::ui::Scheduler& scheduler_;
  std::function<void()> apply_;
  platform::ui::Scheduler::TaskId task_ = 0;
};

}  // namespace html
