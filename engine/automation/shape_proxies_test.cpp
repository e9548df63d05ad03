// Shape objects: IShape's members over every kind, then the kinds' own members.

#include <gtest/gtest.h>

#include "engine/automation/automation_testing.h"
#include "engine/shapes/composition.h"
#include "engine/shapes/line.h"
#include "engine/shapes/text.h"

using namespace automation_testing;
using platform::com::Bstr;
using platform::com::Variant;

namespace {

// Members are built in declaration order: the scene first, then the polygon class inside it, then
// the factory taken from that class. Reordering them would use a scene or class that does not
// exist yet. Destruction runs backwards, so the factory is released before the scene goes.
struct ShapeTest : ::testing::Test {
  Scene s;
  CVTXType* polygons = s.newClass(ciPolygon);
  ComPtr<IPolygonClass> factory = s.classObject<IPolygonClass>(polygons);

  // Starts from an empty polygon and appends four corners, index -1 meaning after the last node.
  // The offset shifts x alone: square(20) runs from x 20 to 30 and y 0 to 10.
  ComPtr<IPolygon> square(double at = 0) {
    ComPtr<IPolygon> p;
    factory->CreateEmpty(p.put());
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) p->AddNode(x + at, y, -1);
    return p;
  }
  // Reads the nodes back through the automation property, so a comparison covers the array
  // conversion as well as the stored points.
  static std::vector<std::pair<double, double>> nodes(IPolygon* p) {
    Variant v;
    p->get_Nodes(&v);
    return pointsOf(v);
  }
  // Starts at -2, which is neither a list position nor the -1 used for last, so a getter that
  // writes nothing shows up in the comparison.
  static LONG index(IShape* shape) {
    LONG i = -2;
    shape->get_Index(&i);
    return i;
  }
};

TEST_F(ShapeTest, ADeletedShapesHeldObjectsAnswerDestroyed) {
  ComPtr<IPolygon> polygon = square();
  // Own drawing parameters have to exist first; without them get_Styles succeeds but hands back
  // null, and the styles call in the table below would have no object.
  polygon->put_CustomDraw(VARIANT_TRUE);
  ComPtr<IStyles> styles;
  ASSERT_EQ(polygon->get_Styles(styles.put()), S_OK);

  // Destroys the engine's shapes while the test still holds the polygon and its styles object.
  // From here on both must answer with an error instead of reaching freed memory.
  s.f.doc->DeleteContents();

  BSTR name = nullptr;
  double d = 0;
  LONG n = 0;
  Variant v;
  OLE_COLOR colour = 0;
  // The braced list runs its calls in the order written and keeps their results, so one wrong
  // answer does not hide the others. Delete is among them: deleting a shape that is gone is an
  // error too, not a silent success.
  const struct {
    const char* member;
    HRESULT hr;
  } calls[] = {
      {"Name", polygon->get_Name(&name)},
      {"AreaLeft", polygon->get_AreaLeft(&d)},
      {"Move", polygon->Move(1, 1)},
      {"Nodes", polygon->get_Nodes(&v)},
      {"AddNode", polygon->AddNode(1, 1, -1)},
      {"NodesCount", polygon->get_NodesCount(&n)},
      {"Delete", polygon->Delete()},
      {"Styles.Color", styles->get_Color(&colour)},
  };
  for (const auto& c : calls) EXPECT_EQ(c.hr, kDestroyed) << c.member;
  // Fails once more so that the error text taken next belongs to a shape call; the last failure in
  // the table came from the styles object.
  polygon->get_Name(&name);
  const ErrorText e = takeError();
  EXPECT_EQ(e.description, "Internal object destroyed or improperly initialized.");
  EXPECT_EQ(e.source, "Sketchwell");
}

TEST_F(ShapeTest, DeleteDetachesAndTheShapeLeavesItsClass) {
  ComPtr<IPolygon> polygon = square();
  ASSERT_EQ(polygon->Delete(), S_OK);
  // The square was the one shape in its class, so the count falls to zero at once, although the
  // automation object is still held.
  EXPECT_EQ(polygons->GetShapes().GetCount(), 0u);
  BSTR name = nullptr;
  EXPECT_EQ(polygon->get_Name(&name), kDestroyed);
}

TEST_F(ShapeTest, OneObjectPerShapeWhileHeld) {
  ComPtr<IPolygon> polygon = square();
  CVTXObject* shape = polygons->GetShapes().GetHead();
  // Asking the engine shape for its interface must give the object already held, not a second one.
  // Both pointers become void* so that plain addresses are compared.
  EXPECT_EQ(static_cast<void*>(shape->GetInterface().get()), static_cast<void*>(polygon.get()));
  polygon = nullptr;
  // The temporary reference from GetInterface ended with its statement, so clearing the polygon
  // dropped the last one. The cache must be empty by then, or the next request would return a dead
  // object.
  EXPECT_EQ(*shape->AutomationCache(), nullptr);
}

