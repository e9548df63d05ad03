/*
 * Checks the enumerator's position handling on the values 1, 2, 3, then its ownership by counting
 * references on a parent and an item.
 */
#include "platform/com/enumvariant.h"

#include <gtest/gtest.h>

#include "platform/com/comtest.h"

namespace {

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::createVariantEnumerator;
using platform::com::Variant;
using platform::com::test::Recorder;

std::vector<Variant> threeItems() {
  std::vector<Variant> items;
  for (int32_t i = 1; i <= 3; ++i) items.emplace_back(i);
  return items;
}

TEST(EnumVariant, NextSkipResetAndClone) {
  ComPtr<IEnumVARIANT> e;
  ASSERT_EQ(createVariantEnumerator(threeItems(), nullptr, e.put()), S_OK);
  VARIANT out[2];
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(2, out, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(out[0].lVal, 1);
  EXPECT_EQ(out[1].lVal, 2);

  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(e->Clone(clone.put()), S_OK);

  // One of three values is left, so a request for two delivers 3 alone and reports the shortfall
  // through both S_FALSE and the count.
  EXPECT_EQ(e->Next(2, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(out[0].lVal, 3);
  EXPECT_EQ(e->Next(1, out, nullptr), S_FALSE);

  // The clone stayed where the original was when it was made.
  EXPECT_EQ(clone->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(out[0].lVal, 3);

  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(2), S_OK);
  // From position 2 just one item remains; the failed skip still moves to the end, so the next
  // call finds nothing.
  EXPECT_EQ(e->Skip(2), S_FALSE);
  EXPECT_EQ(e->Next(1, out, nullptr), S_FALSE);
  EXPECT_EQ(e->Next(2, out, nullptr), E_POINTER);  // a count above 1 needs somewhere to say how many came
}

TEST(EnumVariant, HoldsItsParentAndCopiesItems) {
  auto parent = ComObject<Recorder>::create();
  auto item = ComObject<Recorder>::create();
  ComPtr<IEnumVARIANT> e;
  {
    std::vector<Variant> items;
    items.emplace_back(static_cast<IDispatch*>(item.get()));
    ASSERT_EQ(createVariantEnumerator(std::move(items), static_cast<IDispatch*>(parent.get()), e.put()), S_OK);
  }
  EXPECT_EQ(parent->refCount(), 2u);
  ComPtr<IEnumVARIANT> clone;
  e->Clone(clone.put());
  // Ours, the enumerator's and the clone's: each enumerator holds the parent itself.
  EXPECT_EQ(parent->refCount(), 3u);

  Variant out;
  ASSERT_EQ(e->Next(1, &out, nullptr), S_OK);
  EXPECT_EQ(out.vt, VT_DISPATCH);
  // The clone adds nothing here because it shares the snapshot instead of copying its variants.
  EXPECT_EQ(item->refCount(), 3u);  // ours, the snapshot's, the one handed out
  out.clear();
  // The snapshot and its item reference go only with the last enumerator, so both must be released
  // before the counts return to 1.
  e.reset();
  clone.reset();
  EXPECT_EQ(parent->refCount(), 1u);
  EXPECT_EQ(item->refCount(), 1u);
}

}  // namespace
