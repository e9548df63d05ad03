/*
 * GoogleTest cases that pin down the base behaviour of shapes: turning, class membership, cloning,
 * hit areas, repainting, ids, the stored record and deletion. The tests work on fakes. A document
 * hands out ids and records changes and invalidated rectangles, a layer in it owns the classes and
 * the selection, and shapes are added to those classes. A typical test builds classes in the
 * layer, adds shapes, performs an operation and then compares the class list, the document's
 * counters or the selection.
 */
#include "engine/shapes/object.h"

#include "engine/shapes/shapes_testing.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace shapes_testing;
using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;

namespace {

class ShapeBase : public ::testing::Test {
 protected:
  // Runs before each test. The registration and the draw log are reached through free functions
  // rather than fixture members, so what an earlier test logged has to be cleared here.
  void SetUp() override {
    registerFakeShapes();
    drawLog().clear();
  }
  // Must stay above the layer, which is given its address. Members are destroyed in reverse order,
  // so the layer goes while its document still exists.
  FakeDocument doc;
  FakeLayer layer{&doc};
};

// Copies the class list front to back, so that one comparison checks membership, order and the
// absence of duplicates.
std::vector<const CVTXObject*> order(const CVTXType* type) {
  return {type->GetShapes().begin(), type->GetShapes().end()};
}

TEST_F(ShapeBase, RotateKeepsTheAngleInOneTurn) {
  auto* line = layer.addClass<CVTXLineType>();
  FakeShape* s = addShape(line);
  // π/2 + 3π is 3.5π, which is kept as 1.5π after one turn is taken off. A later full turn
  // backwards gives -0.5π, which comes back to 1.5π, so negative sums are wrapped too.
  s->Rotate(std::numbers::pi / 2, {});
  s->Rotate(3 * std::numbers::pi, {});
  EXPECT_NEAR(s->GetAngle(), 3 * std::numbers::pi / 2, 1e-12);
  s->Rotate(-2 * std::numbers::pi, {});
  EXPECT_NEAR(s->GetAngle(), 3 * std::numbers::pi / 2, 1e-12);
}

TEST_F(ShapeBase, AttachToTypePutsTheShapeBeforeTheIndexOrAppends) {
  auto* line = layer.addClass<CVTXLineType>();
  FakeShape* a = addShape(line);
  FakeShape* b = addShape(line);
  FakeShape* c = addShape(line);
  auto* d = static_cast<FakeShape*>(line->CreateShape());

  // Index 5 lies past the three listed shapes, so the shape is appended rather than refused.
  d->AttachToType(5);
  EXPECT_EQ(order(line), (std::vector<const CVTXObject*>{a, b, c, d}));
  d->AttachToType(0);
  EXPECT_EQ(order(line), (std::vector<const CVTXObject*>{d, a, b, c}));
  // The shape is held once: moving it takes it out first, so index 2 counts without it.
  d->AttachToType(2);
  // Without d the list is a, b, c, where index 2 is c, so d lands before c.
  EXPECT_EQ(order(line), (std::vector<const CVTXObject*>{a, b, d, c}));
  long index = -1;
  EXPECT_TRUE(line->GetShapeIndex(d, index));
  EXPECT_EQ(index, 2);
  d->DetachFromType();
  // A failed lookup also writes the index: the 2 found above is replaced by -1.
  EXPECT_FALSE(line->GetShapeIndex(d, index));
  EXPECT_EQ(index, -1);
  // After the detach the class no longer lists d, so the test frees it itself.
  delete d;
}

TEST_F(ShapeBase, ChangeTypeOnlyBetweenClassesOfOneKind) {
  auto* polygons = layer.addClass<CVTXPolygonType>();
  auto* lines = layer.addClass<CVTXLineType>();
  auto* otherPolygons = layer.addClass<CVTXPolygonType>();
  FakeShape* p = addShape(polygons);
  FakeShape* q = addShape(otherPolygons);
  // Read after the setup, so the comparisons below count changes made by ChangeType alone.
  const int changesBefore = doc.changedFlags;

  // Three refusals: a class of another kind, the class the shape already has, and null. Each must
  // leave the type, both lists and the document's change counter as they were.
  EXPECT_FALSE(p->ChangeType(lines));
  EXPECT_FALSE(p->ChangeType(polygons));
  EXPECT_FALSE(p->ChangeType(nullptr));
  EXPECT_EQ(p->GetType(), polygons);
  EXPECT_TRUE(polygons->GetShapes().Has(p));
  EXPECT_TRUE(lines->GetShapes().IsEmpty());
  EXPECT_EQ(doc.changedFlags, changesBefore);

  EXPECT_TRUE(p->ChangeType(otherPolygons));
  EXPECT_EQ(p->GetType(), otherPolygons);
  EXPECT_FALSE(polygons->GetShapes().Has(p));
  // A moved shape enters its new class at the head, before q, which was there first.
  EXPECT_EQ(order(otherPolygons), (std::vector<const CVTXObject*>{p, q}));
  EXPECT_GT(doc.changedFlags, changesBefore);
}

TEST_F(ShapeBase, BindingByGuidThroughMapAndList) {
  auto* lines = layer.addClass<CVTXLineType>();
  FakeShape* existing = addShape(lines);
  FakeShape* s = addShape(lines);
  // Unbinding swaps the class pointer for the class's GUID and takes the shape off the list. The
  // GUID is what SetTypeByGuid later resolves, so a shape has one or the other, never both, in the
  // states checked here.
  ASSERT_TRUE(s->SetGuidByType());
  EXPECT_EQ(s->GetType(), nullptr);
  ASSERT_NE(s->GetTypeGuid(), nullptr);
  EXPECT_EQ(*s->GetTypeGuid(), lines->GetGuid());
  EXPECT_FALSE(s->SetGuidByType());  // already unbound
  EXPECT_EQ(order(lines), (std::vector<const CVTXObject*>{existing}));

  // A GUID no class has: unbound, listed, GUID kept.
  CMapGUIDToPtr empty;
  CVTXObjectList unresolved;
  s->SetTypeByGuid(empty, false, &unresolved);
  EXPECT_EQ(s->GetType(), nullptr);
  EXPECT_EQ(unresolved, CVTXObjectList{s});
  EXPECT_NE(s->GetTypeGuid(), nullptr);

  // Found through the map: bound at the head, GUID dropped.
  CMapGUIDToPtr classes;
  layer.root->MapToMap(classes, false);
  s->SetTypeByGuid(classes, false, &unresolved);
  EXPECT_EQ(s->GetType(), lines);
  EXPECT_EQ(s->GetTypeGuid(), nullptr);
  EXPECT_EQ(order(lines), (std::vector<const CVTXObject*>{s, existing}));

  // Found through a list with bind-only: the class is set, the list is not touched.
  ASSERT_TRUE(s->SetGuidByType());
  // The wanted class comes second, after a folder class, so the search has to go past an entry
  // that doesn't match.
  s->SetTypeByGuid(CVTXTypeList{layer.addClass<CVTXFolderType>(), lines}, true, nullptr);
  EXPECT_EQ(s->GetType(), lines);
  EXPECT_EQ(order(lines), (std::vector<const CVTXObject*>{existing}));
  // Bind-only left the shape with a class that doesn't list it; attaching it ends that split
  // state.
  s->AttachToType(-1);
}

TEST_F(ShapeBase, CloneCopiesStyleButNotIdentity) {
  auto* lines = layer.addClass<CVTXLineType>();
  FakeShape* s = addShape(lines, {1, 2, 3, 4});
  s->SetName("street");
  s->SetActionString("open");
  CVTXDrawParameters vp;
  vp.SetPenWidth(7);
  s->SetPrivateVP(&vp);
  CVTXParameters params;
  params.SetAt(platform::com::Variant(std::int32_t(1)), platform::com::Variant(std::int32_t(2)));
  s->SetParameters(&params);
  s->Rotate(1, {});

  // With no target Clone creates the object. The copy points to the same class but isn't in its
  // list, so the unique_ptr has to own it.
  std::unique_ptr<CVTXObject> copy(s->Clone(nullptr, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), "");
  EXPECT_EQ(copy->GetActionString(), "");
  EXPECT_NE(copy->GetID(), s->GetID());
  EXPECT_EQ(copy->GetID(), doc.lastId);
  EXPECT_EQ(copy->GetType(), lines);
  EXPECT_FALSE(lines->GetShapes().Has(copy.get()));
  EXPECT_DOUBLE_EQ(copy->GetAngle(), 1);
  EXPECT_EQ(copy->GetArea(), s->GetArea());
  ASSERT_NE(copy->GetPrivateVP(), nullptr);
  // Different pointers with equal contents show that the copy has its own parameters, so changing
  // or freeing one shape's set leaves the other's alone. The same pair of checks follows for the
  // user parameters.
  EXPECT_NE(copy->GetPrivateVP(), s->GetPrivateVP());
  EXPECT_DOUBLE_EQ(copy->GetPrivateVP()->GetPenWidth(), 7);
  ASSERT_NE(copy->GetParameters(), nullptr);
  EXPECT_NE(copy->GetParameters(), s->GetParameters());
  EXPECT_EQ(copy->GetParameters()->GetCount(), 1u);
}

// MaxMiss (3, 3) on a screen of 4000 px/m at scale 2 grows the area by 0.0015 on each side.
TEST_F(ShapeBase, HitAreaExGrowsTheAreaByTheToleranceInDocumentUnits) {
  // 3 px / 4000 px per metre is 0.00075 m on screen, and scale 2 makes that 0.0015 in the
  // document. The cases sit 0.0001 to either side of this limit.
  doc.maxMiss = {3, 3};
  doc.view.pxPerMetreX = doc.view.pxPerMetreY = 4000;
  doc.view.scale = 2;
  auto* lines = layer.addClass<CVTXLineType>();
  const CDPoint p{10, 10};
  struct Case {
    CDRect area;
    bool hit;
  } cases[] = {
      {{9, 9.5, 10 - 0.0014, 10.5}, true},    // ends 0.0014 left of p
      {{9, 9.5, 10 - 0.0016, 10.5}, false},   // 0.0016 left
      {{10 + 0.0014, 9.5, 11, 10.5}, true},   // starts 0.0014 right
      {{10 + 0.0016, 9.5, 11, 10.5}, false},
      {{9, 10 + 0.0014, 11, 11}, true},       // below p
      {{9, 9, 11, 10 - 0.0016}, false},       // above p
  };
  for (const Case& c : cases) {
    FakeShape* s = addShape(lines, c.area);
    double tol = 0;
    EXPECT_EQ(s->HitAreaEx(p, tol), c.hit) << c.area.left << "," << c.area.top;
    // The tolerance is reported for misses as well as hits.
    EXPECT_NEAR(tol, 0.0015, 1e-15);
    s->SetShapeVisible(false);
    EXPECT_FALSE(s->HitAreaEx(p, tol));
    // The centre of the area is well inside it, so only the hidden state can make this false.
    EXPECT_FALSE(s->HitArea({(c.area.left + c.area.right) / 2, (c.area.top + c.area.bottom) / 2}));
  }
}

TEST_F(ShapeBase, QueryRepaintInvalidatesTheAreaAndConnectionsInWindowPixels) {
  doc.view.pxPerMetreX = doc.view.pxPerMetreY = 100;
  doc.view.scale = 1;
  auto* lines = layer.addClass<CVTXLineType>();
  FakeShape* a = addShape(lines, {1, 1, 2, 3});
  FakeShape* b = addShape(lines, {5, 5, 7, 7});

  a->QueryRepaint(1);
  EXPECT_TRUE(doc.invalidated.empty()) << "no window, nothing to invalidate";

  doc.attachWindow({30, 40});
  a->QueryRepaint(1);
  ASSERT_EQ(doc.invalidated.size(), 1u);
  // At 100 px per metre the area {1, 1, 2, 3} becomes {100, 100, 200, 300}. The window origin (30,
  // 40) is subtracted and a margin of 8 px is added on each side.
  EXPECT_EQ(doc.invalidated[0].first, (CRect{100 - 30 - 8, 100 - 40 - 8, 200 - 30 + 8, 300 - 40 + 8}));
  EXPECT_TRUE(doc.invalidated[0].second);

  // A connection adds the span between the two centres, normalised.
  doc.invalidated.clear();
  b->AddConnection(1, a);
  b->QueryRepaint(0);
  ASSERT_EQ(doc.invalidated.size(), 2u);
  EXPECT_FALSE(doc.invalidated[1].second);
  // The centres are (6, 6) for b and (1.5, 2) for a, so the span runs from (150, 200) to (600,
  // 600) before origin and margin. It starts at b, the larger corner, which is why it has to be
  // normalised.
  EXPECT_EQ(doc.invalidated[1].first, (CRect{150 - 30 - 8, 200 - 40 - 8, 600 - 30 + 8, 600 - 40 + 8}));
  b->RemoveConnection(1);
}

TEST_F(ShapeBase, IdsComeFromTheDocumentOfTheClass) {
  // Held by pointers so that this document can be destroyed halfway through the test, its layer
  // first.
  auto first = std::make_unique<FakeDocument>();
  auto firstLayer = std::make_unique<FakeLayer>(first.get());
  FakeDocument second;
  FakeLayer secondLayer(&second);
  auto* a = firstLayer->addClass<CVTXLineType>();
  auto* b = secondLayer.addClass<CVTXPolygonType>();

  EXPECT_EQ(addShape(a)->GetID(), 1);
  EXPECT_EQ(addShape(b)->GetID(), 1);
  EXPECT_EQ(addShape(a)->GetID(), 2);
  EXPECT_EQ(addShape(b)->GetID(), 2);
  firstLayer.reset();
  first.reset();
  // The second document's count goes on from 2 to 3, untouched by the end of the first.
  EXPECT_EQ(addShape(b)->GetID(), 3);

  // Without a reachable document a shape has no id.
  CVTXLineType loose;
  std::unique_ptr<CVTXObject> orphan(loose.CreateShape());
  EXPECT_EQ(orphan->GetID(), 0);
}

TEST_F(ShapeBase, FreeIdGivesBackOnlyTheLastId) {
  auto* lines = layer.addClass<CVTXLineType>();
  FakeShape* a = addShape(lines);
  FakeShape* b = addShape(lines);
  // a has id 1 while the last id given is 2, so nothing is returned. b does hold the last one, so
  // the counter drops to 1 and the next shape gets 2 again.
  a->FreeID();
  EXPECT_EQ(doc.lastId, 2);
  b->FreeID();
  EXPECT_EQ(doc.lastId, 1);
  EXPECT_EQ(addShape(lines)->GetID(), 2);
}

// A shape record with every optional part present, written, read and written again.
TEST_F(ShapeBase, CommonRecordRoundTripsByteForByte) {
  auto* lines = layer.addClass<CVTXLineType>();
  FakeShape* s = addShape(lines, {1, 2, 3, 4});
  s->SetName(platform::text::fromUtf8("Тальвинск"));
  s->SetActionString("go");
  CVTXDrawParameters vp;
  vp.SetContourColor(0x123456);
  vp.SetTension(0.5);
  s->SetPrivateVP(&vp);
  CVTXParameters params;
  params.SetAt(platform::com::Variant(std::int32_t(7)), platform::com::Variant(std::int32_t(8)));
  s->SetParameters(&params);
  s->GetPlugInLinks().SetAt(platform::com::Variant(std::int32_t(1)), platform::com::Variant(std::int32_t(2)));
  s->SetReserved(42);
  s->Rotate(0.25, {});

  Archive out;
  s->Serialize(out);
  Archive in(out.bytes());
  // Stands alone, without a class or document, so the id compared below can only have come from
  // the record.
  FakeShape back(ciLine, "CVTXLine");
  back.Serialize(in);
  ASSERT_FALSE(in.failed()) << in.error().text;
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(back.GetName(), s->GetName());
  EXPECT_EQ(back.GetID(), s->GetID());
  ASSERT_NE(back.GetPrivateVP(), nullptr);
  EXPECT_EQ(back.GetPrivateVP()->GetContourColor(), 0x123456u);
  Archive again;
  // Comparing the second writing with the first covers the fields that no getter above checks,
  // such as the plug-in links and the reserved value.
  back.Serialize(again);
  EXPECT_EQ(again.bytes(), out.bytes());

  // Without the optional parts the flags say so and nothing follows them.
  FakeShape bare(ciLine, "CVTXLine");
  Archive bareOut;
  bare.Serialize(bareOut);
  // 68 bytes in all, of which the last 32 are the fake's own rectangle. The offsets in the next
  // test are counted from this layout.
  EXPECT_EQ(bareOut.bytes().size(), 1 + 1 + 4 + 4 + 4 + 1 + 1 + 4 + 8 + 4 + 4 + 32u);
}

TEST_F(ShapeBase, RecordsWithAttachmentsOrBadFlagsAreRefused) {
  FakeShape bare(ciLine, "CVTXLine");
  Archive out;
  bare.Serialize(out);
  const std::vector<std::uint8_t> good = out.bytes();
  // 68 - 32 - 4 puts this four-byte field at offset 32; the flag below is at offset 14.
  const std::size_t attachmentsAt = good.size() - 32 - 4;  // before the fake's own rectangle
  const std::size_t vpFlagAt = 1 + 1 + 4 + 4 + 4;

  struct Case {
    std::size_t at;
    std::uint8_t value;
  } cases[] = {{attachmentsAt, 1}, {vpFlagAt, 2}, {vpFlagAt + 1, 7}};
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so exactly one byte differs from a record that reads
    // well.
    auto bytes = good;
    bytes[c.at] = c.value;
    Archive in(bytes);
    FakeShape back(ciLine, "CVTXLine");
    back.Serialize(in);
    EXPECT_TRUE(in.failed()) << c.at;
    EXPECT_EQ(in.error().kind, ArchiveErrorKind::BadData);
  }
}

