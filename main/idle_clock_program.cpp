// The directory program on a clock that its test moves: every SIGUSR1 puts the clock 241 s ahead,
// as if the kiosk had stood that long without a visitor, so the idle reset comes at the next
// daemon tick. Everything else is the program itself.

#include "main/qelvarru.h"

#include <signal.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<std::int64_t> skippedMs{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the signal handler needs a lock-free counter");

void skipIdleTime(int) { skippedMs.fetch_add(241'000); }

class SkippingClock final : public platform::sys::Clock {
 public:
  std::int64_t utcMs() const override { return machine().utcMs() + skippedMs.load(); }
  std::int64_t localOffsetMs(std::int64_t utcMs) const override { return machine().localOffsetMs(utcMs); }
  std::int64_t monotonicMs() const override { return machine().monotonicMs() + skippedMs.load(); }

 private:
  static const platform::sys::Clock& machine() { return platform::sys::systemClock(); }
};

}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = skipIdleTime;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
  static SkippingClock clock;
  return RunQelvarru(argc, argv, clock);
}
