/*
 * Checks the string's memory layout, its null and empty cases, and the conversions, including
 * malformed input. Raw strings are freed by hand, while Bstr frees its own.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/text/cp1251.h"

namespace {

using namespace platform::com;

TEST(Bstr, LengthsOfEmptyAndNull) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], u'\0');
  SysFreeString(empty);
  SysFreeString(nullptr);
}

TEST(Bstr, LayoutIsByteLengthThenTextThenNul) {
  const OLECHAR text[] = {u'a', u'\0', u'b'};  // embedded NUL kept
  BSTR s = SysAllocStringLen(text, 3);
  uint32_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<const char*>(s) - 4, 4);
  EXPECT_EQ(bytes, 6u);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(s[2], u'b');
  EXPECT_EQ(s[3], u'\0');
  // The call frees the first string and puts the new one in s, so a single free remains.
  EXPECT_TRUE(SysReAllocString(&s, u"longer text"));
  EXPECT_EQ(bstrView(s), u"longer text");
  SysFreeString(s);
}

TEST(Bstr, CityNameSurvivesEveryRoundTrip) {
  const std::string utf8 = "Тальвинск";
  const std::string cp1251 = platform::text::fromUtf8(utf8);
  ASSERT_EQ(cp1251.size(), 9u);
  const Bstr fromUtf8 = Bstr::fromUtf8(utf8);
  EXPECT_EQ(fromUtf8.view(), u"Тальвинск");
  EXPECT_EQ(fromUtf8.utf8(), utf8);
  EXPECT_EQ(fromUtf8.cp1251(), cp1251);
  EXPECT_EQ(Bstr::fromCp1251(cp1251).view(), u"Тальвинск");
}

TEST(Bstr, CharactersTheCodePageLacksBecomeQuestionMarks) {
  // The last character is a surrogate pair in UTF-16, yet it gives one question mark, not two.
  EXPECT_EQ(Bstr(u"a\u4E2Dб\U0001F600").cp1251(), "a?" + platform::text::fromUtf8("б") + "?");
}

TEST(Bstr, MalformedUnicodeBecomesReplacementCharacter) {
  // The literal is split because 'b' would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(utf8ToUtf16("a\xC0\xAF" "b"), u"a\uFFFDb");  // overlong '/'
  EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");      // encoded surrogate
  // The three bytes present are consumed before the end is noticed, so they give one replacement
  // together.
  EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98"), u"\uFFFD");      // cut short
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

}  // namespace