// Moves the same one of four shapes to valid, too large and negative positions. Positions 0 to 2
// are taken as given; 3, 4, 99 and -1 end at 3, the last place.
TEST_F(ShapeTest, IndexPutLandsWithinTheListOrLast) {
  for (LONG target : {0, 1, 2, 3, 4, 99, -1}) {
    SCOPED_TRACE(target);
    while (CVTXObject* old = polygons->GetShapes().GetHead()) old->Delete();
    // The loop above emptied the class, so every round starts from the same order. New shapes go
    // in first, which gives made[3], made[2], made[1], made[0]: the shape to be moved starts at
    // index 2.
    std::vector<ComPtr<IPolygon>> made;
    for (int i = 0; i < 4; ++i) made.push_back(square(i));
    ComPtr<IShape> moved = made[1].as<IShape>();
    ASSERT_EQ(moved->put_Index(target), S_OK);
    // With four shapes the last index is 3, so target 3 and the out-of-range targets share one
    // expected value.
    const LONG expected = target >= 0 && target <= 2 ? target : 3;
    EXPECT_EQ(index(moved.get()), expected);
  }
}

TEST_F(ShapeTest, CustomDrawGivesOwnStylesOnceAndFalseDropsThem) {
  ComPtr<IPolygon> polygon = square();
  ComPtr<IStyles> styles;
  // A shape drawn with its class's parameters has no styles object of its own. That is a success
  // with a null result, so callers must test the pointer and not just the HRESULT.
  ASSERT_EQ(polygon->get_Styles(styles.put()), S_OK);
  EXPECT_FALSE(styles);

  // The parameters are edited in a local copy and reach the class through SetViewParams. The
  // colour is changed before CustomDraw is switched on, so that the shape's own record can be seen
  // to start from the class's current values.
  CVTXDrawParameters classParameters = polygons->GetViewParams();
  classParameters.SetObjectColor(0x123456);
  polygons->SetViewParams(classParameters);

  ASSERT_EQ(polygon->put_CustomDraw(1), S_OK);  // any non-zero value
  VARIANT_BOOL custom = 0;
  polygon->get_CustomDraw(&custom);
  // Although 1 was put, the getter answers with the canonical VARIANT_TRUE, which is -1.
  EXPECT_EQ(custom, VARIANT_TRUE);
  ASSERT_EQ(polygon->get_Styles(styles.put()), S_OK);
  OLE_COLOR colour = 0;
  styles->get_Color(&colour);
  EXPECT_EQ(colour, 0x123456u);

  // Setting a colour repaints this shape alone, before and after.
  ComPtr<IPolygon> other = square(50);
  // Read after the second square was added, so the difference counts just the repaints made by
  // put_Color. The second shape is there so that a repaint spreading beyond the first would show.
  const int before = s.repaints();
  styles->put_Color(0x00FF00);
  EXPECT_EQ(s.repaints() - before, 2);
  // The shape's record is a copy, so the class keeps its colour while the shape turns green.
  EXPECT_EQ(polygons->GetViewParams().GetObjectColor(), 0x123456u);

  // Switching on what is already on must change nothing. A fresh copy of the class's parameters
  // would bring back 0x123456 and cut off the styles object the client holds.
  polygon->put_CustomDraw(VARIANT_TRUE);
  ComPtr<IStyles> again;
  polygon->get_Styles(again.put());
  again->get_Color(&colour);
  EXPECT_EQ(colour, 0x00FF00u);
  EXPECT_EQ(again.get(), styles.get());

  // The kept styles object must not reach the dropped parameters.
  polygon->put_CustomDraw(VARIANT_FALSE);
  // The client still holds the styles object, but the parameters behind it are gone, so it has to
  // answer as destroyed.
  EXPECT_EQ(styles->get_Color(&colour), kDestroyed);
  EXPECT_EQ(polygons->GetShapes().GetHead()->GetPrivateVP(), nullptr);
}

TEST_F(ShapeTest, AHeldStylesObjectIsDetachedWhenTheEngineReplacesTheParameters) {
  ComPtr<IPolygon> polygon = square();
  polygon->put_CustomDraw(VARIANT_TRUE);
  ComPtr<IStyles> styles;
  polygon->get_Styles(styles.put());
  polygon = nullptr;  // only the styles object keeps the shape object now
  CVTXObject* shape = polygons->GetShapes().GetHead();
  const CVTXDrawParameters other;
  // Replaces the parameters from the engine's side, without passing through put_CustomDraw. The
  // styles object refers to the old record, so this path has to detach it as well.
  shape->SetPrivateVP(&other);
  OLE_COLOR colour = 0;
  EXPECT_EQ(styles->get_Color(&colour), kDestroyed);
  // The styles object was the last holder of the shape object. Detaching it must also drop that
  // reference, which empties the cache even though the styles object itself is still held here.
  EXPECT_EQ(*shape->AutomationCache(), nullptr);
}

