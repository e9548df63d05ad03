#pragma once
// The main window's size rule, shared by the start switches and the hidden size commands of the
// search box. A size the program sets is applied exactly; the visitor cannot drag the window below
// 1024 × 704, a limit lowered per dimension to a smaller size the program set and to the screen's
// available size, so a set size never fights the limit.

#include <QSize>

#include <optional>

namespace torvel_main {

inline constexpr QSize kMinimumWindowSize{1024, 704};
// Window images grow with the window: a size asked beyond this would cost gigabytes of pictures.
inline constexpr int kMaxProgramSetSide = 8192;

// The size the program will set for a wanted size: each side cut to kMaxProgramSetSide (the cut is
// logged once) and at least 1.
QSize ProgramSetSize(int width, int height);

// The smallest size a drag may reach.
QSize MinimumTrackSize(std::optional<QSize> programSet, QSize available);

}  // namespace torvel_main
