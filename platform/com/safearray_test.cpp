/*
 * Checks the array functions from the caller's side: element order in raw storage, bounds, index
 * errors, lock balance and ownership of texts. Arrays are filled through indices and then read
 * either through the locked data pointer or by copying elements out. Since a lock blocks
 * destruction, each test has to balance its locks before its final SafeArrayDestroy.
 */
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include "platform/com/variant.h"

namespace {

using platform::com::Variant;

// Fills a VARIANT array of points with x_i = 10 + i and y_i = 20 + i through indices.
void putPoints(SAFEARRAY* psa, LONG firstRow, LONG firstColumn) {
  for (LONG i = 0; i < 3; ++i) {
    for (LONG c = 0; c < 2; ++c) {
      // The first index is the point and the second the coordinate, each shifted by its lower
      // bound.
      const LONG idx[2] = {firstRow + i, firstColumn + c};
      Variant v((c == 0 ? 10.0 : 20.0) + i);
      // A failed ASSERT leaves only this helper, not the test that called it.
      ASSERT_EQ(SafeArrayPutElement(psa, idx, &v), S_OK);
    }
  }
}

TEST(SafeArray, FirstIndexVariesFastestWhateverTheLowerBounds) {
  // The same storage order is expected for both lower bounds, since only the distance from the
  // bound counts.
  for (LONG lower : {0, 1}) {
    const SAFEARRAYBOUND bounds[2] = {{3, lower}, {2, lower}};
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 2, bounds);
    ASSERT_NE(psa, nullptr);
    putPoints(psa, lower, lower);
    {
      // The inner scope matters: the lock is released at its end, and the SafeArrayDestroy that
      // closes the loop body would fail without that.
      platform::com::SafeArrayData data(psa);
      ASSERT_TRUE(data.ok());
      const VARIANT* e = data.as<VARIANT>();
      const double expected[6] = {10, 11, 12, 20, 21, 22};  // x0 x1 x2 y0 y1 y2
      for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(e[k].vt, VT_R8);
        EXPECT_EQ(e[k].dblVal, expected[k]) << "lower bound " << lower << ", element " << k;
      }
      EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);  // `data` holds the lock
    }
    LONG lb = 0, ub = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lb), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &ub), S_OK);
    EXPECT_EQ(lb, lower);
    // The second dimension has two elements, so its upper bound is lower + 2 - 1.
    EXPECT_EQ(ub, lower + 1);
    // Dimensions count from 1 and there are two, so 3 and 0 are the nearest invalid numbers on
    // either side.
    EXPECT_EQ(SafeArrayGetUBound(psa, 3, &ub), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lb), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  }
}

TEST(SafeArray, EmptyArrayHasBoundsZeroAndMinusOne) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  ASSERT_NE(psa, nullptr);
  // Starting at 7 shows that both calls really wrote their results.
  LONG lb = 7, ub = 7;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lb), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &ub), S_OK);
  EXPECT_EQ(lb, 0);
  EXPECT_EQ(ub, -1);
  EXPECT_EQ(platform::com::safeArrayCount(psa, 1), 0);
  const LONG idx = 0;
  Variant v;
  // Even the lower bound itself is out of range when there are no elements.
  EXPECT_EQ(SafeArrayGetElement(psa, &idx, &v), DISP_E_BADINDEX);
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, OutOfRangeIndexAndUnbalancedUnlock) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 5, 3);  // indexes 5..7
  // 4 and 8 lie directly outside the range on either side; -1 checks that a negative distance is
  // not taken for a large unsigned one.
  for (LONG i : {4L, 8L, -1L}) {
    int32_t value = 1;
    EXPECT_EQ(SafeArrayPutElement(psa, &i, &value), DISP_E_BADINDEX) << i;
  }
  const LONG last = 7;
  int32_t value = 77;
  EXPECT_EQ(SafeArrayPutElement(psa, &last, &value), S_OK);
  int32_t back = 0;
  EXPECT_EQ(SafeArrayGetElement(psa, &last, &back), S_OK);
  EXPECT_EQ(back, 77);
  // Nothing has locked the array so far: getting and putting elements leaves the count at 0.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayLock(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, ElementsOfEveryTypeAreCopiedInAndOut) {
  for (VARTYPE vt : {VT_VARIANT, VT_R8, VT_I4, VT_UI1, VT_BSTR, VT_DISPATCH, VT_UNKNOWN}) {
    SAFEARRAY* psa = SafeArrayCreateVector(vt, 0, 2);
    ASSERT_NE(psa, nullptr) << vt;
    // Destroying freshly created arrays runs the clean-up over zeroed slots, including null texts
    // and null objects.
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  }
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 2), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(999, 0, 2), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, nullptr), nullptr);
  // Three lengths of 2^31 multiply to 2^93, far beyond a 64-bit size.
  const SAFEARRAYBOUND huge[3] = {{0x80000000u, 0}, {0x80000000u, 0}, {0x80000000u, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 3, huge), nullptr);

  // Texts: the array keeps its own copy; what GetElement hands out is the caller's to free.
  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 1);
  const LONG idx = 0;
  BSTR mine = SysAllocString(u"Тальвинск");
  // The text is passed itself, not its address, unlike the int32_t values above.
  ASSERT_EQ(SafeArrayPutElement(texts, &idx, mine), S_OK);
  // Freed before reading back, so the element can only match if the array made its own copy.
  SysFreeString(mine);
  BSTR copy = nullptr;
  ASSERT_EQ(SafeArrayGetElement(texts, &idx, &copy), S_OK);
  EXPECT_EQ(platform::com::bstrView(copy), u"Тальвинск");
  SysFreeString(copy);
  SAFEARRAY* duplicate = nullptr;
  ASSERT_EQ(SafeArrayCopy(texts, &duplicate), S_OK);
  // The original goes first, which shows that the duplicate does not share its text.
  EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
  ASSERT_EQ(SafeArrayGetElement(duplicate, &idx, &copy), S_OK);
  EXPECT_EQ(platform::com::bstrView(copy), u"Тальвинск");
  SysFreeString(copy);
  EXPECT_EQ(SafeArrayDestroy(duplicate), S_OK);
}

}  // namespace