TEST_F(ShapeTest, StylesPutNeedsOwnParametersAndTakesItsOwnBack) {
  ComPtr<IPolygon> polygon = square();
  ComPtr<IStyles> classStyles;
  ComPtr<IClass> polygonClass = polygons->GetInterface();
  polygonClass->get_Styles(classStyles.put());
  // A valid styles object is not enough: the shape has no parameters of its own to receive the
  // values, and the put does not switch CustomDraw on by itself.
  EXPECT_EQ(polygon->put_Styles(classStyles.get()), static_cast<HRESULT>(0x800A6005));
  EXPECT_EQ(takeError().description, "Internal drawing styles were not allowed for the shape.");
  // CustomDraw is still off here, yet the answer is E_POINTER and not the error above, so the null
  // check comes first.
  EXPECT_EQ(polygon->put_Styles(nullptr), E_POINTER);

  polygon->put_CustomDraw(VARIANT_TRUE);
  ComPtr<IStyles> own;
  polygon->get_Styles(own.put());
  own->put_PenWidth(3.5);
  // Its own styles handed back: copied before the record is replaced, the values stay.
  ASSERT_EQ(polygon->put_Styles(own.get()), S_OK);
  // Read from the engine shape instead of the styles object, because the put may have replaced the
  // record. A pen width of 3.5 shows that the values survived being both source and target.
  const CVTXDrawParameters* vp = polygons->GetShapes().GetHead()->GetPrivateVP();
  ASSERT_NE(vp, nullptr);
  EXPECT_EQ(vp->GetPenWidth(), 3.5);

  // A foreign object is no styles object.
  ComPtr<IStyles> foreign = polygon.as<IStyles>();
  EXPECT_FALSE(foreign);
  // The cast passes a polygon under the wrong interface type on purpose. The setter has to find
  // out what the object is before calling styles methods on it, and treats a stranger like a null
  // pointer.
  EXPECT_EQ(polygon->put_Styles(reinterpret_cast<IStyles*>(polygon.get())), E_POINTER);
}

TEST_F(ShapeTest, SelectChangeClassAndVisibility) {
  ComPtr<IPolygon> polygon = square();
  ComPtr<IPolygon> newer = square(20);
  // The factory puts new shapes first, so the later square is at index 0 and the polygon under
  // test at index 1.
  CVTXObject* shape = polygons->GetShapes().FindIndex(1);
  ASSERT_EQ(polygon->Select(static_cast<KvtSelectionEnum>(0)), S_OK);
  VARIANT_BOOL selected = 0;
  polygon->get_Selected(&selected);
  EXPECT_EQ(selected, VARIANT_TRUE);
  polygon->Unselect();
  polygon->get_Selected(&selected);
  EXPECT_EQ(selected, VARIANT_FALSE);

  // A null class is an illegal argument here, unlike put_Styles, which answers null with
  // E_POINTER.
  EXPECT_EQ(polygon->ChangeClass(nullptr), kIllegalArgument);
  ComPtr<IClass> lines = s.newClass(ciLine)->GetInterface();
  // A polygon cannot move to a line class. The check after it makes sure that the refused calls
  // left the shape where it was.
  EXPECT_EQ(polygon->ChangeClass(lines.get()), kIllegalArgument);
  EXPECT_EQ(shape->GetType(), polygons);
  CVTXType* otherPolygons = s.newClass(ciPolygon);
  // A second class of the same kind is accepted. Both sides must follow: the engine shape's type
  // and the Parent seen by clients.
  ASSERT_EQ(polygon->ChangeClass(otherPolygons->GetInterface().get()), S_OK);
  EXPECT_EQ(shape->GetType(), otherPolygons);
  ComPtr<IClass> parent;
  polygon->get_Parent(parent.put());
  EXPECT_EQ(static_cast<void*>(parent.get()), static_cast<void*>(otherPolygons->GetInterface().get()));

  // Stricter than put_CustomDraw, where 1 counts as true: here 1 leaves the shape hidden.
  polygon->put_Visible(1);  // only True (−1) shows
  EXPECT_FALSE(shape->GetShapeVisible());
  polygon->put_Visible(VARIANT_TRUE);
  EXPECT_TRUE(shape->GetShapeVisible());
}

TEST_F(ShapeTest, CloneGoesLastWhileFactoriesPutFirst) {
  ComPtr<IPolygon> first = square();
  ComPtr<IPolygon> second = square(20);
  // The second square pushed the first from index 0 to 1. The clone then takes index 2, the end of
  // the list, so making a copy leaves the positions of the existing shapes alone.
  EXPECT_EQ(index(second.get()), 0);
  EXPECT_EQ(index(first.get()), 1);
  ComPtr<IShape> copy;
  ASSERT_EQ(first->Clone(copy.put()), S_OK);
  EXPECT_EQ(index(copy.get()), 2);
  EXPECT_EQ(nodes(copy.as<IPolygon>().get()), nodes(first.get()));

  ComPtr<IParameters> params;
  ASSERT_EQ(first->get_Parameters(params.put()), S_OK);
  ComPtr<IDispatch> owner;
  params->get_Parent(owner.put());
  // The owner arrives as IDispatch and the shape is held as IPolygon. Two interfaces of one COM
  // object may have different addresses, so identity is asked of sameObject instead of comparing
  // pointers.
  EXPECT_TRUE(platform::com::sameObject(owner.get(), first.get()));
}

