/*
 * Exercises groups on one layer that holds a red and a blue rectangle class and one group class.
 * Each test builds shapes, groups them and checks the outcome through group pointers, shape counts
 * per class, drawn pixels or a reloaded copy of the layer. The classes are created in a fixed
 * order, and the reload tests depend on it when they index the copy's draw order as 0 for red, 1
 * for blue and 2 for groups.
 */
#include "engine/shapes/group.h"

#include "engine/shapes/compositions_testing.h"

using namespace compositions_testing;
using platform::sys::Archive;

namespace {

struct Groups : CompositionsTest {
  CVTXType* red = nullptr;
  CVTXType* blue = nullptr;
  CVTXGroupType* groups = nullptr;

  void SetUp() override {
    CompositionsTest::SetUp();
    red = rectClass(layer, 0xFF0000);
    blue = rectClass(layer, 0x0000FF);
    groups = dynamic_cast<CVTXGroupType*>(layer->CreateType(ciGroup, -1, nullptr, -1));
  }
};

// Writes what a damaged or hostile file could hold in place of a member list.
struct ForgedGroup : CVTXGroup {
  // Borrowed pointers, typed as plain archive objects so that a layer can stand where a member
  // shape belongs.
  std::vector<const platform::sys::ArchiveObject*> entries;
  void Serialize(Archive& archive) override {
    CVTXObject::Serialize(archive);
    // Follows the layout of a real group record: a count, then each member with 16 bytes in the
    // place of its class GUID.
    archive.writeInt32(static_cast<std::int32_t>(entries.size()));
    for (const auto* entry : entries) {
      archive.writeObject(entry);
      archive.writeRaw(std::vector<std::uint8_t>(16, 0));
    }
  }
};

}  // namespace

TEST_F(Groups, RefusedListsChangeNothing) {
  CVTXRectangle* a = addRect(red, {0.1, 0.1, 0.3, 0.3});
  CVTXRectangle* b = addRect(blue, {0.5, 0.5, 0.7, 0.7});
  CVTXGroup* existing = groups->CreateGroup({b});
  ASSERT_NE(existing, nullptr);
  CVTXLayer* other = f.doc->CreateLayer(-1);
  CVTXRectangle* foreign = addRect(rectClass(other), {0, 0, 0.1, 0.1});

  // Two of the lists put the acceptable shape a first and the offending one second, so a
  // CreateGroup that attached members before checking the whole list would leave a with a group
  // pointer.
  const struct {
    const char* what;
    CVTXObjectList list;
  } cases[] = {{"empty", {}}, {"already grouped", {a, b}}, {"of another layer", {a, foreign}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(groups->CreateGroup(c.list), nullptr);
    // The one group counted is `existing`, made before the loop.
    EXPECT_EQ(countIn(groups), 1u);
    EXPECT_EQ(a->GetGroupPtr(), nullptr);
    EXPECT_EQ(foreign->GetGroupPtr(), nullptr);
    EXPECT_EQ(b->GetGroupPtr(), existing);
  }
  // Repeats are dropped, not refused.
  CVTXGroup* g = groups->CreateGroup({a, a});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetMembers().GetCount(), 1u);
  // The newest group goes to the head, so g now stands before `existing`.
  EXPECT_EQ(groups->GetShapes().GetHead(), g);
}

TEST_F(Groups, DissolvingKeepsTheMembersDeletingTakesThemAlong) {
  CVTXRectangle* a = addRect(red, {0.1, 0.1, 0.5, 0.5});
  CVTXRectangle* b = addRect(blue, {1.0, 1.0, 1.5, 1.5});
  CVTXGroup* g = groups->CreateGroup({a, b});
  ASSERT_NE(g, nullptr);
  groups->DestroyGroup(g);
  EXPECT_EQ(countIn(groups), 0u);
  EXPECT_EQ(a->GetGroupPtr(), nullptr);
  EXPECT_EQ(b->GetGroupPtr(), nullptr);
  draw();
  // Once dissolved, the members are still painted in their own class colours, here with an opaque
  // alpha byte in front: 0xFF0000 reads back as 0xFFFF0000.
  EXPECT_EQ(at(30, 30), 0xFFFF0000u);
  EXPECT_EQ(at(120, 120), 0xFF0000FFu);

  // A group of another class is left alone.
  g = groups->CreateGroup({a, b});
  // A second group class on the same layer; g is not in its list, so its DestroyGroup must leave
  // g's members attached.
  auto* otherGroups = dynamic_cast<CVTXGroupType*>(layer->CreateType(ciGroup, -1, nullptr, -1));
  otherGroups->DestroyGroup(g);
  EXPECT_EQ(a->GetGroupPtr(), g);

  // Emptying the group first means Delete finds no members to take along, so both rectangles
  // survive. The second round deletes a filled group and loses them.
  g->DetachAll();
  g->Delete();
  EXPECT_EQ(countIn(red), 1u);
  EXPECT_EQ(countIn(blue), 1u);
  g = groups->CreateGroup({a, b});
  g->Delete();
  EXPECT_EQ(countIn(red), 0u);
  EXPECT_EQ(countIn(blue), 0u);
  EXPECT_EQ(countIn(groups), 0u);
}

