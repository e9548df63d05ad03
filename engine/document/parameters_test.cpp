/*
 * Pins the map's record byte for byte, its key matching and its refusal of broken records. An
 * Archive made without bytes is written to, and one made from bytes is read. A round trip
 * therefore needs two archives and two maps: the first map fills the first archive, whose bytes go
 * to the second for the other map to read.
 */
#include "engine/document/parameters.h"

#include "platform/com/safearray.h"
#include "platform/sys/archive.h"

#include <gtest/gtest.h>

using platform::com::Variant;
using platform::sys::Archive;
using Bytes = std::vector<std::uint8_t>;

namespace {
Bytes written(CVTXParameters& p) {
  Archive a;
  p.Serialize(a);
  EXPECT_FALSE(a.failed());
  return a.bytes();
}

// The inner block ends the life of the data access before the array goes into the variant, which
// receives the array pointer itself, not a copy.
Variant byteArray(std::initializer_list<std::uint8_t> bytes, LONG lower = 0) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, lower, static_cast<ULONG>(bytes.size()));
  {
    platform::com::SafeArrayData d(psa);
    std::copy(bytes.begin(), bytes.end(), d.as<std::uint8_t>());
  }
  Variant v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = psa;
  return v;
}
}  // namespace

TEST(ParameterMaps, RecordBytes) {
  CVTXParameters empty;
  EXPECT_EQ(written(empty), (Bytes{0, 0, 0, 0}));

  struct Case { const char* what; Variant value; Bytes bytes; };
  // CY counts ten-thousandths, so 10000 is 1.0000. In the record it is eight bytes, low byte
  // first: 10000 = 0x2710 gives 10 27 and six zeros.
  CY one{10000};
  Variant cy;
  cy.vt = VT_CY;
  cy.cyVal = one;
  const Case cases[] = {
      {"int32", Variant(std::int32_t{1}), {0x03, 0x00, 0x01, 0x00, 0x00, 0x00}},
      {"currency", cy, {0x06, 0x00, 0x10, 0x27, 0, 0, 0, 0, 0, 0}},
      {"true", Variant(true), {0x0B, 0x00, 0xFF, 0xFF}},
      {"byte", Variant(std::uint8_t{7}), {0x11, 0x00, 0x07}},
      {"bytes", byteArray({9, 8}, 1), {0x11, 0x20, 1, 0, 0, 0, 2, 0, 0, 0, 9, 8}},
  };
  for (const auto& c : cases) {
    CVTXParameters p;
    p.SetAt(Variant(u"a"), c.value);
    // The part shared by every case: one pair, type word 8 for a text, a length of 2, then "a" as
    // one UTF-16 unit. The length counts bytes, not characters.
    Bytes expected = {0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x61, 0x00};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    const Bytes b = written(p);
    EXPECT_EQ(b, expected) << c.what;
    // And back.
    Archive in(b);
    CVTXParameters back;
    back.Serialize(in);
    ASSERT_FALSE(in.failed()) << c.what << ": " << in.error().text;
    Variant v;
    ASSERT_TRUE(back.Lookup(Variant(u"a"), v)) << c.what;
    EXPECT_EQ(v.vt, c.value.vt) << c.what;
    if (v.vt == (VT_ARRAY | VT_UI1)) {
      LONG lb = -1;
      SafeArrayGetLBound(v.parray, 1, &lb);
      EXPECT_EQ(lb, 1);
      EXPECT_EQ(platform::com::safeArrayCount(v.parray, 1), 2);
      platform::com::SafeArrayData d(v.parray);
      // The data pointer counts from 0 whatever the lower bound is, so index 1 is the second byte,
      // 8.
      EXPECT_EQ(d.as<std::uint8_t>()[1], 8);
    } else {
      EXPECT_TRUE(CVTXParameters::KeysEqual(v, c.value)) << c.what;
    }
  }
}