TEST_F(ShapeTest, AddNodeByIndex) {
  const struct {
    // The square has nodes 0 to 3. An index from 0 to 3 inserts before that node; 4 equals the
    // count and so appends, as do the negative values. Whatever the index, five nodes result.
    LONG index;
    std::size_t landsAt;
  } cases[] = {{0, 0}, {3, 3}, {4, 4}, {-5, 4}, {-1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ComPtr<IPolygon> p = square();
    ASSERT_EQ(p->AddNode(77, 88, c.index), S_OK);
    const auto n = nodes(p.get());
    // Stops this test if the count is wrong, because the next line indexes the vector without a
    // range check.
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(n[c.landsAt], std::pair(77.0, 88.0));
  }
}

TEST_F(ShapeTest, LateBoundAddNodeDefaultsLastAndRemoveNodeReportsItsError) {
  ComPtr<IPolygon> p = square();
  Variant args[2] = {Variant(6.0), Variant(5.0)};  // reversed: Y, then X
  // Two arguments are passed and the index is left out. The dispatch layer has to fill in its
  // default, which appends the node.
  DISPPARAMS params{args, nullptr, 2, 0};
  EXCEPINFO exception{};
  UINT argError = 0;
  ASSERT_EQ(p->Invoke(0xCA, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &exception, &argError), S_OK);
  // Automation passes arguments last to first, so 6 is Y and 5 is X; reading them in array order
  // would give (6, 5).
  EXPECT_EQ(nodes(p.get()).back(), std::pair(5.0, 6.0));

  Variant index(int32_t{99});
  DISPPARAMS removeParams{&index, nullptr, 1, 0};
  // Through Invoke the method's own error is not the return value. The caller sees
  // DISP_E_EXCEPTION and finds the error code and text in the exception record.
  EXPECT_EQ(p->Invoke(0xCB, IID_NULL, 0, DISPATCH_METHOD, &removeParams, nullptr, &exception, &argError),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, static_cast<SCODE>(0x800A6002));
  EXPECT_EQ(platform::com::bstrToUtf8(exception.bstrDescription), "Invalid index.");
  // The caller owns the strings in the record, and the record is passed to Invoke again below.
  ClearExcepInfo(&exception);
  EXPECT_EQ(nodes(p.get()).size(), 5u);

  // IShape's members answer through the kind's dispatch too.
  p->put_Name(Bstr::fromUtf8("gis|12").get());
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant name;
  // DISPID 0 is the default member in Automation. On a polygon it leads to Name, a member
  // inherited from IShape.
  ASSERT_EQ(p->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &name, &exception, &argError), S_OK);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(platform::com::bstrToUtf8(name.bstrVal), "gis|12");
}

