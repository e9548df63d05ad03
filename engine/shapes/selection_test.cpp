/*
 * Runs the selection against a fake layer and document that record the notices, script events and
 * repaint requests they receive. Tests usually build a selection, call forget() to drop what that
 * recorded, then compare the notices of the next step. A notice is a shape with its change code: 0
 * for a batch, 2 for a removal and 3 for an outside change.
 */
#include "engine/shapes/selection.h"

#include "engine/shapes/shapes_testing.h"

#include <gtest/gtest.h>

using namespace shapes_testing;

namespace {

using Notices = std::vector<std::pair<CVTXObject*, std::int32_t>>;

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFakeShapes();
    lines = layer.addClass<CVTXLineType>();
    polygons = layer.addClass<CVTXPolygonType>();
    a = addShape(lines);
    b = addShape(lines);
    c = addShape(lines);
    d = addShape(lines);
    p = addShape(polygons);
  }
  // Clears only the document's records; the selection and the shape states stay.
  void forget() {
    doc.changing.clear();
    doc.changed.clear();
    doc.selectionEvents = 0;
  }
  std::vector<CVTXObject*> selected() const { return {sel().GetList().begin(), sel().GetList().end()}; }
  CVTXSelection& sel() const { return layer.selection; }

  FakeDocument doc;
  // Declared after the document whose address it takes, so it is built later and destroyed
  // earlier. It is mutable so that the const helper sel() can hand out a selection that can be
  // changed.
  mutable FakeLayer layer{&doc};
  CVTXLineType* lines = nullptr;
  CVTXPolygonType* polygons = nullptr;
  FakeShape *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *p = nullptr;
};

TEST_F(Selection, SingleKeepsTheShapeAndRemovesTheOthers) {
  for (FakeShape* s : {a, b, c}) sel().Attach(s, smToTail);
  EXPECT_EQ(selected(), (std::vector<CVTXObject*>{a, b, c}));
  EXPECT_EQ(b->GetState(), ssSelected);
  forget();

  sel().Attach(b, smSingle);
  EXPECT_EQ(selected(), std::vector<CVTXObject*>{b});
  // No entry for b: it is kept in place, not removed and added again.
  EXPECT_EQ(doc.changing, (Notices{{a, 2}, {c, 2}}));
  EXPECT_EQ(doc.changed, (Notices{{a, 2}, {c, 2}}));
  EXPECT_EQ(doc.selectionEvents, 2);
  EXPECT_EQ(a->GetState(), ssNormal);
  EXPECT_EQ(b->GetState(), ssSelected);

  // An unselected shape with single and head bits empties first and stays alone.
  sel().Attach(d, smSingle | smToHead);
  EXPECT_EQ(selected(), std::vector<CVTXObject*>{d});
  EXPECT_EQ(b->GetState(), ssNormal);
}

TEST_F(Selection, AttachingAListAtTheHeadKeepsItsOrder) {
  sel().Attach(c, smToTail);
  sel().Attach(CVTXObjectList{a, b}, smToHead);
  EXPECT_EQ(selected(), (std::vector<CVTXObject*>{a, b, c}));
  // The shape a is already selected, so it keeps its place at the head and only d is appended.
  sel().Attach(CVTXObjectList{d, a}, smToTail);
  EXPECT_EQ(selected(), (std::vector<CVTXObject*>{a, b, c, d}));
  sel().Attach(CVTXObjectList{p}, smSingle);
  EXPECT_EQ(selected(), std::vector<CVTXObject*>{p});
}

