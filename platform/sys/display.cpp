/*
 * Builds the toolkit's platform list from environment variables, where a variable set to an empty
 * string counts as unset.
 */
#include "platform/sys/display.h"

#include <cstdlib>

namespace platform::sys {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

std::string headlessFallbackPlatform() {
  if (isSet("QT_QPA_PLATFORM")) return {};
  // Order is preference: with both displays present the list is "xcb;wayland;offscreen".
  std::string list;
  if (isSet("DISPLAY")) list += "xcb;";
  if (isSet("WAYLAND_DISPLAY")) list += "wayland;";
  return list + "offscreen";
}

void fallBackToOffscreenWithoutDisplay() {
  const std::string list = headlessFallbackPlatform();
  if (!list.empty()) ::setenv("QT_QPA_PLATFORM", list.c_str(), 1);
}

bool platformShowsWindows(std::string_view platformName) {
  return platformName != "offscreen" && platformName != "minimal";
}

}  // namespace platform::sys
