// The keyboard layout switch: the symbols line read, and the real switch on an X server.

#include "platform/ui/keyboard_layout.h"

#include "platform/ui/testing/xsession.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib's macros (None, Bool, Success) would clash with the test framework's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

using platform::ui::groupOfLayout;

TEST(KeyboardLayout, GroupOfTheLayoutInTheSymbolsLine) {
  const struct {
    const char* symbols;
    const char* layout;
    int group;
  } cases[] = {
      {"pc+us+ru:2+inet(evdev)", "ru", 1},
      {"pc+us+ru:2+inet(evdev)", "us", 0},
      {"pc+ru+us:2+inet(evdev)+group(alt_shift_toggle)", "ru", 0},
      {"pc+us+ru(phonetic):2+inet(evdev)", "ru", 1},
      {"pc+us+de:2+ru:3+inet(evdev)", "ru", 2},
      {"pc+us+inet(evdev)", "ru", -1},
      {"pc+us+rue:2", "ru", -1},
      {"pc+ua:2", "ru", -1},
      {"", "ru", -1},
      {"pc+us+ru:", "ru", -1},  // a broken group number names no group
  };
  for (const auto& c : cases) EXPECT_EQ(groupOfLayout(c.symbols, c.layout), c.group) << c.symbols << " " << c.layout;
}

TEST(KeyboardLayout, NoDisplayIsANoOpThatSaysWhy) {
  const auto outcome = platform::ui::selectKeyboardLayout("ru", ":9999");
  EXPECT_EQ(outcome.result, platform::ui::LayoutSwitch::NoX);
  EXPECT_NE(outcome.detail.find(":9999"), std::string::npos) << outcome.detail;
}

// The real switch, on an X server whose keyboard has the layouts "us,ru".
TEST(KeyboardLayout, LocksTheGroupOfTheRussianLayoutOnARealXServer) {
  std::string why;
  const auto x = platform::ui::testing::XSession::start({.width = 640, .height = 480}, &why);
  if (!x) GTEST_SKIP() << why;
  const std::string display = x->display();
  const auto setLayouts = [&display](const char* layouts) {
    return std::system(("setxkbmap -display " + display + " -layout " + layouts + " >/dev/null 2>&1").c_str()) == 0;
  };
  if (!setLayouts("us,ru")) GTEST_SKIP() << "setxkbmap cannot set the layouts (x11-xkb-utils missing?)";
  const auto lockedGroup = [&display] {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return -1;
    XkbStateRec state{};
    const int group = XkbGetState(d, XkbUseCoreKbd, &state) == Success ? state.locked_group : -1;
    XCloseDisplay(d);
    return group;
  };
  ASSERT_EQ(lockedGroup(), 0) << "the first layout is active at start";

  using platform::ui::LayoutSwitch;
  LayoutSwitch outcome = platform::ui::selectKeyboardLayout("ru", display.c_str());
  EXPECT_EQ(outcome.result, LayoutSwitch::Switched) << outcome.detail;
  EXPECT_EQ(outcome.group, 1);
  EXPECT_EQ(lockedGroup(), 1);
  outcome = platform::ui::selectKeyboardLayout("ru", display.c_str());  // again: it stays
  EXPECT_EQ(outcome.result, LayoutSwitch::Switched);
  EXPECT_EQ(lockedGroup(), 1);

  // A keyboard without a Russian group: nothing changes, and the outcome says which layouts it has.
  ASSERT_TRUE(setLayouts("us,de"));
  const int before = lockedGroup();
  outcome = platform::ui::selectKeyboardLayout("ru", display.c_str());
  EXPECT_EQ(outcome.result, LayoutSwitch::NoLayout);
  EXPECT_NE(outcome.detail.find("us"), std::string::npos) << outcome.detail;
  EXPECT_EQ(lockedGroup(), before);
}

}  // namespace