TEST(ParameterMaps, KeysUnwritablePairsAndMerging) {
  CVTXParameters p;
  p.SetAt(Variant(u"5"), Variant(1.0));
  p.SetAt(Variant(std::int32_t{5}), Variant(2.0));
  p.SetAt(Variant(std::int16_t{5}), Variant(3.0));
  p.SetAt(Variant(std::int32_t{5}), Variant(4.0));  // replaces
  EXPECT_EQ(p.GetCount(), 3u);
  Variant v;
  ASSERT_TRUE(p.Lookup(Variant(std::int32_t{5}), v));
  EXPECT_EQ(v.dblVal, 4.0);
  EXPECT_FALSE(p.Lookup(Variant(u"A"), v));  // texts compare with case

  // Left out: an empty value, a two-dimensional array, a key that is an object.
  p.SetAt(Variant(u"empty"), Variant());
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  Variant grid;
  grid.vt = VT_ARRAY | VT_UI1;
  grid.parray = SafeArrayCreate(VT_UI1, 2, bounds);
  p.SetAt(Variant(u"grid"), grid);
  p.SetAt(Variant(u""), Variant(std::int32_t{9}));  // an empty text key is written and kept
  Archive out;
  p.Serialize(out);
  // The map holds six pairs here, but the record's count covers only those written: 6 less "empty"
  // and "grid" is 4.
  EXPECT_EQ(out.bytes()[0], 4);

  CVTXParameters back;
  back.SetAt(Variant(u"other"), Variant(std::int32_t{1}));
  back.SetAt(Variant(u"5"), Variant(0.0));
  Archive in(out.bytes());
  back.Serialize(in);
  ASSERT_FALSE(in.failed());
  EXPECT_EQ(back.GetCount(), 5u);  // "other" stays, "5" replaced, three read
  ASSERT_TRUE(back.Lookup(Variant(u"5"), v));
  EXPECT_EQ(v.dblVal, 1.0);
  ASSERT_TRUE(back.Lookup(Variant(u""), v));
  EXPECT_EQ(v.lVal, 9);
  EXPECT_TRUE(back.Lookup(Variant(std::int16_t{5}), v));
}

TEST(ParameterMaps, BadRecordsFailCleanly) {
  struct Case { const char* what; Bytes data; const char* text; };
  // Each record breaks at one point. The text length 0x40000000 stands before only two bytes of
  // text, and the pair count 0x0FFFFFFF before six bytes of data, so the expected error is about
  // the count, not the end of the data.
  const Case cases[] = {
      {"unknown scalar", {1, 0, 0, 0, 0x09, 0x00, 0, 0, 0, 0, 0x03, 0x00, 1, 0, 0, 0}, "Can't read scalar VARIANT from archive!"},
      {"odd text length", {1, 0, 0, 0, 0x08, 0x00, 3, 0, 0, 0, 0x61, 0x00, 0x62, 0x03, 0x00, 1, 0, 0, 0}, "odd UTF-16 length"},
      {"text longer than the data", {1, 0, 0, 0, 0x08, 0x00, 0, 0, 0, 0x40, 0x61, 0x00}, "count larger than the data"},
      {"count larger than the data", {0xFF, 0xFF, 0xFF, 0x0F, 0x03, 0x00, 1, 0, 0, 0}, "count larger than the data"},
      {"byte array too long", {1, 0, 0, 0, 0x11, 0x00, 1, 0x11, 0x20, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1}, "count larger than the data"},
  };
  for (const auto& c : cases) {
    Archive in(c.data);
    CVTXParameters p;
    p.Serialize(in);
    EXPECT_TRUE(in.failed()) << c.what;
    EXPECT_EQ(in.error().text, c.text) << c.what;
    // The fault lies in the first pair or before it, so nothing may have reached the map.
    EXPECT_EQ(p.GetCount(), 0u) << c.what;
  }
  // Here the sizes are plausible but the value's 32-bit number has only two of its four bytes,
  // which is reported as the end of the data.
  Archive cut(Bytes{1, 0, 0, 0, 0x03, 0x00, 1, 0, 0, 0, 0x03, 0x00, 1, 0});
  CVTXParameters p;
  p.Serialize(cut);
  EXPECT_EQ(cut.error().kind, platform::sys::ArchiveErrorKind::EndOfFile);
}