TEST_F(Selection, ABatchIsAnnouncedOnce) {
  sel().LockNotifications(true);
  for (FakeShape* s : {a, b, c, d, p}) sel().Attach(s, smToTail);
  sel().LockNotifications(false);
  // Five shapes are attached, yet there is one notice, with no shape and the batch code.
  EXPECT_EQ(doc.changing, (Notices{{nullptr, 0}}));
  EXPECT_EQ(doc.changed, (Notices{{nullptr, 0}}));
  EXPECT_EQ(doc.selectionEvents, 1);
  EXPECT_EQ(sel().GetCount(), 5u);

  // A flag, not a counter.
  forget();
  sel().LockNotifications(true);
  sel().LockNotifications(true);
  EXPECT_EQ(doc.changing, (Notices{{nullptr, 0}}));
  sel().LockNotifications(false);
  forget();
  // Ending a batch that was not begun still sends the changed notice and the script event, but no
  // changing notice.
  sel().LockNotifications(false);
  EXPECT_TRUE(doc.changing.empty());
  EXPECT_EQ(doc.changed, (Notices{{nullptr, 0}}));
  EXPECT_EQ(doc.selectionEvents, 1);

  // While the document loads the holder hears, scripts do not.
  forget();
  doc.loading = true;
  // The shape is still selected from the first batch, so this is a real removal with code 2.
  sel().Detach(a);
  EXPECT_EQ(doc.changed, (Notices{{a, 2}}));
  EXPECT_EQ(doc.selectionEvents, 0);
}

TEST_F(Selection, ExternalChangesReachOnlyTheHolderForSelectedShapes) {
  sel().Attach(a, smToTail);
  forget();
  sel().OnExternalChanging(a);
  sel().OnExternalChanged(a);
  // Not selected, so this call must leave no notice.
  sel().OnExternalChanged(b);
  EXPECT_EQ(doc.changing, (Notices{{a, 3}}));
  EXPECT_EQ(doc.changed, (Notices{{a, 3}}));
  EXPECT_EQ(doc.selectionEvents, 0);
}

TEST_F(Selection, KindsOfTheSelection) {
  EXPECT_EQ(sel().GetClassId(), ciError);
  EXPECT_EQ(sel().GetType(), nullptr);
  sel().Attach(a, smToTail);
  sel().Attach(b, smToTail);
  EXPECT_EQ(sel().GetClassId(), ciLine);
  EXPECT_EQ(sel().GetType(), lines);
  // One polygon among lines is enough to lose the common type and kind, while HasClassId still
  // finds it.
  sel().Attach(p, smToTail);
  EXPECT_EQ(sel().GetClassId(), ciError);
  EXPECT_EQ(sel().GetType(), nullptr);
  EXPECT_TRUE(sel().HasClassId(ciPolygon));
  EXPECT_FALSE(sel().HasClassId(ciText));
}

TEST_F(Selection, RequestsThatDoNotApplyChangeNothing) {
  FakeShape* group = addShape(layer.addClass<CVTXGroupType>());
  d->SetGroupPtr(group);
  sel().Attach(a, smToTail);
  forget();
  sel().Attach(d, smSingle);  // a group member: refused before anything is emptied
  sel().Attach(a, smToHead);  // already selected
  sel().Detach(b);            // not selected
  EXPECT_EQ(selected(), std::vector<CVTXObject*>{a});
  EXPECT_TRUE(doc.changing.empty());
  EXPECT_TRUE(doc.changed.empty());
  d->SetGroupPtr(nullptr);

  // Without a layer nothing is announced, but the selection still works.
  CVTXSelection loose;
  loose.Attach(c, smToTail);
  // Ending a batch announces directly, so this checks that the call copes with having no layer.
  loose.LockNotifications(false);
  EXPECT_TRUE(loose.Has(c));
  EXPECT_TRUE(doc.changed.empty());
  // The destructor does not reset shape states; emptying returns c to normal before the selection
  // goes away.
  loose.Empty();
}

TEST_F(Selection, StateChangesAreRepaintedBeforeAndAfter) {
  doc.attachWindow();
  sel().Attach(a, smToTail);
  // One request before and one after the state change; emptying a selection of one shape adds two
  // more.
  EXPECT_EQ(doc.invalidated.size(), 2u);
  sel().Empty();
  EXPECT_EQ(doc.invalidated.size(), 4u);
}

}  // namespace
