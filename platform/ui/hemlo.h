#pragma once
// Hemlo: the small helper library the engine leans on for its extra cursors, the platform's version
// record and short hints beside a window.

#include <QCursor>
#include <QPoint>

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace Hemlo {

// The platform's version record, in the layout the engine reads.
struct OSVERSIONINFOA {
  std::uint32_t dwOSVersionInfoSize;
  std::uint32_t dwMajorVersion;
  std::uint32_t dwMinorVersion;
  std::uint32_t dwBuildNumber;
  std::uint32_t dwPlatformId;
  char szCSDVersion[128];
};

// The NT family's platform id: hosts open their executable as a data file on it.
inline constexpr std::uint32_t kPlatformNt = 2;

// The engine's own cursors by number: 40 zoom in, 41 zoom out, 42 zoom rectangle, 50 finger. Any
// other number has none.
std::optional<QCursor> GetCursor(unsigned id);
// A fixed record (platform id 2), valid for the whole run.
const OSVERSIONINFOA& GetVersionInfo();
// Shows `text` (Windows-1251) as a short hint at the screen point beside the window.
void ShowHint(QWidget* window, const std::string& text, QPoint screenPoint);

}  // namespace Hemlo
