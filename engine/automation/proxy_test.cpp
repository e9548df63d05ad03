// The shared machinery: errors, point arrays, identity of the objects (slots, error support, class
// information), the engine's creatable classes and the host's application object.

#include <gtest/gtest.h>

#include "engine/automation/automation_testing.h"
#include "engine/automation/lineforge_foundation_stubs.h"
#include "engine/document/application.h"

using namespace automation_testing;
using platform::com::Variant;

namespace {

// The table pairs each id with its exact message, and the loop checks the returned status together
// with the error record left behind by the call. Changing a message or an id in the engine has to
// be matched here.
TEST(ProxyReportError, EveryIdGivesItsStatusAndTextFromSketchwell) {
  const struct {
    std::uint32_t id;
    const char* text;
  } table[] = {
      {0x6000, "Illegal argument."},
      {0x6001, "Internal object destroyed or improperly initialized."},
      {0x6002, "Invalid index."},
      {0x6003, "Illegal operation. The shape is a member of the group."},
      {0x6004, "Cannot create Composition - illegal list of shapes."},
      {0x6005, "Internal drawing styles were not allowed for the shape."},
      {0x6006, "Invalid GUID string."},
      {0x6007, "Cannot find shape which complies to the specified condition."},
      {0x6008, "Illegal window state code."},
      {0x6009, "Incorrect parameter was used to call method."},
      {0x600A, "Shape is already included in the group or belongs to the other layer."},
      {0x600B, "Shape does not belong to the group."},
      {0x600C, "Item not found."},
      {0x600D, "Error while loading file."},
      {0x600E,
       "Error while registering modeless dialog. Probably invalid handle was used or window has been created by "
       "other thread."},
      {0x600F,
       "Error while unregistering modeless dialog. Probably invalid handle was used or window was already "
       "destroyed."},
      {0x6010, "Cannot create Timer object."},
  };
  for (const auto& row : table) {
    // The failure trace prints the id in decimal, so 0x6000 shows up as 24576.
    SCOPED_TRACE(row.id);
    // The id goes into the low half of the status: 0x6002 gives 0x800A6002. The OR is done
    // unsigned and then cast because HRESULT is signed and the top bit is set.
    EXPECT_EQ(ProxyReportError(row.id), static_cast<HRESULT>(0x800A0000u | row.id));
    const ErrorText e = takeError();
    // Stops the test here when no error was recorded, since the fields compared below would mean
    // nothing.
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.description, row.text);
    EXPECT_EQ(e.source, "Sketchwell");
    EXPECT_EQ(e.iid, IID_IDispatch);
  }
  // An id without a text still gives its status, with an empty description.
  EXPECT_EQ(ProxyReportError(0x6FFF), static_cast<HRESULT>(0x800A6FFF));
  EXPECT_EQ(takeError().description, "");
}

TEST(PointArrays, ReadAnyLowerBoundsAndConvertibleElements) {
  CDPointList points;
  // Both dimensions start at 1 here, so a reader that indexed from 0 would miss elements. The
  // minimum of 3 equals the number of points, which shows that the limit is inclusive.
  SAFEARRAY* oneBased = pointArray({{1, 2}, {3, 4}, {5, 6}}, 1, 1);
  ASSERT_TRUE(SafeArrayToPointList(oneBased, points, 3));
  EXPECT_EQ(points, (CDPointList{{1, 2}, {3, 4}, {5, 6}}));
  SafeArrayDestroy(oneBased);

  // A 32-bit integer element converts to its double.
  SAFEARRAY* mixed = pointArray({{0, 0}, {0, 0}});
  // Indices are given as {point, coordinate}, so {1, 0} is the x of the second point.
  LONG at[2] = {1, 0};
  Variant two(int32_t{2});
  SafeArrayPutElement(mixed, at, &two);
  // Emptied first, because points[1].x still holds 3 from the array above and the expected 2.0 has
  // to come from this one.
  points.clear();
  ASSERT_TRUE(SafeArrayToPointList(mixed, points, 2));
  EXPECT_EQ(points[1].x, 2.0);
  SafeArrayDestroy(mixed);
}

