#pragma once
// Which toolkit platform a program without a window of its own needs: tools that only draw into
// pictures or report a result must work on a machine with no display at all.

#include <string>
#include <string_view>

namespace platform::sys {

// The platform list to give the toolkit when the user chose none: with no X or Wayland display
// "offscreen"; with one, that display first and "offscreen" as the fallback should it not answer.
// Empty when QT_QPA_PLATFORM is already set (the user's choice stands).
std::string headlessFallbackPlatform();

// Sets QT_QPA_PLATFORM to headlessFallbackPlatform() when it is unset. Call before the
// application object is made.
void fallBackToOffscreenWithoutDisplay();

// Whether windows on this toolkit platform reach a person ("offscreen" and "minimal" do not).
bool platformShowsWindows(std::string_view platformName);

}  // namespace platform::sys