TEST_F(Groups, NestingNeverLoops) {
  CVTXRectangle* a = addRect(red);
  CVTXRectangle* b = addRect(blue);
  CVTXGroup* inner = groups->CreateGroup({a});
  CVTXGroup* outer = groups->CreateGroup({inner, b});
  ASSERT_NE(outer, nullptr);
  EXPECT_FALSE(inner->AttachObject(inner));
  // The outer group has no parent, so only the loop test can refuse it.
  EXPECT_FALSE(inner->AttachObject(outer));
  // A group without a parent isolates the self test: `inner` above already belongs to `outer`,
  // which alone would be enough to refuse it.
  CVTXGroup* lone = groups->CreateEmpty();
  EXPECT_FALSE(lone->AttachObject(lone));
  EXPECT_EQ(outer->GetGroupPtr(), nullptr);
  EXPECT_EQ(lone->GetGroupPtr(), nullptr);
}

TEST_F(Groups, NestedGroupsListPickAndTurnAsOne) {
  CVTXRectangle* a = addRect(red, {0.1, 0.1, 0.3, 0.3});
  CVTXRectangle* b = addRect(red, {0.4, 0.1, 0.6, 0.3});
  CVTXRectangle* c = addRect(blue, {1.0, 1.0, 1.4, 1.2});
  CVTXGroup* inner = groups->CreateGroup({a, b});
  CVTXGroup* outer = groups->CreateGroup({inner, c});
  ASSERT_NE(outer, nullptr);

  CVTXObjectList listed;
  outer->MapToList(listed);
  // The nested group is expanded where it stands, so a and b come before c, which was attached to
  // `outer` directly.
  EXPECT_EQ(listed, (CVTXObjectList{outer, inner, a, b, c}));

  // The point lies inside b (x 0.4 to 0.6, y 0.1 to 0.3), two levels down, yet the outermost group
  // is what gets picked.
  EXPECT_EQ(f.doc->FindObject(CDPoint{0.5, 0.2}), outer);
  EXPECT_FALSE(groups->CheckSelect(smPickPoint));
  EXPECT_TRUE(groups->CheckSelect(smPickRect));
  CVTXObjectList picked;
  layer->FindToSelect(CDRect{0, 0, 1.9, 1.9}, picked);
  EXPECT_NE(std::find(picked.begin(), picked.end(), outer), picked.end());
  EXPECT_EQ(std::find(picked.begin(), picked.end(), a), picked.end());

  const CDRect before = outer->GetArea();
  // The union takes its left edge from a (0.1) and its bottom from c (1.2); y grows downwards.
  EXPECT_NEAR(before.left, 0.1, 1e-9);
  EXPECT_NEAR(before.bottom, 1.2, 1e-9);
  outer->Rotate(kPi / 2, {1, 1});
  EXPECT_NEAR(outer->GetAngle(), kPi / 2, 1e-12);
  EXPECT_NEAR(c->GetAngle(), kPi / 2, 1e-12);
  EXPECT_NEAR(a->GetAngle(), kPi / 2, 1e-12);
  // A quarter turn counter-clockwise on the screen about (1, 1): (x, y) → (1 + (y − 1), 1 − (x − 1)).
  const CDRect turned = c->GetPureRect();
  // Corner (1.0, 1.0) of c stays put and (1.4, 1.2) goes to (1.2, 0.6), which gives x from 1.0 to
  // 1.2 and y from 0.6 to 1.0.
  EXPECT_NEAR(turned.left, 1.0, 1e-9);
  EXPECT_NEAR(turned.right, 1.2, 1e-9);
  EXPECT_NEAR(turned.top, 0.6, 1e-9);
  EXPECT_NEAR(turned.bottom, 1.0, 1e-9);
}

