/*
 * Places the position indicator of a drag-scrolled sheet and moves the sheet by timer while a
 * scroll button is held. The loop shares the container's state by reference: it reads the held
 * flags and the start tick, changes the offset, then calls apply to show it. HoldStartTick must be
 * set before start, because the first step runs at once.
 */
#include "main/html/drag_scroll.h"

#include <cmath>

namespace html {

int DragScrollState::indicatorTop(int indicatorHeight, int margin) const {
  const std::int64_t range = maxOffset();
  if (range <= 0) return margin;
  // With a window of 100, an indicator of 20 and a margin of 5 the run is 70; halfway down the
  // sheet the top is 40.
  const double run = static_cast<double>(VisibleHeight - indicatorHeight - 2 * margin);
  return static_cast<int>(static_cast<std::int64_t>(
                              std::nearbyint(static_cast<double>(ScrollOffset) / static_cast<double>(range) * run)) +
                          margin);
}

int scrollButtonStep(std::int64_t heldMs) {
  if (heldMs < 500) return 2;
  if (heldMs < 750) return 4;
  if (heldMs < 1000) return 6;
  if (heldMs < 2000) return 8;
  if (heldMs < 3000) return 10;
  if (heldMs < 4000) return 14;
  if (heldMs < 5000) return 18;
  return 24;
}

ScrollButtonLoop::ScrollButtonLoop(DragScrollState& state, platform::ui::Scheduler& scheduler,
                                   std::function<void()> apply)
    : s_(state), scheduler_(scheduler), apply_(std::move(apply)) {}

ScrollButtonLoop::~ScrollButtonLoop() { cancel(); }

void ScrollButtonLoop::start() {
  if (s_.ScrollLocked || running()) return;
  pass();
}

void ScrollButtonLoop::cancel() {
  if (task_ != 0) scheduler_.cancel(task_);
  task_ = 0;
}

void ScrollButtonLoop::pass() {
  task_ = 0;
  const int step = scrollButtonStep(scheduler_.nowMs() - s_.HoldStartTick);
  if (!s_.DownHeld && !s_.UpHeld) return;
  bool ended = false;
  if (s_.UpHeld && s_.ScrollOffset <= 0) {
    s_.ScrollOffset = 0;
    ended = true;
  }
  if (s_.ScrollOffset >= s_.maxOffset() && s_.DownHeld) {
    s_.ScrollOffset = s_.maxOffset();
    ended = true;
  }
  // Up wins when both flags are set; the next pass puts an overshoot back on the end.
  if (!ended) s_.ScrollOffset += s_.UpHeld ? -step : step;
  // Booked before showing: the container's handlers may cancel the loop.
  if (!ended) task_ = scheduler_.callAfter(kStepMs, [this] { pass(); });
  if (apply_) apply_();
}

}  // namespace html