TEST_F(ShapeBase, DeleteLeavesConnectionsSelectionAndClass) {
  auto* lines = layer.addClass<CVTXLineType>();
  FakeShape* a = addShape(lines);
  FakeShape* b = addShape(lines);
  // The two shapes are linked in both directions under one id. Deleting a must clear b's side too,
  // yet the layer is told of connection 4 only once.
  a->AddConnection(4, b);
  b->AddConnection(4, a);
  a->Select(smToTail);
  ASSERT_TRUE(layer.selection.Has(a));

  a->Delete();
  EXPECT_EQ(b->ConnectedObjectsCount(), 0u);
  EXPECT_EQ(layer.removedConnections, std::vector<std::int32_t>{4});
  EXPECT_EQ(layer.selection.GetCount(), 0u);
  EXPECT_EQ(order(lines), (std::vector<const CVTXObject*>{b}));
}

// A shape inside a group follows its group: its class must show and be clickable.
TEST_F(ShapeBase, GroupMembersFollowTheirGroupsClass) {
  auto* lines = layer.addClass<CVTXLineType>();
  auto* groups = layer.addClass<CVTXGroupType>();
  FakeShape* member = addShape(lines);
  FakeShape* group = addShape(groups);
  member->SetGroupPtr(group);

  EXPECT_FALSE(member->Select(smToTail));
  EXPECT_EQ(layer.selection.GetCount(), 0u);
  EXPECT_EQ(member->GetRootGroupPtr(), group);
  // A rectangle picks the group as a whole and not its members, while a point may still find a
  // member.
  EXPECT_FALSE(member->CheckSelect(smPickRect));
  EXPECT_TRUE(group->CheckSelect(smPickRect));
  EXPECT_TRUE(member->CheckSelect(smPickPoint));
  EXPECT_TRUE(member->CheckOutput(false));

  // Only the class of the group is changed from here on. The member's own class stays selectable
  // and visible, so the refusals come from the group.
  groups->SetSelFlag(false);
  EXPECT_FALSE(member->CheckSelect(smPickPoint));
  groups->SetVisFlag(false);
  EXPECT_FALSE(member->CheckOutput(false));
  // The group itself still answers true with this argument; the class's visibility counts here for
  // the member alone.
  EXPECT_TRUE(group->CheckOutput(false));
  member->SetGroupPtr(nullptr);
}

TEST_F(ShapeBase, ListHelpers) {
  auto* arcs = layer.addClass<CVTXArcType>();
  auto* lines = layer.addClass<CVTXLineType>();
  CVTXObjectList none;
  EXPECT_EQ(VTXGlobalNS::ComputeArea(none), CDRect{});
  FakeShape* a = addShape(lines, {0, 0, 1, 1});
  FakeShape* b = addShape(arcs, {2, -1, 3, 0.5});
  // The union takes left 0 and bottom 1 from the first shape, top -1 and right 3 from the second.
  EXPECT_EQ(VTXGlobalNS::ComputeArea({a, b}), (CDRect{0, -1, 3, 1}));
  EXPECT_EQ(VTXGlobalNS::ComputePureRect({a, b}), (CDRect{0, -1, 3, 1}));
  VTXGlobalNS::Rotate({a, b}, 1, {});
  EXPECT_DOUBLE_EQ(b->GetAngle(), 1);
  CVTXObjectList out{a};
  VTXGlobalNS::PrioritizeConnections({b, a}, out);
  // The input is appended in its own order to what the list already holds, and a is not filtered
  // out although it is there already.
  EXPECT_EQ(out, (CVTXObjectList{a, b, a}));
}

}  // namespace