TEST_F(Groups, EmptyGroupsHaveNoAreaAndStayOutOfFiles) {
  CVTXGroup* empty = groups->CreateEmpty();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetArea(), (CDRect{0, 0, 0, 0}));
  EXPECT_FALSE(empty->AutoCheck());
  CVTXLayer* copy = reload(body(layer));
  // All three classes come back, but the group class has no shape in it.
  ASSERT_EQ(copy->GetDrawOrder().size(), 3u);
  EXPECT_EQ(countIn(copy->GetDrawOrder()[2]), 0u);
}

TEST_F(Groups, NestedGroupsRoundTripThroughALayerBody) {
  CVTXRectangle* a = addRect(red, {0.1, 0.1, 0.3, 0.3});
  CVTXRectangle* b = addRect(blue, {0.4, 0.1, 0.6, 0.3});
  addRect(red, {1.1, 1.1, 1.3, 1.3});
  CVTXGroup* inner = groups->CreateGroup({a});
  groups->CreateGroup({inner, b});
  const std::vector<std::uint8_t> bytes = body(layer);

  std::string error;
  CVTXLayer* copy = reload(bytes, &error);
  ASSERT_EQ(error, "");
  // Storing the copy again must give the same bytes, which also covers what the checks below don't
  // look at.
  EXPECT_EQ(body(copy), bytes);
  const auto& order = copy->GetDrawOrder();
  ASSERT_EQ(order.size(), 3u);
  // Members are back in their own classes' lists and drawn there.
  EXPECT_EQ(countIn(order[0]), 2u);
  EXPECT_EQ(countIn(order[1]), 1u);
  EXPECT_EQ(countIn(order[2]), 2u);
  // The blue class holds only b, so its head leads up to the outer group.
  auto* outer = dynamic_cast<CVTXGroup*>(order[1]->GetShapes().GetHead()->GetRootGroupPtr());
  ASSERT_NE(outer, nullptr);
  CVTXObjectList listed;
  outer->MapToList(listed);
  ASSERT_EQ(listed.size(), 4u);
  // The list runs outer, inner, a, b, so entries 2 and 3 are the rectangles, bound again to the
  // red and blue classes of the copy.
  EXPECT_EQ(listed[2]->GetType(), order[0]);
  EXPECT_EQ(listed[3]->GetType(), order[1]);
}

TEST_F(Groups, MembersOfUnknownClassesAreDroppedOnLoad) {
  CVTXRectangle* a = addRect(red, {0.1, 0.1, 0.3, 0.3});
  CVTXRectangle* b = addRect(blue, {0.4, 0.1, 0.6, 0.3});
  groups->CreateGroup({a, b});
  std::vector<std::uint8_t> bytes = body(layer);
  // The blue class's GUID last appears right after member b, inside the group class's record.
  const auto guid = platform::com::guidToBytes(blue->GetGuid());
  auto last = std::find_end(bytes.begin(), bytes.end(), guid.begin(), guid.end());
  ASSERT_NE(last, bytes.end());
  // Overwrites only this last occurrence, so the blue class itself still loads while the member
  // names a class that isn't there. The read must succeed and lose just that member.
  std::fill(last, last + 16, std::uint8_t{0x5A});

  std::string error;
  CVTXLayer* copy = reload(bytes, &error);
  ASSERT_EQ(error, "");
  const auto& order = copy->GetDrawOrder();
  EXPECT_EQ(countIn(order[0]), 1u);
  EXPECT_EQ(countIn(order[1]), 0u);
  auto* group = dynamic_cast<CVTXGroup*>(order[2]->GetShapes().GetHead());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetMembers().GetCount(), 1u);
}

TEST_F(Groups, ForeignEntriesInAMemberListFailTheRead) {
  CVTXRectangle* a = addRect(red);
  CVTXLayer* other = f.doc->CreateLayer(-1);
  // One list holds an object that is no shape, the other names the same shape twice; both must
  // fail as bad data and yield no group.
  ForgedGroup withLayer;
  withLayer.entries = {other};
  ForgedGroup twice;
  twice.entries = {a, a};
  for (ForgedGroup* forged : {&withLayer, &twice}) {
    Archive out;
    out.writeObject(forged);
    Archive in(out.bytes());
    std::unique_ptr<CVTXObject> read = in.readOwned<CVTXObject>();
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.error().kind, platform::sys::ArchiveErrorKind::BadData);
    EXPECT_EQ(read, nullptr);
  }
  EXPECT_EQ(countIn(red), 1u);
}