TEST_F(ShapeTest, NodeArraysAndSingleNodes) {
  ComPtr<IPolygon> p = square();
  const auto kept = nodes(p.get());
  // Two points are too few for a polygon, while the triangle below is accepted. Neither this array
  // nor the plain number may disturb the nodes already there.
  EXPECT_EQ(p->put_Nodes(arrayVariant(pointArray({{0, 0}, {1, 1}}))), kIllegalArgument);
  EXPECT_EQ(p->put_Nodes(Variant(1.0)), kIllegalArgument);
  EXPECT_EQ(nodes(p.get()), kept);

  // A one-based array passed by reference, as a one-based client language builds it.
  SAFEARRAY* triangle = pointArray({{0, 0}, {4, 0}, {0, 3}}, 1, 1);
  // A plain VARIANT holding the address of the array pointer does not own the array, so the test
  // destroys it by hand. That happens before the nodes are read back, which shows that the polygon
  // copied the values.
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
  byRef.pparray = &triangle;
  ASSERT_EQ(p->put_Nodes(byRef), S_OK);
  SafeArrayDestroy(triangle);
  EXPECT_EQ(nodes(p.get()), (std::vector<std::pair<double, double>>{{0, 0}, {4, 0}, {0, 3}}));

  // Node 1 is (4, 0). Writing X makes it (9, 0), and Y must come through unchanged.
  ASSERT_EQ(p->put_NodeX(1, 9), S_OK);
  double y = 0;
  p->get_NodeY(1, &y);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(nodes(p.get())[1], std::pair(9.0, 0.0));
  // Three nodes make 2 the last valid index, so 3 is just past the end. Single-node access has no
  // shorthand for the last node: -1 is an error here, although AddNode accepts it.
  EXPECT_EQ(p->put_NodeY(3, 1), kInvalidIndex);
  double x = 0;
  EXPECT_EQ(p->get_NodeX(-1, &x), kInvalidIndex);
  EXPECT_EQ(p->RemoveNode(3), kInvalidIndex);
  // Removing a node may take the polygon below the three points that put_Nodes demands.
  EXPECT_EQ(p->RemoveNode(0), S_OK);
  EXPECT_EQ(nodes(p.get()).size(), 2u);

  // Control points exist only on curved contours.
  EXPECT_EQ(p->get_ControlPointX(0, cpAfter, &x), kIllegalArgument);

  ComPtr<IPolygon> empty;
  factory->CreateEmpty(empty.put());
  Variant none;
  ASSERT_EQ(empty->get_Nodes(&none), S_OK);
  // A polygon without nodes still gives an array, so clients can ask for its bounds without a
  // special case. The first dimension counts nodes and is 0; the second holds x and y and stays 2.
  ASSERT_EQ(none.vt, VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(platform::com::safeArrayCount(none.parray, 1), 0);
  EXPECT_EQ(platform::com::safeArrayCount(none.parray, 2), 2);
}

TEST_F(ShapeTest, ControlPointsOfACurvedPolygon) {
  ComPtr<IPolygon> p = square();
  // The contour kind is a drawing style, so the polygon needs parameters of its own before its
  // contour can be made curved.
  p->put_CustomDraw(VARIANT_TRUE);
  ComPtr<IStyles> styles;
  p->get_Styles(styles.put());
  ASSERT_EQ(styles->put_ContourKind(ckBezierLine), S_OK);
  LONG points = 0, nodeCount = 0;
  p->get_ControlPointsCount(&points);
  p->get_NodesCount(&nodeCount);
  EXPECT_EQ(nodeCount, 4);
  // The curve adds control points to the point list while the node count stays at 4. The exact
  // number is left open here.
  EXPECT_GT(points, nodeCount);

  double x = 0, y = 0;
  // Y is read before X is written, so that the comparison below can show that moving one
  // coordinate leaves the other alone.
  ASSERT_EQ(p->get_ControlPointY(1, cpAfter, &y), S_OK);
  ASSERT_EQ(p->put_ControlPointX(1, cpAfter, 42), S_OK);
  p->get_ControlPointX(1, cpAfter, &x);
  double yAfter = 0;
  p->get_ControlPointY(1, cpAfter, &yAfter);
  EXPECT_EQ(x, 42);
  EXPECT_EQ(yAfter, y);
  // The square has four nodes, so 9 is out of range. Control points report this as an illegal
  // argument, not as the invalid index used for nodes.
  EXPECT_EQ(p->get_ControlPointX(9, cpAfter, &x), kIllegalArgument);

  // The whole point list round-trips through ControlPoints.
  Variant all;
  ASSERT_EQ(p->get_ControlPoints(&all), S_OK);
  const auto before = pointsOf(all);
  ASSERT_EQ(p->put_ControlPoints(all), S_OK);
  Variant again;
  p->get_ControlPoints(&again);
  // The list already contains the moved control point with x 42, so the exact match also covers a
  // curve that was edited by hand.
  EXPECT_EQ(pointsOf(again), before);
}

TEST_F(ShapeTest, LinesTakeTwoPoints) {
  auto lines = s.classObject<ILineClass>(s.newClass(ciLine));
  ComPtr<ILine> line;
  // A null point array is allowed and makes a line without points to be filled in later.
  ASSERT_EQ(lines->Create(nullptr, line.put()), S_OK);
  // The minimum depends on the kind: a line takes two points, which a polygon refuses, but not
  // one.
  EXPECT_EQ(line->put_Nodes(arrayVariant(pointArray({{0, 0}}))), kIllegalArgument);
  ASSERT_EQ(line->put_Nodes(arrayVariant(pointArray({{0, 0}, {5, 5}}))), S_OK);
  LONG count = 0;
  line->get_NodesCount(&count);
  EXPECT_EQ(count, 2);
}

TEST(ShapeKinds, TextMovesWholeAndArcEndsStandAlone) {
  Scene s;
  auto texts = s.classObject<ITextClass>(s.newClass(ciText));
  ComPtr<IText> text;
  // The text is Cyrillic, so a wrong conversion on the way in or out would show in the comparison
  // further down.
  ASSERT_EQ(texts->Create(10, 20, Bstr::fromUtf8("Улица").get(), text.put()), S_OK);
  auto* engineText = dynamic_cast<CVTXText*>(s.layer->GetDrawOrder().back()->GetShapes().GetHead());
  ASSERT_NE(engineText, nullptr);
  EXPECT_EQ(engineText->GetOrigin(), (CDPoint{10, 20}));
  const auto corners = engineText->GetCorners();
  // The width before the move, taken between the first two corners. Moving the text must shift its
  // corners together, so the width afterwards may differ by rounding alone.
  const double width = corners[1].x - corners[0].x;
  ASSERT_EQ(text->put_X(15), S_OK);
  Bstr string;
  text->get_Text(string.put());
  EXPECT_EQ(string.utf8(), "Улица");
  EXPECT_EQ(engineText->GetOrigin(), (CDPoint{15, 20}));
  EXPECT_DOUBLE_EQ(engineText->GetCorners()[1].x - engineText->GetCorners()[0].x, width);

  auto arcs = s.classObject<IArcClass>(s.newClass(ciArc));
  ComPtr<IArc> arc;
  ASSERT_EQ(arcs->Create(static_cast<KvtArcTypeEnum>(0), 0, 0, 10, 10, 0, 1.5, arc.put()), S_OK);
  ComPtr<IPoint> begin;
  // Begin gives a point detached from the arc. Its x is read before and after the arc moves and
  // must not change; writing -5 into the point must likewise leave the arc at 100.
  ASSERT_EQ(arc->get_Begin(begin.put()), S_OK);
  double x0 = 0, x1 = 0;
  begin->get_X(&x0);
  arc->put_X(100);
  begin->get_X(&x1);
  EXPECT_EQ(x0, x1);
  begin->put_X(-5);
  double arcX = 0;
  arc->get_X(&arcX);
  EXPECT_EQ(arcX, 100);

  // Clockwise swaps the ends.
  ComPtr<IPoint> end;
  // The end is read before the direction is reversed and the beginning afterwards. As the points
  // are detached, the first keeps its old position and the two can be compared.
  arc->get_End(end.put());
  arc->put_IsClockWise(1);  // any non-zero value
  ComPtr<IPoint> swapped;
  arc->get_Begin(swapped.put());
  double endX = 0, swappedX = 0, endY = 0, swappedY = 0;
  end->get_X(&endX);
  end->get_Y(&endY);
  swapped->get_X(&swappedX);
  swapped->get_Y(&swappedY);
  EXPECT_EQ(std::pair(endX, endY), std::pair(swappedX, swappedY));

  auto rectangles = s.classObject<IRectangleClass>(s.newClass(ciRectangle));
  ComPtr<IRectangle> rect;
  ASSERT_EQ(rectangles->Create(1, 2, 3, 4, Bstr::fromUtf8("").get(), rect.put()), S_OK);
  double width2 = 0;
  rect->get_Width(&width2);
  EXPECT_EQ(width2, 3);
  // Moves the rectangle vertically, from (1, 2) to (1, 7); x is read again to show that it stays.
  rect->put_Y(7);
  double rx = 0, ry = 0;
  rect->get_X(&rx);
  rect->get_Y(&ry);
  EXPECT_EQ(std::pair(rx, ry), std::pair(1.0, 7.0));
}

}  // namespace

