#include "platform/ui/scheduler.h"

#include <QElapsedTimer>
#include <QTimer>

#include <unordered_map>

namespace platform::ui {
namespace {

class EventLoopScheduler final : public Scheduler {
 public:
  EventLoopScheduler() { clock_.start(); }

  std::int64_t nowMs() const override { return clock_.elapsed(); }

  TaskId callAfter(int delayMs, std::function<void()> task) override {
    const TaskId id = ++next_;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, [this, id, task = std::move(task)]() {
      auto found = timers_.find(id);
      if (found == timers_.end()) return;
      found->second->deleteLater();
      timers_.erase(found);
      task();
    });
    timers_[id] = timer;
    timer->start(delayMs < 0 ? 0 : delayMs);
    return id;
  }

  void cancel(TaskId id) override {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
  }

 private:
  QElapsedTimer clock_;
  TaskId next_ = 0;
  std::unordered_map<TaskId, QTimer*> timers_;
};

}  // namespace

Scheduler& eventLoopScheduler() {
  static EventLoopScheduler* scheduler = new EventLoopScheduler();  // lives as long as the event loop
  return *scheduler;
}

Scheduler::TaskId FakeScheduler::callAfter(int delayMs, std::function<void()> task) {
  const TaskId id = ++next_;
  tasks_.emplace(std::make_pair(now_ + (delayMs < 0 ? 0 : delayMs), id), std::move(task));
  return id;
}

void FakeScheduler::cancel(TaskId id) {
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (it->first.second == id) {
      tasks_.erase(it);
      return;
    }
  }
}

void FakeScheduler::advance(std::int64_t ms) {
  const std::int64_t end = now_ + ms;
  while (!tasks_.empty() && tasks_.begin()->first.first <= end) {
    auto first = tasks_.begin();
    now_ = std::max(now_, first->first.first);
    std::function<void()> task = std::move(first->second);
    tasks_.erase(first);
    task();
  }
  now_ = end;
}

Timer::Timer(Scheduler& scheduler, int intervalMs) : scheduler_(scheduler), interval_(intervalMs) {}

Timer::~Timer() { disarm(); }

void Timer::setInterval(int ms) {
  interval_ = ms;
  // A new interval counts from now, as a running timer control restarts when its interval changes.
  if (enabled_) {
    disarm();
    arm();
  }
}

void Timer::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (on) {
    arm();
  } else {
    disarm();
  }
}

void Timer::arm() {
  if (interval_ <= 0) return;
  armed_ = true;
  task_ = scheduler_.callAfter(interval_, [this] { fire(); });
}

void Timer::disarm() {
  if (!armed_) return;
  armed_ = false;
  scheduler_.cancel(task_);
}

void Timer::fire() {
  armed_ = false;
  // The next tick is booked before the handler runs: the handler may switch the timer off or
  // destroy it, and both cancel that booking.
  arm();
  // A copy, so that a handler that destroys the timer does not destroy the running function.
  if (std::function<void()> tick = onTick) tick();
}

}  // namespace platform::ui
