/*
 * Checks polygons through point lists, hit tests and recorded drawing calls. Each test builds
 * shapes with polygonWith, which makes a new class and adds nodes one by one, then edits them and
 * compares points, areas or the calls a RecordingCanvas collected. Tension picks the layout: at 0
 * the points are the nodes themselves, while at 0.5 and -1 a ring of n nodes holds 3n points. In a
 * ring each node is followed by the control after it and the control before the next node, so the
 * last point is the control before node 0.
 */
#include "engine/shapes/polygon.h"

#include "engine/shapes/primitives_testing.h"

#include <QImage>
#include <QTemporaryDir>

using namespace primitives_testing;
using platform::gfx::Brush;
using platform::gfx::CanvasCall;
using platform::gfx::RecordingCanvas;

namespace {

class Polygons : public PrimitivesTest {
 protected:
  // The brush is null by default, so a polygon made without the last argument has only its contour
  // to hit or draw. The pen is 0.2 units wide, which is where the 0.1 margins in the area checks
  // come from.
  CVTXPolygon* polygonWith(double tension, const CDPointList& nodes, bool nullBrush = true) {
    auto* polygon = make<CVTXPolygon>(makeClass<CVTXPolygonType>(tension, 0.2, nullBrush));
    for (const CDPoint& p : nodes) polygon->AddNode(p, cpTail);
    return polygon;
  }
  // A texture picture on disk, loaded into a style.
  CVTXDrawParameters textured(bool nullBrush) {
    QImage tile(2, 2, QImage::Format_ARGB32);
    tile.fill(Qt::green);
    const std::string path = dir.filePath("tile.png").toStdString();
    EXPECT_TRUE(tile.save(QString::fromStdString(path)));
    CVTXDrawParameters vp;
    vp.SetNullBrush(nullBrush);
    vp.SetPenWidth(0.2);
    vp.SetTexture(path, true);
    // Checked here so that a picture that failed to load shows up at once, not as a puzzling fill
    // or hit result later.
    EXPECT_FALSE(vp.GetImage().isNull());
    return vp;
  }
  QTemporaryDir dir;
};

const CDPointList kTriangle = {{0, 0}, {6, 0}, {0, 6}};

// Two nodes have no controls yet, so the list holds 2 points; the third node brings all the
// controls at once and makes it 9. Controls lie a sixth of the way between a node's neighbours:
// for node 0 these are (0, 6) and (6, 0), the difference is (6, -6), so the controls are (0, 0)
// plus and minus (1, -1).
TEST_F(Polygons, ThirdCurvedNodeClosesTheRing) {
  CVTXPolygon* polygon = polygonWith(0.5, {{0, 0}, {6, 0}});
  EXPECT_EQ(polygon->GetPointCount(), 2);
  EXPECT_FALSE(polygon->AutoCheck());
  ASSERT_TRUE(polygon->AddNode({0, 6}, cpTail));
  ASSERT_EQ(polygon->GetPointCount(), 9);
  EXPECT_EQ(polygon->GetNodeCount(), 3);
  CDPoint p;
  ASSERT_TRUE(polygon->GetCtrlPoint(0, cpBefore, p));
  expectNear(p, {-1, 1});
  // The control before node 0 belongs to the closing segment, so it is stored at the very end of
  // the list.
  expectNear(polygon->GetPoints().back(), {-1, 1});
  ASSERT_TRUE(polygon->GetCtrlPoint(0, cpAfter, p));
  expectNear(p, {1, -1});
  ASSERT_TRUE(polygon->GetNode(2, p));
  expectNear(p, {0, 6});
}

TEST_F(Polygons, FourthNodeJoinsTheRingAtEitherEnd) {
  CVTXPolygon* tail = polygonWith(0.5, kTriangle);
  ASSERT_TRUE(tail->AddNode({-2, 3}, cpTail));
  CVTXPolygon* head = polygonWith(0.5, kTriangle);
  ASSERT_TRUE(head->AddNode({-2, 3}, cpHead));
  ASSERT_EQ(tail->GetPointCount(), 12);
  ASSERT_EQ(head->GetPointCount(), 12);
  CDPointList tailNodes, headNodes;
  tail->GetContour(tailNodes);
  head->GetContour(headNodes);
  expectPoints(tailNodes, {{0, 0}, {6, 0}, {0, 6}, {-2, 3}});
  expectPoints(headNodes, {{-2, 3}, {0, 0}, {6, 0}, {0, 6}});
  // The same ring: head's points are tail's turned by one node.
  CDPointList turned = tail->GetPoints();
  // The fourth node starts at point 3 * 3 = 9 of the tail-built list, and turning by 9 brings it
  // to the front, where the head-built ring has it.
  std::rotate(turned.begin(), turned.begin() + 9, turned.end());
  expectPoints(head->GetPoints(), turned);
  // Every control is the cardinal one of its node's neighbours.
  CVTXPolygon* check = polygonWith(0.5, tailNodes);
  check->CardinalityCheck();
  expectPoints(check->GetPoints(), tail->GetPoints());
}

TEST_F(Polygons, RemovingNodesFromCurvedRings) {
  CVTXPolygon* three = polygonWith(0.5, kTriangle);
  // A curved ring needs three nodes. Dropping to two takes the controls away as well, so 9 points
  // become 2, and the shape then refuses control lookups and insertions and draws nothing until
  // AddNode completes it again.
  ASSERT_TRUE(three->RemoveNode(1));
  expectPoints(three->GetPoints(), {{0, 0}, {0, 6}});
  EXPECT_FALSE(three->AutoCheck());
  CDPoint p;
  EXPECT_FALSE(three->GetCtrlPoint(0, cpAfter, p));
  EXPECT_FALSE(three->InsertNode({1, 1}, cpAfter, 0));
  RecordingCanvas canvas;
  three->GetType()->DrawPlus(canvas, nullptr, {}, false, nullptr);
  EXPECT_TRUE(canvas.calls.empty());
  ASSERT_TRUE(three->AddNode({6, 0}, cpTail));
  EXPECT_EQ(three->GetPointCount(), 9);

  // Removing node 0 of four makes old node 1 (point 3) the new start. Its own control before it,
  // old point 2, must move to the end of the list to close the ring, so 12 points become 9 with
  // old point 2 at index 8.
  CVTXPolygon* four = polygonWith(-1, {{0, 0}, {6, 0}, {6, 6}, {0, 6}});
  const CDPointList before = four->GetPoints();
  ASSERT_TRUE(four->RemoveNode(0));
  ASSERT_EQ(four->GetPointCount(), 9);
  EXPECT_EQ(four->GetPoints().front(), before[3]);
  EXPECT_EQ(four->GetPoints().back(), before[2]);
  EXPECT_EQ(four->GetPoints()[8], before[2]);
}

TEST_F(Polygons, InsertBesideNodesAndRefuseOutOfRange) {
  CVTXPolygon* ring = polygonWith(0.5, {{0, 0}, {6, 0}, {6, 6}, {0, 6}});
  // The indices count the nodes as they stand at each call. After the first insertion (0, 6) is
  // node 4, so adding after it puts (-1, 3) last; then (6, 6) is node 3 and (7, 3) goes in front
  // of it. Seven nodes give 21 points.
  ASSERT_TRUE(ring->InsertNode({3, -1}, cpAfter, 0));
  ASSERT_TRUE(ring->InsertNode({-1, 3}, cpAfter, 4));  // after the last node: on the closing side
  ASSERT_TRUE(ring->InsertNode({7, 3}, cpBefore, 3));
  CDPointList nodes;
  ring->GetContour(nodes);
  expectPoints(nodes, {{0, 0}, {3, -1}, {6, 0}, {7, 3}, {6, 6}, {0, 6}, {-1, 3}});
  EXPECT_EQ(ring->GetPointCount(), 21);
  CVTXPolygon* check = polygonWith(0.5, nodes);
  expectPoints(check->GetPoints(), ring->GetPoints());

  // Refused edits must leave the points exactly as they were. With seven nodes the last index is
  // 6, six points would make a curved ring of only two nodes, and a contour of two nodes is too
  // short as well.
  const CDPointList kept = ring->GetPoints();
  EXPECT_FALSE(ring->InsertNode({1, 1}, cpBefore, 7));
  EXPECT_FALSE(ring->RemoveNode(7));
  EXPECT_FALSE(ring->SetPointList({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
  EXPECT_FALSE(ring->SetContour({{0, 0}, {1, 1}}));
  EXPECT_EQ(ring->GetPoints(), kept);

  // With tension 0 there are no controls to ask for, and an insertion adds just one point.
  CVTXPolygon* broken = polygonWith(0, kTriangle);
  CDPoint p;
  EXPECT_FALSE(broken->GetCtrlPoint(0, cpBefore, p));
  ASSERT_TRUE(broken->InsertNode({3, 3}, cpBefore, 2));
  expectPoints(broken->GetPoints(), {{0, 0}, {6, 0}, {3, 3}, {0, 6}});
}

TEST_F(Polygons, HitsWithoutAnyWindow) {
  ASSERT_FALSE(doc.window);
  CVTXPolygon* outline = polygonWith(0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EXPECT_FALSE(outline->HitTest({5, 5})) << "null brush, no texture: contour only";
  // The point is 0.05 from the left edge, within the 0.1 tolerance that the fixture sets up.
  EXPECT_TRUE(outline->HitTest({0.05, 5}));
  EXPECT_FALSE(outline->HitTest({11, 5}));

  CVTXDrawParameters texture = textured(true);
  outline->SetPrivateVP(&texture);
  EXPECT_TRUE(outline->HitTest({5, 5})) << "a texture fills even with a null brush";

  CVTXPolygon* filled = polygonWith(0.5, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
  EXPECT_TRUE(filled->HitTest({5, 5}));
  // The left and top sides bulge to about -1.25, so this point lies inside the bounding box but
  // outside the curve itself; a test against the box alone would wrongly hit.
  EXPECT_FALSE(filled->HitTest({-0.5, -0.5}));
  CVTXDrawParameters noPen = filled->GetActiveVP();
  noPen.SetNullPen(true);
  noPen.SetNullBrush(true);
  filled->SetPrivateVP(&noPen);
  // With neither pen nor brush there is nothing to hit, inside or on the contour.
  EXPECT_FALSE(filled->HitTest({5, 5}));
  EXPECT_FALSE(filled->HitTest({0, 5}));
}

// A selected polygon is painted normally first and then once more with the selection brush, a
// hatch, so the order of the two fills matters.
TEST_F(Polygons, SelectedFillsAndStrokesTwice) {
  doc.attachWindow();
  CVTXPolygon* polygon = polygonWith(0, kTriangle, false);
  polygon->SetState(ssSelected);
  RecordingCanvas canvas;
  polygon->GetType()->DrawPlus(canvas, nullptr, {}, false, nullptr);
  const auto fills = canvas.of(CanvasCall::Kind::Fill);
  const auto strokes = canvas.of(CanvasCall::Kind::Stroke);
  ASSERT_EQ(fills.size(), 2u);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(fills[0]->brush.kind, Brush::Kind::Solid);
  EXPECT_EQ(fills[1]->brush.kind, Brush::Kind::Hatch);
  EXPECT_EQ(strokes[0]->pen.cap, platform::gfx::LineCap::Round);
  // Ten pixels a unit puts (20, 20) at document point (2, 2), inside the triangle because 2 + 2 is
  // less than 6.
  EXPECT_TRUE(fills[0]->path.contains({20, 20}));
  // Without a window there is no selection brush: selected draws as normal.
  doc.selectionBrush.reset();
  RecordingCanvas plain;
  polygon->GetType()->DrawPlus(plain, nullptr, {}, false, nullptr);
  EXPECT_EQ(plain.of(CanvasCall::Kind::Fill).size(), 1u);
  EXPECT_EQ(plain.of(CanvasCall::Kind::Stroke).size(), 1u);
}

TEST_F(Polygons, FillBrushByTextureGradientHatchOrSolid) {
  CVTXPolygon* polygon = polygonWith(0, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, false);
  struct Case {
    const char* name;
    std::function<void(CVTXDrawParameters&)> set;
    // Empty when no fill at all is expected.
    std::optional<Brush::Kind> fill;
  } cases[] = {
      {"solid", [](CVTXDrawParameters&) {}, Brush::Kind::Solid},
      {"hatch", [](CVTXDrawParameters& vp) { vp.SetBrushStyle(bsHatched); }, Brush::Kind::Hatch},
      {"gradient over hatch",
       [](CVTXDrawParameters& vp) {
         vp.SetBrushStyle(bsHatched);
         vp.SetGradient(grVertical);
       },
       Brush::Kind::LinearGradient},
      {"null brush", [](CVTXDrawParameters& vp) { vp.SetNullBrush(true); }, std::nullopt},
      {"null brush, gradient", [](CVTXDrawParameters& vp) {
         vp.SetNullBrush(true);
         vp.SetGradient(grHorizontal);
       }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVTXDrawParameters vp = polygon->GetActiveVP();
    // The active parameters are those the previous case set, so the three settings the cases
    // change are put back before each one.
    vp.SetNullBrush(false);
    vp.SetBrushStyle(bsSolid);
    vp.SetGradient(grNo);
    c.set(vp);
    polygon->SetPrivateVP(&vp);
    RecordingCanvas canvas;
    polygon->DrawPlus(canvas, {}, nullptr, {}, nullptr, false);
    const auto fills = canvas.of(CanvasCall::Kind::Fill);
    ASSERT_EQ(fills.size(), c.fill ? 1u : 0u);
    if (c.fill) {
      EXPECT_EQ(fills[0]->brush.kind, *c.fill);
    }
  }
  // A vertical gradient runs down the unturned box, even after a turn.
  CVTXDrawParameters vp = polygon->GetActiveVP();
  vp.SetNullBrush(false);
  vp.SetBrushStyle(bsSolid);
  vp.SetGradient(grVertical);
  polygon->SetPrivateVP(&vp);
  polygon->Rotate(kPi / 2, {5, 2.5});
  RecordingCanvas canvas;
  polygon->DrawPlus(canvas, {}, nullptr, {}, nullptr, false);
  const CanvasCall& fill = only(canvas, CanvasCall::Kind::Fill);
  // The box is 10 by 5 units, so its height of 5 units is 50 pixels at ten pixels a unit.
  EXPECT_NEAR((fill.brush.to - fill.brush.from).manhattanLength(), 50, 1e-6);
  EXPECT_NEAR(fill.brush.to.y(), fill.brush.from.y(), 1e-6) << "turned by π/2 the box's height lies along x";

  CVTXDrawParameters texture = textured(true);
  polygon->SetPrivateVP(&texture);
  RecordingCanvas textureCanvas;
  polygon->DrawPlus(textureCanvas, {3, 4}, nullptr, {}, nullptr, false);
  const CanvasCall& tiled = only(textureCanvas, CanvasCall::Kind::Fill);
  EXPECT_EQ(tiled.brush.kind, Brush::Kind::Texture);
  // The offset is the drawing origin negated.
  EXPECT_EQ(tiled.brush.textureOffset, QPointF(-3, -4));
}

TEST_F(Polygons, WireframesOfCompleteOutlinesOnly) {
  platform::gfx::Pen pen;
  CVTXPolygon* two = polygonWith(0, {{0, 0}, {6, 0}});
  RecordingCanvas canvas;
  two->DrawWF(canvas, {}, nullptr, nullptr, pen);
  EXPECT_TRUE(canvas.calls.empty());
  CVTXPolygon* curved = polygonWith(0.5, kTriangle);
  curved->DrawWF(canvas, {}, nullptr, nullptr, pen);
  const CanvasCall& stroke = only(canvas, CanvasCall::Kind::Stroke);
  // Three Bezier segments from node 0 back to node 0.
  EXPECT_EQ(stroke.path.path().elementCount(), 1 + 3 * 3);
}

TEST_F(Polygons, ShapesBuiltNodeByNodeHaveTheAreaOfOnesSetWhole) {
  // Added nodes leave the area to be worked out when next asked for; whatever was read between
  // additions, the area must end where a contour set in one go puts it.
  const CDPointList nodes = {{0, 0}, {6, 0}, {7, 5}, {2, 8}, {-1, 4}};
  for (const double tension : {0.0, 0.5}) {
    SCOPED_TRACE(tension);
    auto* whole = make<CVTXPolygon>(makeClass<CVTXPolygonType>(tension, 0.2, true));
    ASSERT_TRUE(whole->SetContour(nodes));
    CVTXPolygon* tail = polygonWith(tension, {});
    CVTXPolygon* head = polygonWith(tension, {});
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      tail->AddNode(nodes[i], cpTail);
      // Reads the area with two and then four nodes in place, so a stale value kept from either
      // reading would show in the final comparison.
      if (i % 2) (void)tail->GetArea();  // read half way, then grown again
      // The nodes go in from last to first, each at the head, which ends in the same order as the
      // contour.
      head->AddNode(nodes[nodes.size() - 1 - i], cpHead);
    }
    EXPECT_EQ(tail->GetPoints(), whole->GetPoints());
    EXPECT_EQ(tail->GetArea(), whole->GetArea());
    EXPECT_EQ(head->GetArea(), whole->GetArea());
    // A copy made before anything asked takes the grown area along.
    CVTXPolygon* grown = polygonWith(tension, nodes);
    std::unique_ptr<CVTXObject> copy(grown->Clone(nullptr, nullptr));
    EXPECT_EQ(copy->GetArea(), whole->GetArea());
    // The node at x = 7 plus half the pen already reaches 7.1, so an area that missed this node or
    // the pen would fail.
    EXPECT_GT(whole->GetArea().right, 7);
  }
}

TEST_F(Polygons, CurvedBoundsFollowTheCurveNotTheControls) {
  CVTXPolygon* ring = polygonWith(0.5, {{0, 0}, {6, 0}, {6, 6}, {0, 6}});
  const CDRect pure = ring->GetPureRect();
  // On the left side both controls lie at x = -1, and a cubic with its ends at 0 reaches three
  // quarters of that, -0.75.
  EXPECT_LT(pure.left, 0);   // the spline bulges out
  EXPECT_GT(pure.left, -1);  // but not as far as the controls
  // The area is the pure bounds grown by half the 0.2 pen on every side.
  EXPECT_EQ(ring->GetArea(), (CDRect{pure.left - 0.1, pure.top - 0.1, pure.right + 0.1, pure.bottom + 0.1}));
}

}  // namespace
