#include "platform/sys/exit.h"

#include <cstdio>
#include <cstdlib>

namespace platform::sys {

void SystemExit::endNow(int code) {
  // Static destructors are skipped on purpose: toolkit objects may still be alive.
  std::fflush(nullptr);
  std::_Exit(code);
}

void SystemExit::quit(int code) { endNow(code); }

}  // namespace platform::sys
