/*
 * Turns requested and available sizes into the two limits the window works with.
 */
#include "main/shell/window_size.h"

#include "main/shell/log.h"

#include <algorithm>
#include <string>

namespace torvel_main {

QSize ProgramSetSize(int width, int height) {
  // Raising to 1 comes before cutting: 0x9000 becomes 1x9000, then 1x8192 and is logged, while
  // 0x500 becomes 1x500 silently.
  const QSize wanted(std::max(width, 1), std::max(height, 1));
  const QSize cut(std::min(wanted.width(), kMaxProgramSetSide), std::min(wanted.height(), kMaxProgramSetSide));
  if (cut != wanted)
    LogEvent("Form    Size    Cut    " + std::to_string(wanted.width()) + "x" + std::to_string(wanted.height()) +
                 "    " + std::to_string(cut.width()) + "x" + std::to_string(cut.height()),
             false);
  return cut;
}

QSize MinimumTrackSize(std::optional<QSize> programSet, QSize available) {
  QSize limit = kMinimumWindowSize;
  if (programSet) limit = limit.boundedTo(*programSet);
  // Bounding by an empty or invalid screen size would collapse the limit.
  if (available.isValid() && !available.isEmpty()) limit = limit.boundedTo(available);
  return limit;
}

}  // namespace torvel_main
