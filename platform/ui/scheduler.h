#pragma once
// Timers of the user-interface thread on a scheduler that tests can replace. Every delayed piece of
// work in the widgets (link activation, glides, button scrolling) goes through a Scheduler, so tests
// advance a fake clock instead of sleeping.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace platform::ui {

class Scheduler {
 public:
  using TaskId = std::uint64_t;
  virtual ~Scheduler() = default;

  // A millisecond tick count that never goes back.
  virtual std::int64_t nowMs() const = 0;
  // Runs `task` once on the UI thread after `delayMs` (0 or less: at the next turn).
  virtual TaskId callAfter(int delayMs, std::function<void()> task) = 0;
  // Forgets a task that has not run; unknown or finished ids are ignored.
  virtual void cancel(TaskId id) = 0;
};

// The event loop's scheduler (Qt timers); needs a QCoreApplication.
Scheduler& eventLoopScheduler();

// A scheduler whose time moves only when told.
class FakeScheduler final : public Scheduler {
 public:
  explicit FakeScheduler(std::int64_t startMs = 1'000) : now_(startMs) {}

  std::int64_t nowMs() const override { return now_; }
  TaskId callAfter(int delayMs, std::function<void()> task) override;
  void cancel(TaskId id) override;

  // Moves time forward by `ms`, running every task that falls due on the way in time order (tasks
  // due at the same moment in the order they were scheduled), each at its own moment.
  void advance(std::int64_t ms);
  std::size_t pendingTasks() const { return tasks_.size(); }

 private:
  std::int64_t now_;
  TaskId next_ = 0;
  // Keyed by (due time, id): the first entry is the next to run.
  std::map<std::pair<std::int64_t, TaskId>, std::function<void()>> tasks_;
};

// A repeating timer as forms have it: switched on, it fires every interval until switched off.
// Switching on a timer that is already on changes nothing. The tick handler may destroy the timer.
class Timer {
 public:
  explicit Timer(Scheduler& scheduler, int intervalMs = 0);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void setInterval(int ms);  // 0 or less never fires
  int interval() const { return interval_; }
  void setEnabled(bool on);
  bool enabled() const { return enabled_; }

  std::function<void()> onTick;

 private:
  void arm();
  void disarm();
  void fire();

  Scheduler& scheduler_;
  int interval_;
  bool enabled_ = false;
  bool armed_ = false;
  Scheduler::TaskId task_ = 0;
};

}  // namespace platform::ui
