// The keyboard layout switch: the symbols line read, and the real switch on an X server.

#include "platform/ui/keyboard_layout.h"

#include <gtest/gtest.h>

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

}  // namespace
