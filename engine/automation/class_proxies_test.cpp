// Class objects: IClass's members, the cached styles object and its owner, and the factories.

#include <gtest/gtest.h>

#include "engine/automation/automation_testing.h"
#include "engine/shapes/line.h"

using namespace automation_testing;
using platform::com::Bstr;
using platform::com::Variant;

namespace {

namespace ev = dispid::IDocumentEvents;

// Drives class objects through their COM interfaces and checks the result on the CVTXType and
// layer beneath them. The fixture builds a scene, then a polygon class in it, then that class's
// object; members initialise in declaration order, so the order here matters. Tests act through
// the factory and read back through the interface or the engine object. The event sink and the
// holder's changed flag gather state during a test, so tests reset them just before the step they
// measure.
struct ClassTest : ::testing::Test {
  Scene s;
  CVTXType* polygons = s.newClass(ciPolygon);
  ComPtr<IPolygonClass> factory = s.classObject<IPolygonClass>(polygons);
};

TEST_F(ClassTest, StylesAreOneObjectWhileHeldAndKeepTheirClassObjectAlive) {
  ComPtr<IStyles> first, second;
  ASSERT_EQ(factory->get_Styles(first.put()), S_OK);
  ASSERT_EQ(factory->get_Styles(second.put()), S_OK);
  EXPECT_EQ(first.get(), second.get());
  // Both references have to go, because either one alone keeps the same styles object in use.
  first = nullptr;
  second = nullptr;
  factory->get_Styles(first.put());
  // The cache was cleared when the last reference went, so this is a new object.
  EXPECT_TRUE(first);

  // Without any client reference to the class object, the styles object still reaches it.
  IClass** cache = polygons->AutomationCache();
  factory = nullptr;
  EXPECT_NE(*cache, nullptr);
  ASSERT_EQ(first->put_Color(0x0000FF), S_OK);
  EXPECT_EQ(polygons->GetViewParams().GetObjectColor(), 0x0000FFu);
  s.f.sink->events.clear();  // the recorded ClassChange holds the class object too
  // The styles object was the last holder of the class object, so releasing it ends both and
  // empties the slot in the engine class.
  first = nullptr;
  EXPECT_EQ(*cache, nullptr);
}

TEST_F(ClassTest, DeletingTheClassDetachesItAndItsStyles) {
  ComPtr<IStyles> styles;
  factory->get_Styles(styles.put());
  ASSERT_EQ(factory->Delete(), S_OK);
  OLE_COLOR colour = 0;
  // The interface pointers outlive the engine class: calls on them still return, but with
  // kDestroyed, for the styles object as well as the class object.
  EXPECT_EQ(styles->get_Color(&colour), kDestroyed);
  BSTR name = nullptr;
  EXPECT_EQ(factory->get_Name(&name), kDestroyed);
  ComPtr<IPolygon> none;
  EXPECT_EQ(factory->CreateEmpty(none.put()), kDestroyed);
}

TEST_F(ClassTest, FactoriesPutNewShapesFirstAndCheckTheirPoints) {
  // Each new shape goes in at index 0 and pushes the earlier ones back, so of three the last made
  // is at 0 and the first made at 2.
  std::vector<ComPtr<IPolygon>> made(3);
  for (auto& p : made) ASSERT_EQ(factory->CreateEmpty(p.put()), S_OK);
  LONG index = -1;
  made.back()->get_Index(&index);
  EXPECT_EQ(index, 0);
  made.front()->get_Index(&index);
  EXPECT_EQ(index, 2);

  // Two points are too few for a polygon. The refusal must leave the out pointer null and add
  // nothing, so the count stays at the three shapes made above.
  Variant two = arrayVariant(pointArray({{0, 0}, {1, 1}}));
  ComPtr<IPolygon> refused;
  EXPECT_EQ(factory->Create(&two, refused.put()), kIllegalArgument);
  EXPECT_FALSE(refused);
  EXPECT_EQ(polygons->GetShapes().GetCount(), 3u);

  Variant three = arrayVariant(pointArray({{0, 0}, {4, 0}, {0, 3}}));
  ComPtr<IPolygon> triangle;
  ASSERT_EQ(factory->Create(&three, triangle.put()), S_OK);
  LONG count = 0;
  triangle->get_NodesCount(&count);
  EXPECT_EQ(count, 3);

  // Omitted, as late binding passes it, the shape stays empty.
  Variant omitted = Variant::error(DISP_E_PARAMNOTFOUND);
  ComPtr<IPolygon> empty;
  ASSERT_EQ(factory->Create(&omitted, empty.put()), S_OK);
  empty->get_NodesCount(&count);
  EXPECT_EQ(count, 0);

  // A double is not an array of points, and unlike an omitted argument it is refused.
  Variant notAnArray(1.0);
  EXPECT_EQ(factory->Create(&notAnArray, refused.put()), kIllegalArgument);
  // Three empty shapes, the triangle and the shape with omitted points make five; the two refused
  // calls added none.
  EXPECT_EQ(polygons->GetShapes().GetCount(), 5u);
}

TEST_F(ClassTest, FlagsGuidAndScales) {
  factory->put_Visible(1);  // only True shows
  EXPECT_FALSE(polygons->GetVisFlag());
  factory->put_Available(1);  // any non-zero value makes available
  // The value went in as 1 but reads back as VARIANT_TRUE, which is -1, so the getter normalises
  // it.
  VARIANT_BOOL available = 0;
  factory->get_Available(&available);
  EXPECT_EQ(available, VARIANT_TRUE);
  factory->put_Available(0);
  EXPECT_TRUE(polygons->IsSubtypeInvisible());

  ASSERT_EQ(factory->put_GUID(Bstr::fromUtf8("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}").get()), S_OK);
  Bstr guid;
  factory->get_GUID(guid.put());
  EXPECT_EQ(guid.utf8(), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  // Drops error information left by earlier calls, so the check after the bad GUID sees only what
  // that call reports.
  takeError();
  EXPECT_EQ(factory->put_GUID(Bstr::fromUtf8("not a guid").get()), E_UNEXPECTED);
  EXPECT_FALSE(takeError().present);
  // A refused string leaves the earlier GUID in place; it reads back in upper case although it was
  // set in lower case.
  factory->get_GUID(guid.put());
  EXPECT_EQ(guid.utf8(), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

  // A maximum below the minimum is accepted, and the minimum stays at 10: the setters neither
  // compare nor adjust the pair.
  factory->put_MinScale(10);
  factory->put_MaxScale(5);
  double minScale = 0;
  factory->get_MinScale(&minScale);
  EXPECT_EQ(minScale, 10);
  EXPECT_TRUE(s.f.holder.changed);

  ComPtr<IClass> parent;
  ASSERT_EQ(factory->get_ParentClass(parent.put()), S_OK);
  EXPECT_FALSE(parent);  // the layer's root is never shown
}

TEST_F(ClassTest, ChangePositionRefusesTheClassItselfAndActiveFollowsTheLayer) {
  CVTXType* folder = s.newClass(ciFolder);
  ComPtr<IClass> folderObject = folder->GetInterface();
  // The class may be neither the first nor the second argument of its own move. Both calls must
  // fail before anything moves, which the parent check after them confirms.
  EXPECT_EQ(factory->ChangePosition(factory.get(), nullptr, 0), kIllegalArgument);
  EXPECT_EQ(factory->ChangePosition(nullptr, factory.get(), 0), kIllegalArgument);
  EXPECT_EQ(polygons->GetParentPtr(), s.layer->GetTypeRoot());
  ASSERT_EQ(factory->ChangePosition(folderObject.get(), nullptr, 0), S_OK);
  EXPECT_EQ(polygons->GetParentPtr(), folder);
  ComPtr<IClass> parent;
  factory->get_ParentClass(parent.put());
  EXPECT_TRUE(platform::com::sameObject(parent.get(), folderObject.get()));

  s.f.doc->SetCurLayer(s.layer);
  factory->put_Active(VARIANT_TRUE);
  EXPECT_EQ(s.layer->GetCurType(), polygons);
  // False from another class leaves the current class alone; from this one it ends its turn.
  folderObject->put_Active(VARIANT_FALSE);
  EXPECT_EQ(s.layer->GetCurType(), polygons);
  factory->put_Active(VARIANT_FALSE);
  EXPECT_EQ(s.layer->GetCurType(), nullptr);
}

TEST_F(ClassTest, ATensionChangeConvertsTheShapesThatFollowTheClassAndFiresOnce) {
  Variant square = arrayVariant(pointArray({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  ComPtr<IPolygon> follows, own;
  factory->Create(&square, follows.put());
  factory->Create(&square, own.put());
  // CustomDraw separates this shape from the class's drawing settings, so the two squares start
  // alike but only the first should react to the class.
  own->put_CustomDraw(VARIANT_TRUE);
  LONG followsPoints = 0, ownPoints = 0;
  follows->get_ControlPointsCount(&followsPoints);
  own->get_ControlPointsCount(&ownPoints);
  EXPECT_EQ(followsPoints, 4);

  ComPtr<IStyles> styles;
  factory->get_Styles(styles.put());
  // Creating the shapes and setting CustomDraw may have recorded events; clearing them here lets
  // the count below cover the style change alone.
  s.f.sink->events.clear();
  ASSERT_EQ(styles->put_ContourKind(ckCardinalSpline), S_OK);

  follows->get_ControlPointsCount(&followsPoints);
  own->get_ControlPointsCount(&ownPoints);
  EXPECT_GT(followsPoints, 4);  // nodes and their control points
  EXPECT_EQ(ownPoints, 4);
  KvtContourKindEnum kind{};
  follows->get_ContourKind(&kind);
  EXPECT_EQ(kind, ckCardinalSpline);

  // One event stands for the whole change, and its single argument is the class object, not the
  // styles object the change was made through.
  ASSERT_EQ(s.f.sink->count(ev::ClassChange), 1);
  for (const auto& e : s.f.sink->events) {
    if (e.id != ev::ClassChange) continue;
    ASSERT_EQ(e.args.size(), 1u);
    ASSERT_EQ(e.args[0].vt, VT_DISPATCH);
    EXPECT_TRUE(platform::com::sameObject(e.args[0].pdispVal, factory.get()));
  }
}

TEST_F(ClassTest, StylesPutCopiesQuietly) {
  ComPtr<IStyles> styles;
  factory->get_Styles(styles.put());
  ComPtr<IStyles> copy;
  // The clone is a record of its own: setting its pen width to 7 reaches the class only when
  // put_Styles copies it back.
  styles->Clone(copy.put());
  copy->put_PenWidth(7);
  // Reset after the setup, so that the flag and the event count show what put_Styles does by
  // itself.
  s.f.holder.changed = false;
  s.f.sink->events.clear();
  ASSERT_EQ(factory->put_Styles(copy.get()), S_OK);
  EXPECT_EQ(polygons->GetViewParams().GetPenWidth(), 7);
  EXPECT_FALSE(s.f.holder.changed);
  EXPECT_EQ(s.f.sink->count(ev::ClassChange), 0);
  EXPECT_EQ(factory->put_Styles(styles.get()), S_OK);  // its own record back
  EXPECT_EQ(factory->put_Styles(nullptr), E_POINTER);
}

TEST(ClassKinds, EveryKindAnswersItsFactoryInterfaceAndTheRootNone) {
  Scene s;
  const struct {
    KvtClassEnum id;
    const IID* iid;
  } kinds[] = {{ciText, &IID_ITextClass},        {ciLine, &IID_ILineClass},
               {ciPolygon, &IID_IPolygonClass},  {ciRectangle, &IID_IRectangleClass},
               {ciGroup, &IID_IGroupClass},      {ciFolder, &IID_IFolderClass},
               {ciComposition, &IID_ICompositionClass}, {ciArc, &IID_IArcClass}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.id);
    ComPtr<IClass> object = s.newClass(k.id)->GetInterface();
    ASSERT_TRUE(object);
    // An IUnknown pointer can receive any of the factory interfaces, since each COM interface
    // derives from IUnknown and can be released through it.
    ComPtr<IUnknown> kind;
    EXPECT_EQ(object->QueryInterface(*k.iid, kind.putVoid()), S_OK);
    KvtClassEnum id{};
    object->get_ClassID(&id);
    EXPECT_EQ(id, k.id);
  }
  // The root type has no automation object, which fits the null parent that a top-level class
  // reports.
  EXPECT_FALSE(s.layer->GetTypeRoot()->GetInterface());
}

}  // namespace
