#!/usr/bin/env bash
# Builds what is missing and runs the whole test suite: the libFuzzer targets briefly (clang),
# the suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the release suite.
# QELVAR_QUICK=1 runs the release suite only (for day-to-day work).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

if [ "${QELVAR_QUICK:-0}" != 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  ctest --preset fuzz -j "$jobs"

  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan -j "$jobs" -LE bench
fi

cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release -j "$jobs"
