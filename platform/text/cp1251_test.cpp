/*
 * Pins down the Windows-1251 conversions, case mapping and comparisons against fixed expectations.
 * Tables and ranges of the code page are given as raw bytes, while Cyrillic samples are UTF-8
 * literals passed through fromUtf8, so the comparison cases rely on the conversion that the
 * earlier cases check. The tests share no state and can run in any order.
 */
#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"

#include <gtest/gtest.h>

namespace t = platform::text;

TEST(Cp1251, EveryByteRoundTripsThroughUtf8Utf16AndQString) {
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. Byte 0 is included, so the conversions must go by length and not stop at a terminator.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Starts false so that the first EXPECT_TRUE proves fromUtf8 wrote to it.
  bool lossless = false;
  EXPECT_EQ(t::fromUtf8(t::toUtf8(all), &lossless), all);
  EXPECT_TRUE(lossless);
  EXPECT_EQ(t::fromUtf16(t::toUtf16(all), &lossless), all);
  EXPECT_TRUE(lossless);
  EXPECT_EQ(t::fromQString(t::toQString(all)), all);
}

TEST(Cp1251, KnownCharacters) {
  struct Case { unsigned char byte; char16_t unicode; };
  const Case cases[] = {
      {0x41, u'A'},     {0xC0, u'А'},     {0xFF, u'я'},     {0xA8, u'Ё'}, {0xB8, u'ё'},
      {0xB9, u'№'},     {0x88, u'€'},     {0x97, u'—'},     {0xAB, u'«'}, {0xBB, u'»'},
      {0xA0, 0x00A0},   {0x98, 0x0098},   {0xB2, u'І'},     {0xA5, u'Ґ'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t::toUnicode(c.byte), c.unicode) << int(c.byte);
    unsigned char back = 0;
    // A failed conversion ends the test, because comparing a byte that was not found would say
    // nothing more.
    ASSERT_TRUE(t::fromUnicode(c.unicode, back));
    EXPECT_EQ(back, c.byte);
  }
}

TEST(Cp1251, UnmappableCharactersBecomeQuestionMarks) {
  bool lossless = true;
  // The literal is split before "b" because a hex escape takes in every hex digit that follows it.
  // The three bytes form one code point, so they give one '?'.
  EXPECT_EQ(t::fromUtf8("a\xE4\xB8\xAD" "b", &lossless), "a?b");  // a CJK character
  EXPECT_FALSE(lossless);
  EXPECT_EQ(t::fromUtf8("\xF0\x9F\x98\x80"), "?");                 // outside the BMP
  EXPECT_EQ(t::fromUtf8("x\xC3"), "x?");                           // cut sequence
  EXPECT_EQ(t::fromUtf8("\xFFz"), "?z");                           // not UTF-8 at all
  // Decoded loosely, C0 9B would yield 0x1B. The sequence is refused instead, and each of its two
  // bytes counts as one unmappable character.
  EXPECT_EQ(t::fromUtf8("\xC0\x9B", &lossless), "??");              // overlong ESC
  EXPECT_FALSE(lossless);
  EXPECT_EQ(t::fromUtf8("\xED\xA0\x80"), "???");                   // a lone surrogate
  // The literal is a surrogate pair, two UTF-16 units, yet it must give a single '?'.
  EXPECT_EQ(t::fromUtf16(u"\U0001F600"), "?");
  EXPECT_EQ(t::toUtf8(t::fromUtf8("Тальвинск")), "Тальвинск");
}

TEST(Cp1251, CaseOfEveryCyrillicLetter) {
  for (int i = 0; i < 32; ++i) {
    const auto up = static_cast<unsigned char>(0xC0 + i), low = static_cast<unsigned char>(0xE0 + i);
    EXPECT_EQ(t::toUpper(low), up);
    EXPECT_EQ(t::toLower(up), low);
    EXPECT_EQ(t::toUpper(up), up);
    EXPECT_EQ(t::toLower(low), low);
  }
  EXPECT_EQ(t::toUpper(0xB8), 0xA8);  // ё
  EXPECT_EQ(t::toLower(0xA8), 0xB8);  // Ё
  // These pairs share no fixed distance: 0xB3 to 0xB2 is 1, 0xB4 to 0xA5 is 15, and 0xBC to 0xA3
  // is 25.
  EXPECT_EQ(t::toUpper(0xB3), 0xB2);  // і
  EXPECT_EQ(t::toUpper(0xB4), 0xA5);  // ґ
  EXPECT_EQ(t::toUpper(0xBC), 0xA3);  // ј
  EXPECT_EQ(t::toUpper('q'), 'Q');
  EXPECT_EQ(t::toUpper(0xB5), 0xB5);  // µ has no upper case in the code page
  EXPECT_EQ(t::toUpper(0x97), 0x97);
}

TEST(Cp1251, ComparisonWithoutRegardToCase) {
  const std::string a = t::fromUtf8("Ёлка Abc"), b = t::fromUtf8("ёЛКА aBC");
  EXPECT_TRUE(t::equalsNoCase(a, b));
  EXPECT_FALSE(t::equalsNoCase(a, b + " "));
  EXPECT_EQ(t::upper(t::fromUtf8("ёж, Ёж")), t::fromUtf8("ЁЖ, ЁЖ"));
  EXPECT_EQ(t::lower(t::fromUtf8("ПРИВЕТ World")), t::fromUtf8("привет world"));

  EXPECT_EQ(t::compareNoCase("a", "A"), 0);
  EXPECT_LT(t::compareNoCase("a", "B"), 0);
  EXPECT_LT(t::compareNoCase("ab", "abc"), 0);
  // Alphabet order: е < ё < ж, and Cyrillic after Latin.
  EXPECT_LT(t::compareNoCase(t::fromUtf8("е"), t::fromUtf8("Ё")), 0);
  EXPECT_LT(t::compareNoCase(t::fromUtf8("ё"), t::fromUtf8("Ж")), 0);
  // Treating ё as equal to е would pass the decision to ж against л and turn the sign round.
  EXPECT_GT(t::compareNoCase(t::fromUtf8("ёж"), t::fromUtf8("Ель")), 0);
  EXPECT_LT(t::compareNoCase("z", t::fromUtf8("а")), 0);
  // Long texts: a case difference early on does not decide, a later letter does.
  const std::string longA = t::fromUtf8("Thu, 01 Jan 2009|||Новость номер 12|||x");
  const std::string longB = t::fromUtf8("THU, 01 JAN 2009|||НОВОСТЬ НОМЕР 13|||x");
  EXPECT_LT(t::compareNoCase(longA, longB), 0);
  EXPECT_GT(t::compareNoCase(longB, longA), 0);
  EXPECT_EQ(t::compareNoCase(longA, t::upper(longA)), 0);
  EXPECT_LT(t::compareNoCase(longA, longA + "y"), 0);
}
