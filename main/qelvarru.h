#pragma once
// The directory program's run: start-up on the given clock, then the event loop until the program
// ends. The program's main gives it the machine's clock.

#include "platform/sys/clock.h"

int RunQelvarru(int argc, char** argv, const platform::sys::Clock& clock);
