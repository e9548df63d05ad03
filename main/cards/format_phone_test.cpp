/*
 * Checks FormatPhone against whole output strings. One table holds numbers that are shown and must
 * leave the bad list empty, a second holds numbers that give an empty text and one list entry, and
 * a last test calls the formatter several times on one list. The Russian literals pass through u8,
 * as the formatter works on system text.
 */
#include "main/cards/format_phone.h"

#include <gtest/gtest.h>

#include "platform/text/cp1251.h"

namespace {

std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }

// The two codes differ from the defaults in PhoneConfig, so a result built from the defaults
// fails.
const PhoneConfig kTestConfig{"3452", u8("Связь"), "271"};
const std::string kGrey = "<font color=#777777>";

struct Shown {
  const char* number;  // UTF-8
  std::string expected;
};

TEST(FormatPhone, ShowsEachLengthInTheHouseStyle) {
  const Shown cases[] = {
      {"+7 912 345-67-89", kGrey + "+7 912</font> 345-67-89"},
      {"8-800-123-45-67", kGrey + "8 800</font> 123-45-67"},
      {"8 (912) 3456789", kGrey + "8 912</font> 345-67-89"},
      // Ten digits: a first character other than 3, 4 or 7 always means a three-digit code.
      {"912 345 67 89", kGrey + "+7 912</font> 345-67-89"},
      {"(343) 123-45-67", kGrey + "+7 343</font> 123-45-67"},
      // Otherwise the first separator tells the code's length.
      {"343-123-45-67", kGrey + "+7 343</font> 123-45-67"},
      {"3439-12-34-56", kGrey + "+7 3439</font> 12-34-56"},
      {"3439 123456", kGrey + "+7 3439</font> 12-34-56"},
      {"34567-1-23-45", kGrey + "+7 34567</font> 1-23-45"},
      {"12-34-56", kGrey + "+7 3452</font> 12-34-56"},
      {"12345", kGrey + u8("Связь") + " 271</font> 1-23-45"},
      {"271-12345", kGrey + u8("Связь") + " 271</font> 1-23-45"},
      {"01", "<b> 01</b>"},
      {"112 (экстренная)", u8("<b> 112 (экстренная)</b>")},
      {"+7", "<b> +7</b>"},
      // Shown as stored, so the stored text must not turn into markup.
      {"01 <i>", "<b> 01 &lt;i&gt;</b>"},
  };
  for (const auto& c : cases) {
    // A new list for each number, so that one rejected case cannot spoil the check of the next.
    std::vector<std::string> bad;
    EXPECT_EQ(torvel_main::FormatPhone(u8(c.number), "x", kTestConfig, bad), c.expected) << c.number;
    EXPECT_TRUE(bad.empty()) << c.number;
  }
}

TEST(FormatPhone, RejectedNumbersGoToTheListAsStored) {
  struct Rejected {
    const char* number;
    const char* entry;
  };
  // The unmarked entries have 0, 7, 9 or 12 digits, for which there is no style; "+7 912
  // 345-67-89-0" has 12. Entries keep the stored text, so "<1234567>" is not escaped.
  const Rejected cases[] = {
      {"", " * Кафе"},
      {"нет", "нет * Кафе"},
      {"+", "+ * Кафе"},
      {"1234567", "1234567 * Кафе"},
      {"123-456-789", "123-456-789 * Кафе"},
      {"+7 912 345-67-89-0", "+7 912 345-67-89-0 * Кафе"},
      // Ten digits starting with 3, 4 or 7 whose first dash is at no code length: marked.
      {"34-31-23-45-67", "!34-31-23-45-67 * Кафе"},
      {"3431234567", "!3431234567 * Кафе"},
      {"<1234567>", "<1234567> * Кафе"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> bad;
    EXPECT_EQ(torvel_main::FormatPhone(u8(c.number), u8("Кафе"), kTestConfig, bad), "") << c.number;
    EXPECT_EQ(bad, std::vector<std::string>{u8(c.entry)}) << c.number;
  }
}

TEST(FormatPhone, ListKeepsGrowingAcrossCalls) {
  std::vector<std::string> bad{"earlier * A"};
  torvel_main::FormatPhone("1234567", "B", kTestConfig, bad);
  // A number that can be shown, between two that cannot, adds nothing; the repeated "1234567" is
  // listed twice.
  torvel_main::FormatPhone("12-34-56", "B", kTestConfig, bad);
  torvel_main::FormatPhone("1234567", "B", kTestConfig, bad);
  EXPECT_EQ(bad, (std::vector<std::string>{"earlier * A", "1234567 * B", "1234567 * B"}));
}

}  // namespace
