/*
 * Exercises conversions, copying and clearing of variants through the public functions. A table
 * drives the scalar conversions, each run into an output that already holds a value, so that a
 * failure can be shown to leave it alone. The other tests cover locale independence, refused tags
 * and null references, and ownership, which they observe through reference counts, pointer
 * comparisons and array locks. Raw VARIANTs stand in where a test needs a bad tag or a reference
 * that no destructor should touch.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "platform/com/comtest.h"
#include "platform/com/safearray.h"

namespace {

using platform::com::ComObject;
using platform::com::Variant;
using platform::com::test::Recorder;

Variant text(std::u16string_view s) { return Variant(s); }
// Fills tag and payload by hand because Variant has no currency constructor. 12345 stands for
// 1.2345.
Variant currency(int64_t ten_thousandths) {
  Variant v;
  v.vt = VT_CY;
  v.cyVal.int64 = ten_thousandths;
  return v;
}
Variant null() {
  Variant v;
  v.vt = VT_NULL;
  return v;
}

// Text for failure messages: the tag number, a colon and the printed value, so an I4 of 2 reads
// "3:2". A value that cannot become text gives its tag number alone.
std::string describe(const VARIANT& v) {
  Variant s;
  if (VariantChangeType(&s, &v, 0, VT_BSTR) != S_OK) return std::to_string(v.vt);
  return std::to_string(v.vt) + ":" + platform::com::bstrToUtf8(s.bstrVal);
}

// Tags must match before values are compared. NULL, ERROR, objects and arrays never count as
// equal, so they cannot serve as an expected value in the table.
bool sameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY: return true;
    case VT_I2: return a.iVal == b.iVal;
    case VT_I4: return a.lVal == b.lVal;
    case VT_UI1: return a.bVal == b.bVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8: return a.dblVal == b.dblVal;
    // Date fractions come from a division by 86400, so a tolerance is used; 1e-9 of a day is under
    // a tenth of a millisecond.
    case VT_DATE: return std::fabs(a.date - b.date) < 1e-9;
    case VT_CY: return a.cyVal.int64 == b.cyVal.int64;
    case VT_BOOL: return a.boolVal == b.boolVal;
    case VT_BSTR: return platform::com::bstrView(a.bstrVal) == platform::com::bstrView(b.bstrVal);
    default: return false;
  }
}

// One row of the conversion table. When `status` is a failure, `expected` is not looked at.
struct Case {
  const char* name;
  Variant from;
  VARTYPE to;
  HRESULT status;
  Variant expected;  // EMPTY when the conversion fails
};

TEST(Variant, ConversionTable) {
  // Has to live as long as the table, because one row refers to it by address. Read through that
  // reference, 2.5 must convert to 2.
  double target = 2.5;
  const Case cases[] = {
      {"I4 to R8", Variant(int32_t{2}), VT_R8, S_OK, Variant(2.0)},
      {"text that is no number", text(u"abc"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"2.5 rounds to even", Variant(2.5), VT_I4, S_OK, Variant(int32_t{2})},
      {"3.5 rounds to even", Variant(3.5), VT_I4, S_OK, Variant(int32_t{4})},
      {"-2.5 rounds to even", Variant(-2.5), VT_I4, S_OK, Variant(int32_t{-2})},
      {"2.6 rounds to nearest", Variant(2.6), VT_I4, S_OK, Variant(int32_t{3})},
      {"too big for I4", Variant(3e10), VT_I4, DISP_E_OVERFLOW, {}},
      {"too big for I2", Variant(int32_t{32768}), VT_I2, DISP_E_OVERFLOW, {}},
      {"negative to UI1", Variant(int32_t{-1}), VT_UI1, DISP_E_OVERFLOW, {}},
      {"blanks around a number", text(u" 1.5"), VT_R8, S_OK, Variant(1.5)},
      {"blank after a number", text(u"-1.5e2\t"), VT_R8, S_OK, Variant(-150.0)},
      {"number with a tail", text(u"1.5x"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"comma is no decimal point", text(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"empty text", text(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"text past the double range", text(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
      {"text to I4 rounds", text(u"7.5"), VT_I4, S_OK, Variant(int32_t{8})},
      {"I4 5 to BOOL", Variant(int32_t{5}), VT_BOOL, S_OK, Variant(true)},
      {"0 to BOOL", Variant(0.0), VT_BOOL, S_OK, Variant(false)},
      {"true in any case", text(u" TRUE "), VT_BOOL, S_OK, Variant(true)},
      {"false in any case", text(u"False"), VT_BOOL, S_OK, Variant(false)},
      {"number text to BOOL", text(u"-2"), VT_BOOL, S_OK, Variant(true)},
      {"other text to BOOL", text(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {"BOOL to I4", Variant(true), VT_I4, S_OK, Variant(int32_t{-1})},
      {"BYREF R8 through its target", Variant::byRef(&target), VT_I4, S_OK, Variant(int32_t{2})},
      {"R8 prints 15 digits", Variant(1.0 / 3), VT_BSTR, S_OK, text(u"0.333333333333333")},
      {"R8 prints short", Variant(0.1), VT_BSTR, S_OK, text(u"0.1")},
      {"R8 prints exponent", Variant(1e20), VT_BSTR, S_OK, text(u"1E+20")},
      {"R4 prints its own digits", Variant(0.1f), VT_BSTR, S_OK, text(u"0.1")},
      {"I4 prints", Variant(int32_t{-7}), VT_BSTR, S_OK, text(u"-7")},
      {"BOOL prints", Variant(true), VT_BSTR, S_OK, text(u"True")},
      {"CY prints", currency(12345), VT_BSTR, S_OK, text(u"1.2345")},
      {"R8 to CY", Variant(2.5), VT_CY, S_OK, currency(25000)},
      {"CY 2.5 to I4", currency(25000), VT_I4, S_OK, Variant(int32_t{2})},
      {"CY -3.5 to I4", currency(-35000), VT_I4, S_OK, Variant(int32_t{-4})},
      {"EMPTY to I4", Variant(), VT_I4, S_OK, Variant(int32_t{0})},
      {"EMPTY to BSTR", Variant(), VT_BSTR, S_OK, text(u"")},
      {"NULL to I4", null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"ERROR to I4", Variant::error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"DATE prints", Variant::fromDate(46373.4375), VT_BSTR, S_OK, text(u"2026-12-17 10:30:00")},
      {"DATE before the epoch", Variant::fromDate(-1.25), VT_BSTR, S_OK, text(u"1899-12-29 06:00:00")},
      {"text to DATE", text(u"2026-12-17 10:30"), VT_DATE, S_OK, Variant::fromDate(46373.4375)},
      {"impossible date", text(u"2026-02-30"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
      {"unknown target", Variant(1.0), 99, DISP_E_BADVARTYPE, {}},
      {"VARIANT is no target", Variant(1.0), VT_VARIANT, DISP_E_BADVARTYPE, {}},
  };
  for (const Case& c : cases) {
    // 12345 is the expected value of no row, so finding it afterwards shows that the output was
    // not written.
    Variant out = Variant(int32_t{12345});  // a failed conversion leaves this alone
    const HRESULT hr = VariantChangeType(&out, &c.from, 0, c.to);
    EXPECT_EQ(hr, c.status) << c.name;
    if (SUCCEEDED(c.status)) {
      // Compares tag and value, so a right number under the wrong type fails too.
      EXPECT_TRUE(sameValue(out, c.expected)) << c.name << " gave " << describe(out);
    } else {
      EXPECT_TRUE(sameValue(out, Variant(int32_t{12345}))) << c.name;
    }
  }
}

// Under a decimal-comma locale, printf and strtod would write and read "1,5". The value is turned
// into text and back in place, so both directions are covered.
TEST(Variant, ConversionsIgnoreTheUserLocale) {
  const char* commaLocales[] = {"ru_RU.UTF-8", "de_DE.UTF-8", "ru_RU.CP1251", "fr_FR.UTF-8"};
  const char* chosen = nullptr;
  for (const char* name : commaLocales) {
    // setlocale returns null for a locale that is not installed and changes nothing, so the loop
    // stops at the first one available and the skip below needs no restoring.
    if (std::setlocale(LC_ALL, name)) {
      chosen = name;
      break;
    }
  }
  if (!chosen) GTEST_SKIP() << "no locale with a decimal comma installed";
  Variant v(1.5);
  EXPECT_EQ(v.changeType(VT_BSTR), S_OK);
  EXPECT_EQ(platform::com::bstrView(v.bstrVal), u"1.5");
  EXPECT_EQ(v.changeType(VT_R8), S_OK);
  EXPECT_EQ(v.dblVal, 1.5);
  // The locale belongs to the whole process; without this, later tests would run under the chosen
  // one.
  std::setlocale(LC_ALL, "C");
}

TEST(Variant, BadTypesAndNullReferences) {
  // A raw VARIANT, since the tag 99 cannot be cleared and a Variant would try to in its
  // destructor.
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 99;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  Variant out;
  EXPECT_EQ(VariantCopy(&out, &bad), DISP_E_BADVARTYPE);
  // The tag alone is refused, before the null pointer behind it is considered.
  bad.vt = VT_BYREF | VT_EMPTY;
  EXPECT_EQ(VariantCopyInd(&out, &bad), DISP_E_BADVARTYPE);

  VARIANT nullRef;
  VariantInit(&nullRef);
  nullRef.vt = VT_BYREF | VT_R8;
  nullRef.pdblVal = nullptr;
  // Here the tag is valid and the pointer is the problem, hence a different status. Both functions
  // that follow a reference must report it.
  EXPECT_EQ(VariantChangeType(&out, &nullRef, 0, VT_I4), E_INVALIDARG);
  EXPECT_EQ(VariantCopyInd(&out, &nullRef), E_INVALIDARG);
  EXPECT_EQ(VariantCopy(&out, &nullRef), S_OK);  // a reference copies as the pointer
  EXPECT_EQ(out.vt, VT_BYREF | VT_R8);
}

TEST(Variant, CopiesOwnTheirTextsAndReferences) {
  auto object = ComObject<Recorder>::create();
  {
    Variant holder(static_cast<IDispatch*>(object.get()));
    // One count belongs to `object` and one to `holder`; the copy below adds a third.
    EXPECT_EQ(object->refCount(), 2u);
    Variant copy = holder;
    EXPECT_EQ(object->refCount(), 3u);
    Variant asUnknown;
    // The conversion goes through QueryInterface, so `asUnknown` owns a reference of its own to
    // the object's identity pointer.
    EXPECT_EQ(VariantChangeType(&asUnknown, &holder, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(asUnknown.vt, VT_UNKNOWN);
    EXPECT_EQ(asUnknown.punkVal, object->identity());
    // The refused conversion leaves `asUnknown` with its reference, which is released at the end
    // of the block.
    EXPECT_EQ(VariantChangeType(&asUnknown, &holder, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(copy.clear(), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
  }
  // `copy` was cleared by hand, and the destructors of `holder` and `asUnknown` gave back the
  // rest, leaving only the count of `object`.
  EXPECT_EQ(object->refCount(), 1u);

  BSTR shared = SysAllocString(u"shared");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &shared;
  Variant own;
  ASSERT_EQ(VariantCopyInd(&own, &ref), S_OK);
  EXPECT_EQ(own.vt, VT_BSTR);
  // A different pointer shows a new allocation. Freeing the original before reading the copy then
  // shows that the copy does not lean on it.
  EXPECT_NE(own.bstrVal, shared);
  SysFreeString(shared);
  EXPECT_EQ(platform::com::bstrView(own.bstrVal), u"shared");

  // Converting in place releases the text it replaces.
  EXPECT_EQ(VariantChangeType(&own, &own, 0, VT_I4), DISP_E_TYPEMISMATCH);
  // Source and destination are the same variant, so the text must be read in full before it is
  // cleared.
  Variant number = text(u"42");
  EXPECT_EQ(VariantChangeType(&number, &number, 0, VT_I4), S_OK);
  EXPECT_EQ(number.lVal, 42);
}

TEST(Variant, ArraysCopyDeepAndByReference) {
  Variant holder;
  holder.vt = VT_ARRAY | VT_VARIANT;
  holder.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  const LONG idx = 0;
  // `element` frees its own text when the test ends, so the array has to hold a separate copy.
  Variant element = text(u"x");
  ASSERT_EQ(SafeArrayPutElement(holder.parray, &idx, &element), S_OK);

  Variant copy = holder;
  // Different array pointers show that the array was duplicated; reading "x" from the copy shows
  // that the elements came along.
  ASSERT_NE(copy.parray, holder.parray);
  Variant read;
  ASSERT_EQ(SafeArrayGetElement(copy.parray, &idx, &read), S_OK);
  EXPECT_EQ(platform::com::bstrView(read.bstrVal), u"x");

  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
  // Points at the field inside `holder`, so `ref` owns nothing and is never cleared.
  ref.pparray = &holder.parray;
  Variant deref;
  ASSERT_EQ(VariantCopyInd(&deref, &ref), S_OK);
  EXPECT_EQ(deref.vt, VT_ARRAY | VT_VARIANT);
  EXPECT_NE(deref.parray, holder.parray);
  // An array has no scalar value, even when reached through a reference.
  EXPECT_EQ(VariantChangeType(&deref, &ref, 0, VT_I4), DISP_E_TYPEMISMATCH);

  // A locked array stays in its variant.
  SafeArrayLock(holder.parray);
  // Destroying the locked array fails before the variant is emptied, so the tag and the array both
  // stay in place.
  EXPECT_EQ(holder.clear(), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(holder.vt, VT_ARRAY | VT_VARIANT);
  // Needed before the end of the test, so that the destructor of `holder` can free the array.
  SafeArrayUnlock(holder.parray);
}

}  // namespace
