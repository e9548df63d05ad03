/*
 * Checks GUID text, byte and random forms against each other and against fixed samples. Malformed
 * input must both fail and reset the output, and a new GUID must survive a trip through the
 * platform's text functions.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::com::guidFromBytes;
using platform::com::guidToBytes;
using platform::com::guidToString;
using platform::com::parseGuid;

TEST(Guid, LowerCaseTextIsReadAndWrittenInUpperCase) {
  GUID g;
  ASSERT_EQ(parseGuid("{85e1d6c8-6ff8-4da9-aa77-b6e1437f20ba}", g), S_OK);
  EXPECT_EQ(guidToString(g), "{85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA}");
  EXPECT_EQ(g, platform::com::guid("85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA"));
}

TEST(Guid, BytesAreLittleEndianFieldsThenData4) {
  GUID g;
  ASSERT_EQ(parseGuid("{944DB332-D512-456C-97DF-96246AAE5696}", g), S_OK);
  // Data1 944DB332 appears lowest byte first as 32 B3 4D 94, while 97 DF and the rest of Data4
  // keep their written order.
  const std::array<uint8_t, 16> expected = {0x32, 0xB3, 0x4D, 0x94, 0x12, 0xD5, 0x6C, 0x45,
                                            0x97, 0xDF, 0x96, 0x24, 0x6A, 0xAE, 0x56, 0x96};
  EXPECT_EQ(guidToBytes(g), expected);
  EXPECT_EQ(guidFromBytes(expected.data()), g);
}

TEST(Guid, MalformedTextIsClassStringError) {
  const char* bad[] = {
      "",
      "85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA",      // no braces
      "{85E1D6C8-6FF8-4DA9-AA77-B6E1437F20B}",     // short
      "{85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA0}",   // long
      "{85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BG}",    // not hex
      "{85E1D6C86-FF8-4DA9-AA77-B6E1437F20BA}",    // dash misplaced
      "(85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA)",
      " {85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA}",
  };
  for (const char* text : bad) {
    // Starts from a non-null value, so the GUID_NULL check proves that parseGuid reset it.
    GUID g = platform::com::newGuid();
    EXPECT_EQ(parseGuid(text, g), CO_E_CLASSSTRING) << text;
    EXPECT_EQ(g, GUID_NULL) << text;
  }
  GUID g;
  // The last digit is a Cyrillic letter, above 0x7F, so the UTF-16 overload refuses it before
  // narrowing.
  EXPECT_EQ(parseGuid(u"{85E1D6C8-6FF8-4DA9-AA77-B6E1437F20Б}", g), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(nullptr, &g), CO_E_CLASSSTRING);
}

TEST(Guid, PlatformSpellingsRoundTrip) {
  const GUID g = platform::com::newGuid();
  OLECHAR text[39];
  EXPECT_EQ(StringFromGUID2(g, text, 38), 0);  // no room for the NUL
  ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
  GUID back;
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, g);
}

TEST(Guid, NewGuidsAreRandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const GUID g = platform::com::newGuid();
    // The version sits in the top four bits of Data3, the variant in the top two of Data4[0].
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    seen.insert(guidToString(g));
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