// Each case breaks one condition, and the reader must answer false for it. The cases also own
// their arrays, which the loop destroys after use.
TEST(PointArrays, RefuseWhatIsNotAnNBy2ArrayOfNumbers) {
  struct Case {
    const char* what;
    SAFEARRAY* psa;
    LONG minimum;
  };
  // Two well-formed points whose first y is then overwritten with a text that has no numeric
  // value, so only the element conversion can fail.
  SAFEARRAY* text = pointArray({{0, 0}, {1, 1}});
  LONG at[2] = {0, 1};
  Variant abc(u"abc");
  SafeArrayPutElement(text, at, &abc);
  // The minimum is 2 where the point count is not the subject, 3 against two points for the count
  // case, and 0 for the one-dimensional vector so that its refusal cannot be put down to too few
  // points.
  const Case cases[] = {
      {"second dimension of 3", pointArray({{0, 0}, {1, 1}}, 0, 0, 3), 2},
      {"VT_R8 elements", pointArray({{0, 0}, {1, 1}}, 0, 0, 2, VT_R8), 2},
      {"too few points", pointArray({{0, 0}, {1, 1}}), 3},
      {"a text element", text, 2},
      {"one dimension", SafeArrayCreateVector(VT_VARIANT, 0, 4), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDPointList points;
    EXPECT_FALSE(SafeArrayToPointList(c.psa, points, c.minimum));
    // The reader leaves the array with its caller even when it refuses it, so it is freed here.
    SafeArrayDestroy(c.psa);
  }
  CDPointList points;
  // A null array is refused even with a minimum of 0; it does not count as an empty list.
  EXPECT_FALSE(SafeArrayToPointList(nullptr, points, 0));
}

TEST(PointArrays, WrittenZeroBasedWithR8Elements) {
  SAFEARRAY* psa = PointListToSafeArray({{1, 2}, {3, 4}});
  ASSERT_NE(psa, nullptr);
  // Starts at -1 so that the expected 0 must have been written by the call.
  LONG lower = -1;
  SafeArrayGetLBound(psa, 1, &lower);
  EXPECT_EQ(lower, 0);
  SafeArrayGetLBound(psa, 2, &lower);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(platform::com::safeArrayCount(psa, 1), 2);
  EXPECT_EQ(platform::com::safeArrayCount(psa, 2), 2);
  // Second point, second coordinate, which is the 4 of {3, 4}.
  LONG at[2] = {1, 1};
  // The array holds VARIANT elements, each carrying a VT_R8 value, so an element is read into a
  // Variant and not into a plain double.
  Variant y;
  SafeArrayGetElement(psa, at, &y);
  EXPECT_EQ(y.vt, VT_R8);
  EXPECT_EQ(y.dblVal, 4.0);
  SafeArrayDestroy(psa);

  // An empty list still gives a real array of 0 by 2, so a null result is not how emptiness is
  // reported.
  SAFEARRAY* empty = PointListToSafeArray({});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(platform::com::safeArrayCount(empty, 1), 0);
  EXPECT_EQ(platform::com::safeArrayCount(empty, 2), 2);
  SafeArrayDestroy(empty);
}

TEST(PointArrays, VariantArrayOfTakesArraysDirectlyOrByReference) {
  Variant v = arrayVariant(pointArray({{1, 1}}));
  // The same pointer comes back, not a copy, so the array still belongs to the variant and must
  // not be destroyed by whoever asked for it.
  EXPECT_EQ(VariantArrayOf(VT_VARIANT, v), v.parray);
  // The by-reference form holds the address of this pointer, so it has to stay in scope while
  // byRef is used.
  SAFEARRAY* held = v.parray;
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
  byRef.pparray = &held;
  EXPECT_EQ(VariantArrayOf(VT_VARIANT, byRef), held);
  // The element type has to match the one asked for; a VARIANT array is not handed out as an array
  // of doubles.
  EXPECT_EQ(VariantArrayOf(VT_R8, v), nullptr);
  EXPECT_EQ(VariantArrayOf(VT_VARIANT, Variant(1.0)), nullptr);
}

TEST(ObjectIdentity, SlotsErrorSupportAndClassInformation) {
  Scene s;
  auto factory = s.classObject<IPolygonClass>(s.newClass(ciPolygon));
  ComPtr<IPolygon> polygon;
  ASSERT_EQ(factory->CreateEmpty(polygon.put()), S_OK);
  polygon->AddNode(0, 0, -1);

  // An early-bound client reaches AddNode through slot 45 of the IShape pointer it was handed.
  ComPtr<IShape> shape = polygon.as<IShape>();
  // The slot call below works on the raw interface pointer, so this first confirms that IShape and
  // IPolygon share one address.
  EXPECT_EQ(static_cast<void*>(shape.get()), static_cast<void*>(polygon.get()));
  EXPECT_EQ(callSlot(shape.get(), 45, 10.0, 20.0, LONG{-1}), S_OK);
  // One node came from AddNode and one from the slot call, so a count of 2 proves the slot reached
  // the same method on the same object.
  LONG count = 0;
  polygon->get_NodesCount(&count);
  EXPECT_EQ(count, 2);

  auto errors = polygon.as<ISupportErrorInfo>();
  ASSERT_TRUE(errors);
  // S_OK is expected for the shape's family and its own kind; an unrelated interface and plain
  // IDispatch get S_FALSE, which is an answer and not a failure code.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IShape), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IPolygon), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IStyles), S_FALSE);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

  auto info = polygon.as<IProvideClassInfo2>();
  ASSERT_TRUE(info);
  ComPtr<ITypeInfo> type;
  ASSERT_EQ(info->GetClassInfo(type.put()), S_OK);
  // GetDocumentation hands over a string that the caller owns, hence the SysFreeString after the
  // comparison.
  BSTR name = nullptr;
  ASSERT_EQ(type->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(platform::com::bstrToUtf8(name), "Polygon");
  SysFreeString(name);
  GUID source{};
  // A polygon has no default event interface to report, so the request fails.
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), E_FAIL);

  // The class object answers for its family and kind, not for other kinds.
  auto classErrors = factory.as<ISupportErrorInfo>();
  EXPECT_EQ(classErrors->InterfaceSupportsErrorInfo(IID_IClass), S_OK);
  EXPECT_EQ(classErrors->InterfaceSupportsErrorInfo(IID_IPolygonClass), S_OK);
  EXPECT_EQ(classErrors->InterfaceSupportsErrorInfo(IID_ILineClass), S_FALSE);
  EXPECT_FALSE(factory.as<ILineClass>());
}