namespace {

// Groups and their possible members come from two classes of one scene. Tests that need a shape
// from elsewhere make a second layer themselves.
struct GroupTest : ::testing::Test {
  Scene s;
  ComPtr<IGroupClass> groups = s.classObject<IGroupClass>(s.newClass(ciGroup));
  ComPtr<IPolygonClass> polygons = s.classObject<IPolygonClass>(s.newClass(ciPolygon));

  ComPtr<IGroup> group() {
    ComPtr<IGroup> g;
    // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_EQ(groups->CreateEmpty(g.put()), S_OK);
    return g;
  }
  // Polygons without nodes are enough, as these tests look at membership and not at geometry.
  ComPtr<IShape> polygon() {
    ComPtr<IPolygon> p;
    polygons->CreateEmpty(p.put());
    return p.as<IShape>();
  }
};

TEST_F(GroupTest, MembersJoinOnceAndNeverInALoop) {
  ComPtr<IGroup> outer = group(), inner = group();
  ComPtr<IShape> member = polygon();
  ASSERT_EQ(outer->AddMember(inner.get()), S_OK);
  ASSERT_EQ(inner->AddMember(member.get()), S_OK);

  const HRESULT refused = static_cast<HRESULT>(0x800A600A);
  EXPECT_EQ(inner->AddMember(member.get()), refused);  // already in a group
  EXPECT_EQ(inner->AddMember(inner.get()), refused);   // itself
  // The inner group has to be free of the outer one before the nesting can be turned round.
  // Afterwards it contains both the polygon and the outer group, and adding it to the outer group
  // would close a loop.
  outer->RemoveMember(inner.get());
  ASSERT_EQ(inner->AddMember(outer.get()), S_OK);
  EXPECT_EQ(outer->AddMember(inner.get()), refused);  // the group that contains it
  EXPECT_EQ(takeError().description, "Shape is already included in the group or belongs to the other layer.");

  // This polygon is new and in no group, so its layer is the one reason left for refusing it.
  CVTXLayer* otherLayer = s.f.doc->CreateLayer(-1);
  auto foreignClass = otherLayer->CreateType(ciPolygon, -1, nullptr, -1)->GetInterface().as<IPolygonClass>();
  ComPtr<IPolygon> foreign;
  foreignClass->CreateEmpty(foreign.put());
  EXPECT_EQ(outer->AddMember(foreign.get()), refused);
  EXPECT_EQ(outer->AddMember(nullptr), E_POINTER);

  // Group and RootGroup follow the nesting; a member cannot be selected on its own.
  ComPtr<IGroup> direct, root;
  member->get_Group(direct.put());
  member->get_RootGroup(root.put());
  // The inner group was taken out of the outer one above and now stands at the top, so the direct
  // group and the root group are the same object.
  EXPECT_EQ(direct.get(), inner.get());
  EXPECT_EQ(root.get(), inner.get());
  EXPECT_EQ(member->Select(static_cast<KvtSelectionEnum>(0)), static_cast<HRESULT>(0x800A6003));
}

TEST_F(GroupTest, RemovingMembers) {
  ComPtr<IGroup> g = group();
  ComPtr<IShape> a = polygon(), b = polygon();
  g->AddMember(a.get());
  g->AddMember(b.get());
  EXPECT_EQ(g->RemoveMember(a.get()), S_OK);
  // The first removal set the shape free, so repeating it is an error and not a silent success.
  EXPECT_EQ(g->RemoveMember(a.get()), static_cast<HRESULT>(0x800A600B));
  ASSERT_EQ(g->RemoveAllMembers(), S_OK);
  ComPtr<IGroup> none;
  // A shape outside any group answers with success and a null group.
  b->get_Group(none.put());
  EXPECT_FALSE(none);
}

TEST_F(GroupTest, MembersIsALiveCollectionAndCreateTakesOne) {
  ComPtr<IGroup> g = group();
  ComPtr<IShapes> members, again;
  ASSERT_EQ(g->get_Members(members.put()), S_OK);
  ASSERT_EQ(g->get_Members(again.put()), S_OK);
  // Repeated requests give one shared collection while it is held.
  EXPECT_EQ(members.get(), again.get());
  ComPtr<IShape> a = polygon();
  // The shape joins after the collection was handed out, so a count of 1 shows that the collection
  // reads the group's list and is no snapshot.
  g->AddMember(a.get());
  LONG count = 0;
  members->get_Count(&count);
  EXPECT_EQ(count, 1);
  ComPtr<IShape> first;
  ASSERT_EQ(members->Item(Variant(int32_t{0}), first.put()), S_OK);
  EXPECT_EQ(first.get(), a.get());
  ComPtr<IDispatch> parent;
  members->get_Parent(parent.put());
  EXPECT_EQ(parent.get(), g.as<IDispatch>().get());

  // A group made from a collection: the polygon class's shapes (the one in a group is refused).
  ComPtr<IShape> b = polygon(), c = polygon();
  ComPtr<IShapes> loose;
  polygons.as<IClass>()->get_Shapes(loose.put());
  ComPtr<IGroup> made;
  // The class holds three polygons, and the first still belongs to the group. One member that
  // cannot join makes the whole creation fail; once it is released, the same call succeeds with
  // three members.
  EXPECT_EQ(groups->Create(loose.get(), made.put()), kIllegalArgument);
  g->RemoveAllMembers();
  ASSERT_EQ(groups->Create(loose.get(), made.put()), S_OK);
  ComPtr<IShapes> madeMembers;
  made->get_Members(madeMembers.put());
  madeMembers->get_Count(&count);
  EXPECT_EQ(count, 3);

  // Nothing, and collections that are no engine shape list, are refused.
  ComPtr<IGroup> none;
  EXPECT_EQ(groups->Create(nullptr, none.put()), kIllegalArgument);
  // A collection created directly by its class id is not attached to a shape list, so there is
  // nothing to build a group from.
  ComPtr<IShapes> unbound = VTXGlobalNS::CreateInstance(CLSID_Shapes).as<IShapes>();
  EXPECT_EQ(groups->Create(unbound.get(), none.put()), kIllegalArgument);
  // A search result whose shape was deleted since: refused, the gone shape never reaches the engine.
  ComPtr<IShape> d = polygon(), e = polygon();
  d->put_Name(Bstr::fromUtf8("pair").get());
  e->put_Name(Bstr::fromUtf8("pair").get());
  ComPtr<IShapes> found;
  ASSERT_EQ(loose->Find(Variant::fromCp1251("pair"), found.put()), S_OK);
  found->get_Count(&count);
  ASSERT_EQ(count, 2);
  // The search result still lists both shapes when one of them goes, so its count of 2 no longer
  // matches what exists.
  d->Delete();
  EXPECT_EQ(groups->Create(found.get(), none.put()), kIllegalArgument);
  EXPECT_FALSE(none);

  // The members collection goes with its group.
  ASSERT_EQ(g.as<IShape>()->Delete(), S_OK);
  EXPECT_EQ(members->get_Count(&count), kDestroyed);
}

TEST(Compositions, CreatePlacesByOffsetAndMasterListsComeFromShapeArrays) {
  Scene s;
  CVTXType* patternClass = s.newClass(ciComposition);
  auto compositions = s.classObject<ICompositionClass>(patternClass);
  auto polygons = s.classObject<IPolygonClass>(s.newClass(ciPolygon));
  Variant triangle = arrayVariant(pointArray({{0, 0}, {4, 0}, {0, 3}}));
  ComPtr<IPolygon> master;
  ASSERT_EQ(polygons->Create(&triangle, master.put()), S_OK);

  // Not an array of shapes: refused, the master list stays as it was.
  Variant empty = arrayVariant(SafeArrayCreateVector(VT_VARIANT, 0, 0));
  EXPECT_EQ(compositions->ShapesListFromArray(&empty), kIllegalArgument);
  // A shape at index 0 and a number at index 1: a valid start does not help, one wrong element
  // refuses the whole array. SafeArrayPutElement copies the variant, so the same shape element can
  // be used again below.
  SAFEARRAY* mixed = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  LONG at = 0;
  Variant shapeElement(static_cast<IDispatch*>(master.get()));
  SafeArrayPutElement(mixed, &at, &shapeElement);
  at = 1;
  Variant number(1.0);
  SafeArrayPutElement(mixed, &at, &number);
  Variant mixedArray = arrayVariant(mixed);
  EXPECT_EQ(compositions->ShapesListFromArray(&mixedArray), kIllegalArgument);
  EXPECT_EQ(compositions->ShapesListFromArray(&triangle), kIllegalArgument);  // 2-D
  // Checked after three different refusals, so none of them may have left a partly filled list.
  EXPECT_TRUE(dynamic_cast<CVTXPatternType*>(patternClass)->GetMasterList().empty());

  SAFEARRAY* one = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  at = 0;
  SafeArrayPutElement(one, &at, &shapeElement);
  Variant shapes = arrayVariant(one);
  ASSERT_EQ(compositions->ShapesListFromArray(&shapes), S_OK);
  EXPECT_EQ(dynamic_cast<CVTXPatternType*>(patternClass)->GetMasterList().size(), 1u);

  // The origin turns offsets into positions: creating at offset 5 gives x 100 + 5 = 105. The
  // properties work in positions, so putting y to 250 stores the offset 250 - 200 = 50.
  dynamic_cast<CVTXPatternType*>(patternClass)->SetOrigin(CDPoint{100, 200});
  ComPtr<IComposition> composition;
  ASSERT_EQ(compositions->Create(5, 6, 2, composition.put()), S_OK);
  double x = 0, scale = 0;
  composition->get_X(&x);
  composition->get_Scale(&scale);
  EXPECT_EQ(x, 105);
  EXPECT_EQ(scale, 2);
  composition->put_Y(250);
  auto* engine = dynamic_cast<CVTXPattern*>(patternClass->GetShapes().GetHead());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->GetTransInfo().dy, 50);

