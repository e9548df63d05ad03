#!/bin/sh
# Rewrites the screenshot goldens of the HTML view's windows from the current build.
# Usage: main/html/testdata/update_screens.sh [preset]   (default: release)
set -e
root=$(cd "$(dirname "$0")/../../.." && pwd)
preset=${1:-release}
cmake --build --preset "$preset" --target html_screens_test
QT_QPA_PLATFORM=offscreen QELVAR_UPDATE_SCREENS=1 "$root/build/$preset/bin/html_screens_test"
echo "goldens written to $root/main/html/testdata/screens; look at them before committing"
