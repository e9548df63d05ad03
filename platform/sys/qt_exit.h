#pragma once
// The program's exit once the toolkit runs: quit leaves the event loop with the code.

#include "platform/sys/exit.h"

namespace platform::sys {

class QtExit final : public SystemExit {
 public:
  void quit(int code) override;  // ends at once when no application object exists
};

}  // namespace platform::sys
