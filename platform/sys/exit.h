#pragma once
// Ending the program, behind an interface so that tests can watch it happen.

#include <optional>

namespace platform::sys {

class Exit {
 public:
  virtual ~Exit() = default;
  // Ends the process at once with the code (no unload handlers; standard output is flushed).
  virtual void endNow(int code) = 0;
  // Asks the event loop to finish with the code; the program ends in order once it returns.
  virtual void quit(int code) = 0;
};

// endNow ends the process; quit does the same unless a toolkit exit (platform/sys/qt_exit.h)
// is used in its place.
class SystemExit : public Exit {
 public:
  [[noreturn]] void endNow(int code) override;
  void quit(int code) override;
};

// Remembers the first request of each kind and ends nothing.
class RecordingExit final : public Exit {
 public:
  void endNow(int code) override {
    if (!endedWith) endedWith = code;
  }
  void quit(int code) override {
    if (!quitWith) quitWith = code;
  }
  std::optional<int> endedWith, quitWith;
};

}  // namespace platform::sys
