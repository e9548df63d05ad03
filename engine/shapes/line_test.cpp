/*
 * Checks the line shape from node editing to drawing, copying and records. The lines are built
 * node by node or from a contour, under a class whose tension selects broken, cardinal or Bezier
 * reading, and the tests compare the exact points, area or recorded canvas calls. Several tests
 * alter the parameters of the class or the shape and expect the points to be re-formed. The last
 * ones work on record bytes, replacing the points to see which damage is refused on reading and
 * which is kept but not drawn.
 */
#include "engine/shapes/line.h"

#include "engine/shapes/primitives_testing.h"

#include <random>

using namespace primitives_testing;
using platform::gfx::CanvasCall;
using platform::gfx::RecordingCanvas;

namespace {

class Lines : public PrimitivesTest {
 protected:
  // Each call makes a class of its own, so a change to one line's class does not reach the other
  // lines of the test. Nodes are added at the tail, which leaves the area to be measured on
  // demand.
  CVTXLine* lineWith(double tension, const CDPointList& nodes) {
    auto* line = make<CVTXLine>(makeClass<CVTXLineType>(tension));
    for (const CDPoint& p : nodes) line->AddNode(p, cpTail);
    return line;
  }
};

TEST_F(Lines, CardinalNodesBringTheirControls) {
  CVTXLine* line = lineWith(0.5, {{0, 0}, {3, 0}});
  // The first segment gets straight controls at the thirds of its chord, whatever the tension.
  expectPoints(line->GetPoints(), {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  ASSERT_TRUE(line->AddNode({3, 3}, cpTail));
  // At tension 0.5 the factor is 1/6. The middle node (3,0) lies between (0,0) and (3,3), so its
  // controls are offset by (0.5,0.5) to either side, and the new end gets (3,2.5), a sixth of the
  // way back.
  expectPoints(line->GetPoints(), {{0, 0}, {1, 0}, {2.5, -0.5}, {3, 0}, {3.5, 0.5}, {3, 2.5}, {3, 3}});

  // The same node added at the head mirrors the layout.
  CVTXLine* mirrored = lineWith(0.5, {{3, 0}, {0, 0}});
  ASSERT_TRUE(mirrored->AddNode({3, 3}, cpHead));
  expectPoints(mirrored->GetPoints(), {{3, 3}, {3, 2.5}, {3.5, 0.5}, {3, 0}, {2.5, -0.5}, {1, 0}, {0, 0}});
  EXPECT_EQ(line->GetContourKind(), ckCardinalSpline);
  // A position other than head or tail is refused.
  EXPECT_FALSE(line->AddNode({9, 9}, KvtPosEnum(5)));
}

TEST_F(Lines, NodesAndControlsOfTheLayouts) {
  CVTXLine* curved = lineWith(-1, {{0, 0}, {3, 0}, {3, 3}});
  // Three nodes with two controls in each of two segments: 3 * 3 - 2 = 7.
  ASSERT_EQ(curved->GetPointCount(), 7);
  EXPECT_EQ(curved->GetNodeCount(), 3);
  CDPoint p;
  ASSERT_TRUE(curved->GetNode(1, p));
  EXPECT_EQ(p, curved->GetPoints()[3]);
  EXPECT_FALSE(curved->GetNode(3, p));
  EXPECT_FALSE(curved->GetNode(-1, p));
  // An open line has no control before its first node and none after its last.
  EXPECT_FALSE(curved->GetCtrlPoint(0, cpBefore, p));
  EXPECT_FALSE(curved->GetCtrlPoint(2, cpAfter, p));
  EXPECT_FALSE(curved->GetCtrlPoint(1, KvtPosEnum(7), p));
  ASSERT_TRUE(curved->GetCtrlPoint(1, cpBefore, p));
  EXPECT_EQ(p, curved->GetPoints()[2]);
  ASSERT_TRUE(curved->GetCtrlPoint(1, cpAfter, p));
  EXPECT_EQ(p, curved->GetPoints()[4]);

  CVTXLine* single = lineWith(0.5, {{1, 1}});
  EXPECT_EQ(single->GetNodeCount(), 1);
  CDPointList contour;
  single->GetContour(contour);
  // One node without controls is a valid state of a curved line, although AutoCheck asks for a
  // whole segment.
  expectPoints(contour, {{1, 1}});

  CVTXLine* broken = lineWith(0, {{0, 0}, {3, 0}, {3, 3}});
  EXPECT_EQ(broken->GetNodeCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(broken->GetCtrlPoint(i, cpBefore, p));
    EXPECT_FALSE(broken->GetCtrlPoint(i, cpAfter, p));
  }
  EXPECT_EQ(broken->GetContourKind(), ckBrokenLine);
}

TEST_F(Lines, SetControlPointsStayOnlyOnBezierLines) {
  for (double tension : {0.5, -1.0}) {
    SCOPED_TRACE(tension);
    CVTXLine* line = lineWith(tension, {{0, 0}, {3, 0}, {3, 3}});
    // Point 4 is the control after node 1, the one that is set next.
    const CDPoint before = line->GetPoints()[4];
    ASSERT_TRUE(line->SetCtrlPoint(1, {7, 7}, cpAfter));
    if (tension > 0) {
      // The call succeeds on a cardinal spline too, but the control is computed again from the
      // nodes and ends up where it was.
      expectNear(line->GetPoints()[4], before);
    } else {
      expectNear(line->GetPoints()[4], {7, 7});
    }
  }
}

TEST_F(Lines, TensionChangesReformTheContour) {
  CVTXLineType* type = makeClass<CVTXLineType>(0);
  auto* line = make<CVTXLine>(type);
  line->SetContour({{0, 0}, {3, 0}, {3, 6}});
  CVTXDrawParameters vp = type->GetViewParams();
  vp.SetTension(-1);
  // Setting the parameters of the class re-forms the lines that take their tension from it.
  type->SetViewParams(vp);
  // A Bezier line of straight segments: the former broken line.
  expectPoints(line->GetPoints(), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 2}, {3, 4}, {3, 6}});

  // The bent control shows that the change back to tension 0 keeps the nodes and drops the
  // controls, edited or not.
  line->SetCtrlPoint(0, {5, 5}, cpAfter);
  vp.SetTension(0);
  type->SetViewParams(vp);
  expectPoints(line->GetPoints(), {{0, 0}, {3, 0}, {3, 6}});

  // A shape with its own parameters does not follow its class.
  auto* own = make<CVTXLine>(type);
  // The class has tension 0 at this point, so the contour is held as two bare nodes.
  own->SetContour({{0, 0}, {3, 0}});
  CVTXDrawParameters privateVp;
  privateVp.SetTension(0);
  own->SetPrivateVP(&privateVp);
  vp.SetTension(0.5);
  type->SetViewParams(vp);
  EXPECT_EQ(own->GetPointCount(), 2);
  // The line without its own parameters went from 3 nodes to 7 points, while the other kept its 2.
  EXPECT_EQ(line->GetPointCount(), 7);
}

TEST_F(Lines, InsertAndRemoveKeepTheLayout) {
  CVTXLine* line = lineWith(0.5, {{0, 0}, {6, 0}, {6, 6}});
  ASSERT_TRUE(line->InsertNode({3, 1}, cpAfter, 0));
  // An inserted node brings its two controls, so 7 points become 10.
  EXPECT_EQ(line->GetPointCount(), 10);
  CDPoint p;
  ASSERT_TRUE(line->GetNode(1, p));
  expectNear(p, {3, 1});
  // Node 3 is now the last one, so this splits the final segment and does not extend the line.
  ASSERT_TRUE(line->InsertNode({6, 3}, cpBefore, 3));
  EXPECT_EQ(line->GetNodeCount(), 5);
  ASSERT_TRUE(line->GetNode(3, p));
  expectNear(p, {6, 3});
  // Node 2 is the old corner (6,0); both inserted nodes must survive its removal.
  ASSERT_TRUE(line->RemoveNode(2));
  CDPointList nodes;
  line->GetContour(nodes);
  expectPoints(nodes, {{0, 0}, {3, 1}, {6, 3}, {6, 6}});

  CVTXLine* two = lineWith(-1, {{0, 0}, {3, 0}});
  // Removing one of two nodes takes three of the four points and leaves the other node alone.
  ASSERT_TRUE(two->RemoveNode(0));
  expectPoints(two->GetPoints(), {{3, 0}});

  CVTXLine* broken = lineWith(0, {{0, 0}, {3, 0}});
  ASSERT_TRUE(broken->InsertNode({1, 1}, cpAfter, 0));
  expectPoints(broken->GetPoints(), {{0, 0}, {1, 1}, {3, 0}});
}

TEST_F(Lines, OutOfRangeEditsChangeNothing) {
  CVTXLine* line = lineWith(0.5, {{0, 0}, {3, 0}, {3, 3}});
  // Kept so that one comparison at the end covers all the refused calls.
  const CDPointList before = line->GetPoints();
  CDPoint p;
  EXPECT_FALSE(line->InsertNode({1, 1}, cpAfter, 3));
  EXPECT_FALSE(line->InsertNode({1, 1}, KvtPosEnum(-1), 1));
  EXPECT_FALSE(line->RemoveNode(3));
  EXPECT_FALSE(line->RemoveNode(-1));
  EXPECT_FALSE(line->SetNode(4, {1, 1}));
  EXPECT_FALSE(line->SetCtrlPoint(2, {1, 1}, cpAfter));
  // Three points fit no curved layout, which needs 4, 7, 10 and so on.
  EXPECT_FALSE(line->SetPointList({{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_FALSE(line->SetContour({{0, 0}}));
  EXPECT_EQ(line->GetPoints(), before);
}

TEST_F(Lines, SetContourEqualsAddingNodeByNode) {
  // The fixed seed gives the same nodes on every run.
  std::mt19937 random(16);
  std::uniform_real_distribution<double> coordinate(-500, 500);
  CDPointList nodes(1000);
  for (CDPoint& p : nodes) p = {coordinate(random), coordinate(random)};
  for (double tension : {0.0, 0.5, -1.0}) {
    SCOPED_TRACE(tension);
    CVTXLineType* type = makeClass<CVTXLineType>(tension);
    auto* added = make<CVTXLine>(type);
    for (const CDPoint& p : nodes) added->AddNode(p, cpTail);
    auto* set = make<CVTXLine>(type);
    ASSERT_TRUE(set->SetContour(nodes));
    // The comparison is exact, without tolerance, because both ways go through the same steps for
    // each node.
    EXPECT_EQ(set->GetPoints(), added->GetPoints());
    // One area is measured when it is asked for here, the other was measured at the end of
    // SetContour.
    EXPECT_EQ(set->GetArea(), added->GetArea());
  }
}

TEST_F(Lines, OnePointLineHasAnAreaButNoStroke) {
  CVTXLine* line = lineWith(0, {{2, 3}});
  // The point grown by half the pen width, 0.1, on every side.
  EXPECT_EQ(line->GetArea(), (CDRect{1.9, 2.9, 2.1, 3.1}));
  EXPECT_FALSE(line->AutoCheck());
  // A single point has an area but no segment that could be hit.
  EXPECT_FALSE(line->HitTest({2, 3}));
  RecordingCanvas canvas;
  line->GetType()->DrawPlus(canvas, nullptr, {}, false, nullptr);
  line->DrawWF(canvas, {}, nullptr, nullptr, platform::gfx::Pen{});
  EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(Lines, HitsFollowTheStrokeWithinTolerance) {
  CVTXLine* broken = lineWith(0, {{0, 0}, {10, 0}});
  EXPECT_TRUE(broken->HitTest({5, 0.09}));  // within the pen's half width
  EXPECT_FALSE(broken->HitTest({5, 0.5}));
  CVTXLine* curved = lineWith(0.5, {{0, 0}, {5, 5}, {10, 0}});
  EXPECT_TRUE(curved->HitTest({5, 5}));
  // The point (5,2) lies inside the line's area but far below the curve, so the area test alone
  // must not decide.
  EXPECT_FALSE(curved->HitTest({5, 2}));

  CVTXDrawParameters noPen;
  noPen.SetNullPen(true);
  broken->SetPrivateVP(&noPen);
  EXPECT_FALSE(broken->HitTest({5, 0}));
  broken->SetShapeVisible(false);
  // With the pen of the class back in force, the hidden state is what refuses the hit.
  broken->SetPrivateVP(nullptr);
  EXPECT_FALSE(broken->HitTest({5, 0}));
}

TEST_F(Lines, StrokesWithCapsDashesAndSelection) {
  doc.attachWindow();
  CVTXLineType* type = makeClass<CVTXLineType>(0, 0.5);
  auto* line = make<CVTXLine>(type);
  line->SetContour({{0, 0}, {10, 0}});
  // A style and the cap and dash expected for it. Without cap bits the cap is round; the square
  // cap asked for with the dotted style comes out flat.
  struct Case {
    std::uint32_t style;
    platform::gfx::LineCap cap;
    platform::gfx::DashStyle dash;
  } cases[] = {
      {psSolid | kPenEndCapFlat, platform::gfx::LineCap::Flat, platform::gfx::DashStyle::Solid},
      {psDash, platform::gfx::LineCap::Round, platform::gfx::DashStyle::Dash},
      {psDot | kPenEndCapSquare, platform::gfx::LineCap::Flat, platform::gfx::DashStyle::Dot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    CVTXDrawParameters vp = type->GetViewParams();
    vp.SetPenStyle(c.style);
    type->SetViewParams(vp);
    RecordingCanvas canvas;
    type->DrawPlus(canvas, nullptr, {}, false, nullptr);
    const CanvasCall& stroke = only(canvas, CanvasCall::Kind::Stroke);
    EXPECT_EQ(stroke.pen.cap, c.cap);
    EXPECT_EQ(stroke.pen.dash, c.dash);
    EXPECT_DOUBLE_EQ(stroke.pen.width, 5);  // 0.5 units at 10 pixels a unit
  }
  // A selected line is stroked twice: first with its own pen, then with the selection brush.
  line->SetState(ssSelected);
  RecordingCanvas canvas;
  type->DrawPlus(canvas, nullptr, {}, false, nullptr);
  const auto strokes = canvas.of(CanvasCall::Kind::Stroke);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[1]->pen.brush.kind, doc.selectionBrush->kind);
  EXPECT_TRUE(canvas.of(CanvasCall::Kind::Fill).empty()) << "lines are never filled";
}

TEST_F(Lines, PlacementsClassesAndCopies) {
  CVTXLine* line = lineWith(0, {{1, 0}, {3, 0}});
  TRANSINFO t;
  t.dx = 10;
  t.dy = 20;
  t.scale = 2;
  t.angle = kPi / 2;
  line->Transform(t, {});
  // The points are scaled by 2, turned and then shifted. The quarter turn sends (1,0) to (0,-1),
  // so the first point becomes (10, 20 - 2) and the second (10, 20 - 6).
  expectPoints(line->GetPoints(), {{10, 18}, {10, 14}});
  EXPECT_DOUBLE_EQ(line->GetAngle(), kPi / 2);
  EXPECT_EQ(line->GetArea(), (CDRect{9.9, 13.9, 10.1, 18.1}));
  line->Move({1, 1});
  // Moving shifts the area by the same amount as the points.
  EXPECT_EQ(line->GetArea(), (CDRect{10.9, 14.9, 11.1, 19.1}));

  // Moving to a class of another tension re-forms the points.
  CVTXLineType* curved = makeClass<CVTXLineType>(0.5);
  ASSERT_TRUE(line->ChangeType(curved));
  // Two bare nodes gain the two controls of their one segment.
  EXPECT_EQ(line->GetPointCount(), 4);
  EXPECT_FALSE(line->ChangeType(makeClass<CVTXPolygonType>(0)));

  line->SetTags({3});
  CloneMap map;
  std::unique_ptr<CVTXObject> copy(line->Clone(nullptr, &map));
  auto* copied = dynamic_cast<CVTXLine*>(copy.get());
  ASSERT_NE(copied, nullptr);
  // The map leads from the original to its copy.
  EXPECT_EQ(map.at(line), copied);
  EXPECT_EQ(copied->GetPoints(), line->GetPoints());
  EXPECT_EQ(copied->GetTags(), line->GetTags());
  EXPECT_NE(copied->GetID(), line->GetID());
  // The copy is taken off its class before the unique_ptr destroys it.
  copied->SetType(nullptr);

  CVTXPolygon* polygon = make<CVTXPolygon>(makeClass<CVTXPolygonType>(0));
  polygon->SetContour({{0, 0}, {4, 0}, {0, 4}});
  std::unique_ptr<CVTXObject> polygonCopy(polygon->Clone(nullptr, nullptr));
  // Cloning through the base pointer must give a polygon again, not a plain line.
  EXPECT_EQ(polygonCopy->GetClassId(), ciPolygon);
  EXPECT_EQ(static_cast<CVTXPolygon*>(polygonCopy.get())->GetPoints(), polygon->GetPoints());
  polygonCopy->SetType(nullptr);
}

TEST_F(Lines, PathModeOnlyAddsToTheComposition) {
  CVTXLine* line = lineWith(0, {{0, 0}, {10, 0}, {10, 10}});
  platform::gfx::CanvasPath path;
  VTXGlobalNS::DrawPatternData pattern;
  pattern.shape = line;
  // With a path given and useAsContour set, the line is to add its outline to that path and draw
  // nothing.
  pattern.path = &path;
  pattern.placement.useAsContour = 1;
  pattern.placement.pattern = &pattern;
  RecordingCanvas canvas;
  line->GetType()->DrawPlus(canvas, nullptr, {}, false, &pattern);
  EXPECT_TRUE(canvas.calls.empty());
  // Ten units at ten pixels a unit give 100 on each side.
  EXPECT_EQ(path.bounds(), QRectF(0, 0, 100, 100));
}

TEST_F(Lines, RecordsKeepTagsOnlyForBezierLines) {
  CVTXLine* bezier = lineWith(-1, {{0, 0}, {3, 0}, {3, 3}});
  bezier->SetName("road 7");
  bezier->SetTags({4, 5, 6});
  const auto bytes = recordOf(*bezier);
  auto read = readRecord(bytes);
  ASSERT_NE(read, nullptr);
  auto* back = dynamic_cast<CVTXLine*>(read.get());
  ASSERT_NE(back, nullptr);
  // The tension comes from the class. Without it the line could not be known as a Bezier line when
  // it is recorded again below, and its tags would be dropped.
  back->SetType(bezier->GetType());  // the class a file's list gives it
  EXPECT_EQ(back->GetPoints(), bezier->GetPoints());
  EXPECT_EQ(back->GetTags(), (std::vector<std::int32_t>{4, 5, 6}));
  EXPECT_EQ(recordOf(*back), bytes);

  CVTXLine* broken = lineWith(0, {{0, 0}, {3, 0}});
  broken->SetTags({1, 2});
  const auto brokenBytes = recordOf(*broken);
  // The record ends with the tag count.
  ASSERT_GE(brokenBytes.size(), 4u);
  // The two tags set above are gone, so the count is zero and nothing follows it.
  EXPECT_EQ(std::vector<std::uint8_t>(brokenBytes.end() - 4, brokenBytes.end()), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// The record of a line whose point count and points are replaced.
std::vector<std::uint8_t> withPoints(std::vector<std::uint8_t> bytes, std::size_t countAt, std::int32_t count,
                                     const std::vector<double>& coordinates) {
  // Everything from the point count on is cut off and rebuilt, while the part written by the base
  // class stays as it was.
  bytes.resize(countAt);
  // Copies numbers as they lie in memory, which has to match the byte layout of the archive.
  auto put = [&bytes](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  put(&count, 4);
  for (double c : coordinates) put(&c, 8);
  const std::int32_t noTags = 0;
  put(&noTags, 4);
  return bytes;
}

TEST_F(Lines, BadRecordsFailOrLoadIncomplete) {
  CVTXLine* line = lineWith(0, {{0, 0}, {3, 0}});
  const auto bytes = recordOf(*line);
  // Counted back from the end of the record: the tag count of 4 bytes, two points of 16 and the
  // point count of 4.
  const std::size_t countAt = bytes.size() - 4 - 2 * 16 - 4;
  // A negative count, a count of 3 where the 36 bytes left cannot hold 48, and a count far beyond
  // the record.
  for (std::int32_t count : {-1, 3, 0x7FFFFFFF}) {
    SCOPED_TRACE(count);
    std::string error;
    EXPECT_EQ(readRecord(withPoints(bytes, countAt, count, {0, 0, 3, 0}), &error), nullptr);
  }
  // A curved line whose count fits no layout is kept, draws nothing and refuses edits.
  CVTXLineType* curvedType = makeClass<CVTXLineType>(0.5);
  // The record itself is sound, and reading does not know the tension, so five points are
  // accepted. They become a misfit once the line gets a curved class.
  auto loaded = readRecord(withPoints(bytes, countAt, 5, {0, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
  ASSERT_NE(loaded, nullptr);
  // The pointer is released so that the line can be attached to the class.
  auto* odd = static_cast<CVTXLine*>(loaded.release());
  odd->SetType(curvedType);
  odd->AttachToType(-1);
  // The area in the record belongs to the replaced points, so it is measured anew.
  odd->RecalcArea();
  EXPECT_EQ(odd->GetPointCount(), 5);
  EXPECT_FALSE(odd->AutoCheck());
  CDPoint p;
  EXPECT_FALSE(odd->GetCtrlPoint(0, cpAfter, p));
  EXPECT_FALSE(odd->InsertNode({1, 1}, cpAfter, 0));
  EXPECT_FALSE(odd->AddNode({1, 1}, cpTail));
  EXPECT_FALSE(odd->RemoveNode(1));
  RecordingCanvas canvas;
  // Drawing goes through the class, so an empty canvas also shows that attaching such a line does
  // no harm to its class's drawing.
  curvedType->DrawPlus(canvas, nullptr, {}, false, nullptr);
  EXPECT_TRUE(canvas.calls.empty());

  // Coordinates that are not numbers are kept, but neither drawn nor hit.
  const double nan = std::nan("");
  // Two points fit a broken line, so the count is fine and the NaN coordinate is the one thing out
  // of order.
  auto strange = readRecord(withPoints(bytes, countAt, 2, {0, 0, nan, 1}));
  ASSERT_NE(strange, nullptr);
  auto* bad = static_cast<CVTXLine*>(strange.release());
  bad->SetType(line->GetType());
  bad->AttachToType(-1);
  bad->RecalcArea();
  EXPECT_TRUE(std::isnan(bad->GetPoints()[1].x));
  EXPECT_EQ(bad->GetArea(), (CDRect{-0.1, -0.1, 0.1, 0.1})) << "the area holds the points that are numbers";
  // The point (0,0) is finite and lies in the area, yet one NaN coordinate keeps the whole line
  // from being hit.
  EXPECT_FALSE(bad->HitTest({0, 0}));
  RecordingCanvas drawn;
  bad->DrawPlus(drawn, {}, nullptr, {}, nullptr, false);
  EXPECT_TRUE(drawn.calls.empty());
}

}  // namespace
