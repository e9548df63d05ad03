// Points, rectangles, styles and parameter maps: bound in place, telling their owner, or copies.

#include <gtest/gtest.h>

#include "engine/automation/automation_testing.h"
#include "engine/automation/value_proxies.h"
#include "platform/com/enumvariant.h"

using namespace automation_testing;
using platform::com::Bstr;
using platform::com::ComObject;
using platform::com::Variant;

namespace {

// An owner that counts notifications and may answer like a detached owner.
struct RecordingOwnerImpl : IUnknown, OwnerNotifyTarget {
  using Interfaces = platform::com::InterfaceTable<IUnknown>;
  // Counts calls, not distinct changes, so a test can show that an operation moving several fields
  // notifies once.
  int notifications = 0;
  std::vector<double> oldTensions;  // NaN for a change without one
  // Handed back to the notifying object, which passes it on as the result of the put.
  HRESULT answer = S_OK;
  OwnerNotify notify{*this};

  HRESULT OnOwnedChanged(const double* oldTension) override {
    ++notifications;
    // A null pointer means the change carried no previous tension. The NaN placeholder keeps this
    // list the same length as the notification count.
    oldTensions.push_back(oldTension ? *oldTension : std::nan(""));
    return answer;
  }
};
using RecordingOwner = ComObject<RecordingOwnerImpl>;

// Declare this before the object bound to it: locals and members are destroyed in reverse order,
// so the object is released while its owner and the cache field it clears still exist.
struct Bound {
  ComPtr<RecordingOwner> owner = RecordingOwner::create();
  IPoint* pointCache = nullptr;
  IRect* rectCache = nullptr;
  IStyles* stylesCache = nullptr;
};

TEST(Point, PutsStoreThenNotifyAndCopiesStandAlone) {
  Bound b;
  CDPoint data{1, 2};
  ComPtr<IPoint> point = BindPointObject(data, &b.pointCache, b.owner.get(), b.owner->notify.unknown());
  // The cache is a plain uncounted pointer, filled by hand here so that the last check can see the
  // release clear it.
  b.pointCache = point.get();
  point->put_X(10);
  point->put_Y(20);
  EXPECT_EQ(data, (CDPoint{10, 20}));
  EXPECT_EQ(b.owner->notifications, 2);

  ComPtr<IPoint> copy;
  ASSERT_EQ(point->Clone(copy.put()), S_OK);
  // The copy has its own storage and no owner, so neither the data nor the count may move.
  copy->put_X(99);
  EXPECT_EQ(data.x, 10);
  EXPECT_EQ(b.owner->notifications, 2);

  // A detached owner: the value is stored, the put answers the owner's failure.
  b.owner->answer = kDestroyed;
  EXPECT_EQ(point->put_X(5), kDestroyed);
  EXPECT_EQ(data.x, 5);

  // The cache field is cleared when the object goes.
  point = nullptr;
  EXPECT_EQ(b.pointCache, nullptr);
}

TEST(Rect, InflateOffsetCentreAndCloneKeepValuesAsGiven) {
  Bound b;
  CDRect data{0, 0, 10, 4};
  ComPtr<IRect> rect = BindRectObject(data, &b.rectCache, b.owner.get(), b.owner->notify.unknown());
  // Left goes from 0 to 6 and right from 10 to 4, while top and bottom stay. Two sides change but
  // the owner hears once.
  ASSERT_EQ(rect->Inflate(-6, 0), S_OK);
  double width = 0;
  rect->get_Width(&width);
  EXPECT_EQ(width, -2);  // never normalised
  EXPECT_EQ(data.left, 6);
  EXPECT_EQ(b.owner->notifications, 1);

  // The sides 6, 0, 4, 4 become 7, 1, 5, 5, so the height is still 5 - 1 = 4.
  rect->Offset(1, 1);
  double height = 0;
  rect->get_Height(&height);
  EXPECT_EQ(height, 4);
  EXPECT_EQ(b.owner->notifications, 2);

  ComPtr<IPoint> centre;
  ComPtr<IRect> copy;
  rect->get_Center(centre.put());
  rect->Clone(copy.put());
  double x = 0;
  centre->get_X(&x);
  EXPECT_EQ(x, 6);  // (7 + 5) / 2
  // Both results are detached from the rectangle: after these writes the data and the count of 2
  // must be as they were.
  centre->put_X(100);
  copy->put_Left(-50);
  EXPECT_EQ(data, (CDRect{7, 1, 5, 5}));
  EXPECT_EQ(b.owner->notifications, 2);
}

// The member order matters: the styles object is bound to the data and the owner above it, and is
// released before them.
struct StylesTest : ::testing::Test {
  Bound b;
  CVTXDrawParameters data;
  ComPtr<IStyles> styles;
  void SetUp() override {
    styles = BindStylesObject(data, &b.stylesCache, b.owner.get(), b.owner->notify.unknown());
    b.stylesCache = styles.get();
  }
};

TEST_F(StylesTest, ColoursAndAlphasShareTheColourWord) {
  // Alpha goes in first, so a colour write that overwrote the whole word would show up as a lost
  // 128.
  styles->put_Alpha(128);
  styles->put_Color(0xFF0000);
  OLE_COLOR colour = 0;
  SHORT alpha = 0;
  styles->get_Color(&colour);
  styles->get_Alpha(&alpha);
  EXPECT_EQ(colour, 0xFF0000u);
  EXPECT_EQ(alpha, 128);

  // Values outside a byte wrap instead of being refused: 300 - 256 = 44, and -1 has the low byte
  // 255.
  const struct {
    SHORT put;
    SHORT stored;
  } alphas[] = {{300, 44}, {-1, 255}, {0, 0}};
  for (const auto& a : alphas) {
    styles->put_ContourAlpha(a.put);
    styles->get_ContourAlpha(&alpha);
    EXPECT_EQ(alpha, a.stored) << a.put;
  }
  // The contour has a colour word of its own; writing its alpha must not reach the object colour,
  // whose alpha is not part of this value.
  EXPECT_EQ(data.GetObjectColor(), 0xFF0000u);
}

TEST_F(StylesTest, FlagsPenFontAndCharSet) {
  KvtPenStyleEnum pen{};
  styles->get_PenStyle(&pen);
  EXPECT_EQ(static_cast<int>(pen), 512);  // solid with flat ends
  styles->put_PenStyle(static_cast<KvtPenStyleEnum>(1));
  styles->get_PenStyle(&pen);
  EXPECT_EQ(static_cast<int>(pen), 1);

  // Only the low byte is stored: 1052 = 4 × 256 + 28.
  styles->put_FontCharSet(1052);
  SHORT charset = 0;
  styles->get_FontCharSet(&charset);
  EXPECT_EQ(charset, 28);

  // Forty characters overrun the 32-place face name, which also needs its terminator, so 31 come
  // back.
  const std::string longName(40, 'F');
  styles->put_FontName(Bstr::fromUtf8(longName).get());
  Bstr name;
  styles->get_FontName(name.put());
  EXPECT_EQ(name.utf8(), std::string(31, 'F'));

  // Only True (−1) sets these flags.
  styles->put_NullPen(1);
  styles->put_FontItalic(VARIANT_TRUE);
  VARIANT_BOOL flag = 0;
  styles->get_NullPen(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
  styles->get_FontItalic(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // The font record holds 1 while clients see -1, so the getter has to translate and not just
  // copy.
  EXPECT_EQ(data.GetLOGFONT().lfItalic, 1);
}

TEST_F(StylesTest, ContourKindAndTensionFollowEachOther) {
  // Set straight on the data, which bypasses the object and its notification. A tension of 0.7
  // already is a cardinal spline, so the put below succeeds without changing or announcing
  // anything.
  data.SetTension(0.7);
  EXPECT_EQ(styles->put_ContourKind(ckCardinalSpline), S_OK);
  EXPECT_EQ(data.GetTension(), 0.7);
  EXPECT_EQ(b.owner->notifications, 0);

  // Tension 0 is a broken line. Making it a spline supplies the default 0.5 and passes the owner
  // the tension from before the change, here 0.
  data.SetTension(0);
  EXPECT_EQ(styles->put_ContourKind(ckCardinalSpline), S_OK);
  EXPECT_EQ(data.GetTension(), 0.5);
  ASSERT_EQ(b.owner->oldTensions.size(), 1u);
  EXPECT_EQ(b.owner->oldTensions[0], 0.0);

  // A kind outside the known ones is refused before anything is stored.
  EXPECT_EQ(styles->put_ContourKind(static_cast<KvtContourKindEnum>(3)), kIllegalArgument);
  EXPECT_EQ(data.GetTension(), 0.5);

  // Over a cardinal spline a negative tension makes a Bezier line; over a broken line it is refused.
  EXPECT_EQ(styles->put_Tension(-1), S_OK);
  KvtContourKindEnum kind{};
  styles->get_ContourKind(&kind);
  EXPECT_EQ(kind, ckBezierLine);
  data.SetTension(0);
  EXPECT_EQ(styles->put_Tension(-1), kIllegalArgument);
  EXPECT_EQ(data.GetTension(), 0.0);
  // The two are the switch to a spline and the accepted -1; refused puts and direct writes to the
  // data add none.
  EXPECT_EQ(b.owner->notifications, 2);
}

TEST_F(StylesTest, CloneOwnsItsCopyAndTellsNobody) {
  ComPtr<IStyles> copy;
  ASSERT_EQ(styles->Clone(copy.put()), S_OK);
  copy->put_Color(0x00FF00);
  EXPECT_NE(data.GetObjectColor(), 0x00FF00u);
  EXPECT_EQ(b.owner->notifications, 0);
  OLE_COLOR colour = 0;
  copy->get_Color(&colour);
  EXPECT_EQ(colour, 0x00FF00u);
}

// The object is taken from the map, so the map must be declared first; it is then also destroyed
// last.
struct ParametersTest : ::testing::Test {
  CVTXParameters map;
  ComPtr<IParameters> params = map.GetInterface();
  Variant key(const char16_t* text) { return Variant(text); }
  LONG count() {
    // Starts at an impossible count, so a failed call is not mistaken for an empty map.
    LONG n = -1;
    params->get_Count(&n);
    return n;
  }
};

TEST_F(ParametersTest, ItemGetAddsAnAbsentKeyExistsDoesNot) {
  Variant a = key(u"A");
  VARIANT_BOOL present = VARIANT_TRUE;
  params->Exists(&a, &present);
  EXPECT_EQ(present, VARIANT_FALSE);
  EXPECT_EQ(count(), 0);

  // Starts as a number, so the empty type below proves that the call overwrote it.
  Variant got(1.0);
  ASSERT_EQ(params->get_Item(&a, &got), S_OK);
  EXPECT_EQ(got.vt, VT_EMPTY);
  EXPECT_EQ(count(), 1);

  Variant value(int32_t{5});
  params->put_Item(&a, &value);
  params->get_Item(&a, &got);
  EXPECT_EQ(got.vt, VT_I4);
  EXPECT_EQ(got.lVal, 5);
  EXPECT_EQ(count(), 1);
}

TEST_F(ParametersTest, RenameRemoveAndAbsentKeys) {
  Variant a = key(u"A"), b = key(u"B"), c = key(u"C");
  Variant one(int32_t{1}), two(int32_t{2});
  params->Add(&a, &one);
  params->Add(&b, &two);
  // B already exists with 2. The rename drops that entry and carries the value 1 over to B.
  ASSERT_EQ(params->put_Key(&a, &b), S_OK);
  EXPECT_EQ(count(), 1);
  Variant got;
  params->get_Item(&b, &got);
  EXPECT_EQ(got.lVal, 1);

  // The key being renamed is looked up first; as C is absent, the call fails and leaves error
  // information for takeError to collect.
  EXPECT_EQ(params->put_Key(&c, &a), static_cast<HRESULT>(0x800A600C));
  EXPECT_EQ(takeError().description, "Item not found.");
  EXPECT_EQ(params->Remove(&c), static_cast<HRESULT>(0x800A600C));
  EXPECT_EQ(params->Remove(&b), S_OK);
  EXPECT_EQ(count(), 0);
}

TEST_F(ParametersTest, KeysItemsAndEnumeratorAgreeOnOrder) {
  Variant keys;
  ASSERT_EQ(params->Keys(&keys), S_OK);
  ASSERT_EQ(keys.vt, VT_ARRAY | VT_VARIANT);
  LONG upper = 0;
  SafeArrayGetUBound(keys.parray, 1, &upper);
  // An empty map still gives a real array, with lower bound 0 and upper bound -1, not an empty
  // variant.
  EXPECT_EQ(upper, -1);

  // Keys and values have crossed types, so at index 1 the key is an integer and the item a string.
  // Swapped or misaligned arrays would fail the type checks.
  Variant k1 = key(u"x"), k2(int32_t{7}), v1(1.5), v2 = key(u"seven");
  params->Add(&k1, &v1);
  params->Add(&k2, &v2);
  Variant items;
  params->Keys(&keys);
  params->Items(&items);
  LONG at = 1;
  Variant second;
  SafeArrayGetElement(keys.parray, &at, &second);
  EXPECT_EQ(second.vt, VT_I4);
  SafeArrayGetElement(items.parray, &at, &second);
  EXPECT_EQ(second.vt, VT_BSTR);

  ComPtr<IUnknown> unknown;
  ASSERT_EQ(params->_NewEnum(unknown.put()), S_OK);
  auto enumerator = unknown.as<IEnumVARIANT>();
  ASSERT_TRUE(enumerator);
  // One slot more than there are entries. The array starts uninitialised, so only the n slots
  // actually filled may be read and cleared.
  VARIANT fetched[3];
  ULONG n = 0;
  enumerator->Next(3, fetched, &n);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(fetched[0].vt, VT_BSTR);
  EXPECT_EQ(fetched[1].vt, VT_I4);
  for (ULONG i = 0; i < n; ++i) VariantClear(&fetched[i]);
}

TEST_F(ParametersTest, OneObjectPerMapACopyStartsWithoutOneAndTheMapsEndDetaches) {
  EXPECT_EQ(map.GetInterface().get(), params.get());
  // Copying a map copies its entries but not its link to the automation object; otherwise two maps
  // would share one.
  CVTXParameters copy(map);
  EXPECT_NE(copy.GetInterface().get(), params.get());

  // Outlives the map on purpose: the object stays valid to call, but answers that its data is
  // gone.
  ComPtr<IParameters> orphan;
  {
    CVTXParameters shortLived;
    orphan = shortLived.GetInterface();
  }
  LONG n = 0;
  EXPECT_EQ(orphan->get_Count(&n), kDestroyed);
}

}  // namespace