TEST(CreateInstance, ValueObjectsComeUnboundUntilAttached) {
  ComPtr<IUnknown> made = VTXGlobalNS::CreateInstance(CLSID_Point);
  ASSERT_TRUE(made);
  auto point = made.as<IPoint>();
  ASSERT_TRUE(point);
  double x = -1;
  // Until Attach, a getter fails with the status that goes with the text of id 0x6001.
  EXPECT_EQ(point->get_X(&x), kDestroyed);
  EXPECT_EQ(takeError().description, "Internal object destroyed or improperly initialized.");

  // The point works directly on this structure: reading gives 3, and put_Y(7) changes data.y. The
  // structure therefore has to outlive its use through the point.
  CDPoint data{3, 4};
  ASSERT_EQ(made.as<IProxy>()->Attach(&data, nullptr, 0), S_OK);
  ASSERT_EQ(point->get_X(&x), S_OK);
  EXPECT_EQ(x, 3);
  point->put_Y(7);
  EXPECT_EQ(data.y, 7);

  for (const CLSID* id : {&CLSID_Rect, &CLSID_Styles, &CLSID_Parameters}) {
    EXPECT_TRUE(VTXGlobalNS::CreateInstance(*id));
  }
  // Shapes and classes come only from the engine objects; the rest come with their own objects.
  for (const CLSID* id : {&CLSID_Polygon, &CLSID_PolygonClass}) {
    EXPECT_FALSE(VTXGlobalNS::CreateInstance(*id));
  }
  // Collections, layers, windows, grids, logs and plug-in objects come unbound, like the value objects.
  for (const CLSID* id : {&CLSID_Layer, &CLSID_Layers, &CLSID_Classes, &CLSID_Shapes, &CLSID_Window, &CLSID_Grid,
                          &CLSID_Log, &CLSID_Message, &CLSID_PlugIns, &CLSID_PlugInLinks}) {
    ComPtr<IUnknown> made = VTXGlobalNS::CreateInstance(*id);
    ASSERT_TRUE(made);
    ComPtr<IDispatch> dispatch = made.as<IDispatch>();
    ASSERT_TRUE(dispatch);
    ComPtr<IProxy> proxy = made.as<IProxy>();
    // Seeded with a non-null address so that the null checked below must have been written by
    // GetObject.
    void* bound = &proxy;
    proxy->GetObject(&bound);
    EXPECT_EQ(bound, nullptr);
  }
}

TEST(HostApplication, ShapesHandOutTheHostsObjectOnceSet) {
  Scene s;
  auto factory = s.classObject<IPolygonClass>(s.newClass(ciPolygon));
  ComPtr<IPolygon> polygon;
  factory->CreateEmpty(polygon.put());

  // Before a host object is set, the getter succeeds and yields null, so callers have to test the
  // pointer as well as the status.
  ComPtr<IApplication> got;
  ASSERT_EQ(polygon->get_Application(got.put()), S_OK);
  EXPECT_FALSE(got);

  auto host = platform::com::ComObject<LineforgeFoundation::stubs::IApplicationStub>::create();
  GetCOMApplication().SetInterface(host.get());
  EXPECT_EQ(host->refCount(), 2u);  // ours and the engine's one reference
  ASSERT_EQ(polygon->get_Application(got.put()), S_OK);
  // Both sides are cast down from IApplication, so the comparison is between the same base of the
  // object.
  EXPECT_EQ(static_cast<void*>(got.get()), static_cast<void*>(static_cast<IApplication*>(host.get())));
  // Released before the engine's reference is cleared; otherwise the count below would be 2 and
  // not 1.
  got = nullptr;
  GetCOMApplication().SetInterface(nullptr);
  EXPECT_EQ(host->refCount(), 1u);

  EXPECT_TRUE(GetCOMApplication().GetTL());
}

}  // namespace