  ComPtr<IComposition> unusable;
  // A scale of zero is refused. The count is checked too, because a failed creation must not leave
  // a half-made shape in the class.
  EXPECT_EQ(compositions->Create(0, 0, 0, unusable.put()), kIllegalArgument);
  EXPECT_EQ(patternClass->GetShapes().GetCount(), 1u);

  compositions->put_UseAsContour(VARIANT_TRUE);
  VARIANT_BOOL contour = 0;
  compositions->get_UseAsContour(&contour);
  EXPECT_EQ(contour, VARIANT_TRUE);
}

TEST(Compositions, ShapesListAndRestoreShapesGoThroughCollections) {
  Scene s;
  CVTXType* patternClass = s.newClass(ciComposition);
  auto& patterns = *dynamic_cast<CVTXPatternType*>(patternClass);
  auto compositions = s.classObject<ICompositionClass>(patternClass);
  CVTXType* polygonClass = s.newClass(ciPolygon);
  auto polygons = s.classObject<IPolygonClass>(polygonClass);
  Variant triangle = arrayVariant(pointArray({{0, 0}, {4, 0}, {0, 3}}));
  Variant square = arrayVariant(pointArray({{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
  ComPtr<IPolygon> p1, p2;
  ASSERT_EQ(polygons->Create(&triangle, p1.put()), S_OK);
  ASSERT_EQ(polygons->Create(&square, p2.put()), S_OK);

  ComPtr<IShapes> masters;
  // Taken while the class has no masters and kept for the rest of the test, so that later counts
  // show whether the collection follows the list.
  ASSERT_EQ(compositions->get_ShapesList(masters.put()), S_OK);
  LONG count = -1;
  masters->get_Count(&count);
  EXPECT_EQ(count, 0);

  // Put from the polygon class's shapes: the masters are copies of both; the live list shows them.
  ComPtr<IShapes> source;
  polygons.as<IClass>()->get_Shapes(source.put());
  ASSERT_EQ(compositions->put_ShapesList(source.get()), S_OK);
  masters->get_Count(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(patterns.GetMasterList().size(), 2u);

  // Putting the class's own list back keeps it; Nothing and a foreign list are refused unchanged.
  const CVTXObjectList before = patterns.GetMasterList();
  // Source and target are the same list here. Clearing the target before reading the source would
  // leave no masters instead of two.
  EXPECT_EQ(compositions->put_ShapesList(masters.get()), S_OK);
  EXPECT_EQ(patterns.GetMasterList().size(), 2u);
  EXPECT_EQ(compositions->put_ShapesList(nullptr), kIllegalArgument);
  ComPtr<IShapes> unbound = VTXGlobalNS::CreateInstance(CLSID_Shapes).as<IShapes>();
  EXPECT_EQ(compositions->put_ShapesList(unbound.get()), kIllegalArgument);
  EXPECT_EQ(patterns.GetMasterList().size(), 2u);

  // RestoreShapes: new shapes in their classes, in a collection owned by the composition.
  ComPtr<IComposition> composition;
  ASSERT_EQ(compositions->Create(10, 20, 1, composition.put()), S_OK);
  // The count is taken just before restoring, so the two new polygons can be told apart from those
  // already in the class.
  const std::size_t polygonsBefore = polygonClass->GetShapes().GetCount();
  ComPtr<IShapes> restored;
  ASSERT_EQ(composition->RestoreShapes(restored.put()), S_OK);
  restored->get_Count(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(polygonClass->GetShapes().GetCount(), polygonsBefore + 2);
  ComPtr<IDispatch> parent;
  restored->get_Parent(parent.put());
  EXPECT_EQ(parent.get(), composition.as<IDispatch>().get());
  ComPtr<IShape> copy;
  ASSERT_EQ(restored->Item(Variant(int32_t{0}), copy.put()), S_OK);
  // Placed as the composition shows it: both masters start where the composition does.
  double left = 0, compositionLeft = -1;
  copy->get_AreaLeft(&left);
  composition.as<IShape>()->get_AreaLeft(&compositionLeft);
  EXPECT_DOUBLE_EQ(left, compositionLeft);
  // Both masters begin at x 0, so a left edge beyond 9 shows that the composition's offset of 10
  // was applied.
  EXPECT_GT(left, 9);
  // The collection owns its list, not the shapes: they stay when it goes.
  copy = nullptr;
  restored = nullptr;
  EXPECT_EQ(polygonClass->GetShapes().GetCount(), polygonsBefore + 2);
}

}  // namespace
