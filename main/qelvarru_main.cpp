/*
 * Passes the command line and the system clock on and returns the run's exit code.
 */
#include "main/qelvarru.h"

int main(int argc, char** argv) { return RunQelvarru(argc, argv, platform::sys::systemClock()); }
