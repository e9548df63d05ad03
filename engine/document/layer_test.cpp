/*
 * Runs a map layer inside a test document and checks its class tree, draw order, moves among
 * siblings, keyed connections between shapes, selection events and saved body. Host calls and sink
 * events pile up in shared recorders during a test, so several tests clear them just before the
 * step they count. The body tests start from one filled layer, turn it into bytes and load those
 * bytes whole, cut short or altered. Their byte offsets rest on the two connections being the last
 * thing in the body, so a change to the saved layout or to the filled layer moves them.
 */
#include "engine/document/layer.h"

#include "engine/document/document_testing.h"
#include "engine/document/strings.h"
#include "platform/sys/archive.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace document_testing;
using platform::com::Variant;
using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;

namespace {

namespace ev = dispid::IDocumentEvents;

// The test framework builds a new fixture object for each test, so recorders and document start
// afresh. The layer pointer is only borrowed: nothing here deletes it.
struct LayerTest : ::testing::Test {
  Fixture f;
  CVTXLayer* layer = nullptr;

  // The reset comes first so that the layer is made in a blank document. The name matters later:
  // the log lines checked at the end of the file contain it.
  void SetUp() override {
    f.doc->Reset();
    layer = f.doc->CreateLayer(-1);
    layer->SetName("Buildings");
  }

  std::vector<std::string> names(const std::vector<CVTXType*>& types) const {
    std::vector<std::string> out;
    for (const CVTXType* t : types) out.push_back(t->GetName());
    return out;
  }
  // Lists direct children only, in sibling order, where the layer's draw order also takes in
  // deeper descendants.
  std::vector<std::string> children(const CVTXType* parent) const {
    return names({parent->GetChilds().begin(), parent->GetChilds().end()});
  }
  // With the defaults the class goes under the root, after the siblings already there. The name is
  // set after creation, so creation events are raised while the class still lacks it.
  CVTXType* named(const char* name, CVTXType* parent = nullptr, int position = -1) {
    CVTXType* t = layer->CreateType(ciFolder, -1, parent, position);
    t->SetName(name);
    return t;
  }
  // Five folders a … e under the root.
  void fiveFolders() {
    for (const char* n : {"a", "b", "c", "d", "e"}) named(n);
  }
};

using Names = std::vector<std::string>;

// The log is one list for the whole engine, so a caller notes its count first and reads only what
// came after. The index holds only while no older entry is trimmed in between.
std::vector<std::string> logSince(std::size_t from) {
  CVTXLogs& log = GetCOMApplication().GetAllLogs();
  std::vector<std::string> lines;
  for (std::size_t i = from; i < log.GetCount(); ++i) lines.push_back(log.GetAt(i).GetMsg());
  return lines;
}

}  // namespace

TEST_F(LayerTest, DrawOrderFollowsTheTree) {
  CVTXType* a = rectClass(layer);
  a->SetName("A");
  CVTXType* b = rectClass(layer);
  b->SetName("B");
  // A1 is made last but lies under A, so a parent-first walk puts it before B.
  CVTXType* a1 = rectClass(layer, 0x00FF00, a);
  a1->SetName("A1");
  EXPECT_EQ(names(layer->GetDrawOrder()), (Names{"A", "A1", "B"}));
  int index = -1;
  EXPECT_TRUE(layer->GetDrawOrderIndex(b, index));
  EXPECT_EQ(index, 2);
  // B stands at index 2, after A and its child. The call answers true, and the order read back is
  // still A, A1, B.
  EXPECT_TRUE(layer->SetDrawOrderIndex(b, 0));
  EXPECT_EQ(names(layer->GetDrawOrder()), (Names{"A", "A1", "B"}));
  // The root is not part of the draw order. The failed query also overwrites the 2 left in index
  // with -1, so a caller cannot mistake an old answer for a new one.
  EXPECT_FALSE(layer->GetDrawOrderIndex(layer->GetTypeRoot(), index));
  EXPECT_EQ(index, -1);

  // The list starts in exactly the reverse of draw order, so leaving it untouched would fail the
  // check.
  CVTXTypeList list{b, a1, a};
  layer->SortByDrawOrder(list);
  EXPECT_EQ(names(list), (Names{"A", "A1", "B"}));
}

TEST_F(LayerTest, AClickFindsAPolygonGrownSinceTheLastClick) {
  // Node by node, a polygon's area is worked out only when asked for: the layer's index of areas
  // must still see the grown shape.
  CVTXType* type = layer->CreateType(ciPolygon, -1, nullptr, -1);
  CVTXDrawParameters vp = type->GetViewParams();
  // A fill without an outline means the clicks below have to land on the inside of the shape.
  vp.SetNullBrush(false);
  vp.SetNullPen(true);
  type->SetViewParams(vp);
  auto* shape = dynamic_cast<CVTXPolygon*>(type->CreateShape());
  ASSERT_NE(shape, nullptr);
  // The three nodes make a triangle whose slanted side runs along x + y = 0.2. The point (0.05,
  // 0.05) sums to 0.1 and is inside, while (0.3, 0.3) sums to 0.6 and is outside.
  for (const CDPoint& p : {CDPoint{0, 0.2}, CDPoint{0, 0}, CDPoint{0.2, 0}}) shape->AddNode(p, cpTail);
  shape->AttachToType(-1);
  // Both clicks have to come before the next node is added: they make the layer answer from the
  // small area once, which is the state that could go stale.
  EXPECT_EQ(layer->FindToSelect(CDPoint{0.05, 0.05}), shape);
  EXPECT_EQ(layer->FindToSelect(CDPoint{0.3, 0.3}), nullptr);
  // With the fourth node, the right side is at x = 0.35 when y is 0.3, and the upper side is at y
  // = 0.35 when x is 0.3, so (0.3, 0.3) is now inside.
  shape->AddNode({0.4, 0.4}, cpTail);
  EXPECT_EQ(layer->FindToSelect(CDPoint{0.3, 0.3}), shape);
  EXPECT_EQ(shape->GetArea(), (CDRect{0, 0, 0.4, 0.4}));
}

TEST_F(LayerTest, PositionsAmongSiblings) {
  struct Case {
    int position;
    Names order;
  };
  // A position is the index the class has afterwards: 2 puts x behind a and b. Five siblings exist
  // already, so 5 means the tail, just as -1 does.
  const Case cases[] = {
      {0, {"x", "a", "b", "c", "d", "e"}},
      {2, {"a", "b", "x", "c", "d", "e"}},
      {-1, {"a", "b", "c", "d", "e", "x"}},
      {5, {"a", "b", "c", "d", "e", "x"}},
  };
  for (const Case& c : cases) {
    // Each case needs the same five siblings, so the x of the previous case has to go first.
    layer->DeleteContents();
    fiveFolders();
    named("x", nullptr, c.position);
    EXPECT_EQ(children(layer->GetTypeRoot()), c.order) << c.position;
  }

  // Moving among siblings uses the same rules; the index is read back.
  CVTXType* x = layer->GetTypeRoot()->GetTail();
  // The last case left x at index 5, so this is a real move forward over four siblings.
  EXPECT_TRUE(layer->SetIndex(x, 1));
  int index = -1;
  EXPECT_TRUE(layer->GetIndex(x, index));
  EXPECT_EQ(index, 1);
  // The root has no siblings, hence no index to report.
  EXPECT_FALSE(layer->GetIndex(layer->GetTypeRoot(), index));
}

TEST_F(LayerTest, AttachingAClassWithChildrenKeepsTheirOrder) {
  CVTXType* parent = new CVTXFolderType;
  parent->SetName("p");
  for (const char* n : {"one", "two", "three"}) {
    auto* child = new CVTXFolderType;
    child->SetName(n);
    // The subtree is wired by hand before any layer knows it, which takes both directions: the
    // child in the parent's list and the parent pointer in the child.
    parent->AddTail(child);
    child->SetParentPtr(parent);
  }
  f.holder.calls.clear();
  EXPECT_TRUE(layer->AttachType(parent, -1, nullptr, -1));
  EXPECT_EQ(children(parent), (Names{"one", "two", "three"}));
  EXPECT_EQ(names(layer->GetDrawOrder()), (Names{"p", "one", "two", "three"}));
  // One call for each attached class, the parent and its three children, not one for the subtree.
  EXPECT_EQ(f.holder.count("EvTypeCreate"), 4);
  for (CVTXType* t : layer->GetDrawOrder()) EXPECT_EQ(t->GetLayer(), layer);

  // A class already in a tree, or one that would go under itself, is refused.
  EXPECT_FALSE(layer->AttachType(parent, -1, nullptr, -1));
}

TEST_F(LayerTest, RepositionChecksBeforeItMoves) {
  fiveFolders();
  CVTXType* a = layer->GetTypeRoot()->GetHead();
  CVTXType* b = layer->GetTypeRoot()->FindIndex(1);
  // This child makes b a subtree, needed for the refused move of b below itself and later as the
  // sibling to place a next to.
  CVTXType* inner = named("inner", b);
  const Names before = names(layer->GetDrawOrder());

  // A sibling that is not a child of the new parent, a parent inside the class's own subtree, and
  // a class of another layer leave everything where it was.
  EXPECT_FALSE(layer->Reposition(a, b, a, 1));
  // Index 3 under the root is d, a real class of this layer but not a child of b.
  EXPECT_FALSE(layer->Reposition(a, b, layer->GetTypeRoot()->FindIndex(3), 1));
  // Moving b under its own child would cut both off from the root in a closed loop.
  EXPECT_FALSE(layer->Reposition(b, inner, nullptr, 0));
  CVTXLayer* other = f.doc->CreateLayer(-1);
  EXPECT_FALSE(other->Reposition(a, nullptr, nullptr, 0));
  EXPECT_FALSE(layer->Reposition(a, other->CreateType(ciFolder, -1, nullptr, 0), nullptr, 0));
  // Comparing the full order as well as the parent pointer catches a move that was half done
  // before it was refused.
  EXPECT_EQ(names(layer->GetDrawOrder()), before);
  EXPECT_EQ(a->GetParentPtr(), layer->GetTypeRoot());

  // After a sibling, then before one.
  EXPECT_TRUE(layer->Reposition(a, b, inner, 1));
  // The last argument picks the side of the sibling: 1 put a after inner, and 0 below puts it
  // before.
  EXPECT_EQ(children(b), (Names{"inner", "a"}));
  // Here a is already a child of b, so this is a move within one parent, asked of the class itself
  // instead of the layer.
  EXPECT_TRUE(a->Reposition(b, inner, 0));
  EXPECT_EQ(children(b), (Names{"a", "inner"}));
  EXPECT_EQ(names(layer->GetDrawOrder()), (Names{"b", "a", "inner", "c", "d", "e"}));
}

TEST_F(LayerTest, CreatingAndDroppingClasses) {
  f.holder.calls.clear();
  f.sink->events.clear();
  // Neither an unknown number nor the layer's own class id makes a class. Both are refused before
  // the host gets any call, which the empty call list shows.
  EXPECT_EQ(layer->CreateType(static_cast<KvtClassEnum>(1234), -1, nullptr, -1), nullptr);
  EXPECT_EQ(layer->CreateType(ciLayer, -1, nullptr, -1), nullptr);
  EXPECT_TRUE(f.holder.calls.empty());

  CVTXType* t = layer->CreateType(ciText, -1, nullptr, -1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetClassId(), ciText);
  EXPECT_DOUBLE_EQ(t->GetViewParams().GetPenWidth(), 0.000381);
  EXPECT_DOUBLE_EQ(t->GetViewParams().GetFontSize(), 0.00762);
  EXPECT_EQ(f.sink->count(ev::ClassCreate), 1);
  EXPECT_EQ(f.holder.count("EvSemanticTreeChanged 0"), 1);

  CVTXLayer* other = f.doc->CreateLayer(-1);
  // A layer drops only its own classes. The single delete event counted at the end shows that this
  // refusal raised none.
  EXPECT_FALSE(other->DropType(t));
  layer->SetCurType(t);
  EXPECT_EQ(f.sink->count(ev::ActiveClassChange), 1);
  // The class is current when it is deleted, so the layer has to clear its current class too or
  // keep a pointer to a deleted one. After this line t must not be used.
  t->Delete();
  EXPECT_TRUE(layer->GetDrawOrder().empty());
  EXPECT_EQ(layer->GetCurType(), nullptr);
  EXPECT_EQ(f.sink->count(ev::ClassDelete), 1);
}

TEST_F(LayerTest, ConnectionKeys) {
  CVTXType* type = rectClass(layer);
  CVTXObject* a = addRect(type);
  CVTXObject* b = addRect(type);
  CVTXObject* c = addRect(type);

  // The first connection gets key 1, and both shapes can find the other end by it.
  EXPECT_TRUE(layer->SetConnection(a, b, true));
  EXPECT_TRUE(layer->SetConnection(a, b, true));  // again: same key
  EXPECT_EQ(layer->GetConnectionsCount(), 1u);
  EXPECT_EQ(a->GetConnectedObject(1), b);
  EXPECT_EQ(b->GetConnectedObject(1), a);
  EXPECT_TRUE(layer->IsConnection(b, a));
  EXPECT_TRUE(layer->SetConnection(a, c, false));  // not there: nothing to do

  // Keys run on: a to c gets 2, removing a to b frees 1, and b to c still gets 3. Three creations
  // and one deletion are counted, so the repeated connect and the needless disconnect raised no
  // events.
  EXPECT_TRUE(layer->SetConnection(a, c, true));
  EXPECT_TRUE(layer->SetConnection(a, b, false));
  EXPECT_TRUE(layer->SetConnection(b, c, true));
  EXPECT_EQ(b->GetConnectedObjects().begin()->first, 3);  // keys are never given twice
  EXPECT_EQ(f.sink->count(ev::ConnectionCreate), 3);
  EXPECT_EQ(f.sink->count(ev::ConnectionDelete), 1);

  CVTXObject* first = nullptr;
  CVTXObject* second = nullptr;
  // The first argument is a position, not a key: position 0 is the lowest key left, 2, which joins
  // a and c.
  layer->GetConnectedObjects(0, first, second);
  EXPECT_EQ(first, a);
  EXPECT_EQ(second, c);
  // With two connections the valid positions are 0 and 1. Outside them both outputs are set to
  // null, not left at the pair from the call before.
  for (int bad : {-1, 2}) {
    layer->GetConnectedObjects(bad, first, second);
    EXPECT_EQ(first, nullptr) << bad;
    EXPECT_EQ(second, nullptr) << bad;
  }

  // Shapes of another layer are never connected here; a deleted shape takes its keys along.
  CVTXObject* foreign = addRect(rectClass(f.doc->CreateLayer(-1)));
  EXPECT_FALSE(layer->SetConnection(a, foreign, true));
  EXPECT_FALSE(layer->IsConnection(a, foreign));
  // Both remaining connections, a to c and b to c, end at c, so none is left.
  c->Delete();
  EXPECT_EQ(layer->GetConnectionsCount(), 0u);
  EXPECT_TRUE(a->GetConnectedObjects().empty());

  layer->DeleteContents();
  CVTXType* again = rectClass(layer);
  EXPECT_TRUE(layer->SetConnection(addRect(again), addRect(again), true));
  // Emptying the layer starts the keys over: three had been given, yet the next is 1.
  EXPECT_EQ(layer->GetConnections().begin()->first, 1);
}

TEST_F(LayerTest, LeavingTheCurrentLayerEmptiesTheSelectionInOneBatch) {
  CVTXType* type = rectClass(layer);
  f.doc->SetCurLayer(layer);
  layer->SetCurType(type);
  addRect(type)->Select(smToTail);
  addRect(type)->Select(smToTail);
  f.sink->events.clear();
  f.holder.calls.clear();
  // Two shapes are selected at this point, but the sink must see one selection change, not one for
  // each shape.
  f.doc->SetCurLayer(nullptr);
  EXPECT_EQ(layer->GetSelection().GetCount(), 0u);
  EXPECT_EQ(f.sink->count(ev::SelectionChange), 1);
  EXPECT_EQ(f.sink->count(ev::ActiveClassChange), 1);
  // The comparison fixes the order as well as the calls: selection first, then current class, then
  // current layer.
  const Names expected = {"EvSelectionChanging 0", "EvSelectionChanged 0", "EvTypeNowCurrent 0",
                          "EvCurTypeChanged",      "EvLayerNowCurrent 0",  "EvCurLayerChanged"};
  EXPECT_EQ(f.holder.calls, expected);
}

TEST_F(LayerTest, OverlayMaskOfALayer) {
  EXPECT_EQ(VTXGlobalNS::GetOverlayMask(*layer), 0u);
  layer->SetVisFlag(false);
  layer->SetSelFlag(false);
  // Both flags off give 0x300, and switching visibility back on leaves 0x200. So hidden adds 0x100
  // and unselectable adds 0x200.
  EXPECT_EQ(VTXGlobalNS::GetOverlayMask(*layer), 0x300u);
  layer->SetVisFlag(true);
  EXPECT_EQ(VTXGlobalNS::GetOverlayMask(*layer), 0x200u);
}

// ---------------------------------------------------------------------------------------------
// Bodies and records

namespace {

// A layer with a small tree, parameters and two connections, one of them after a removed key.
void fill(CVTXLayer& layer) {
  CVTXType* houses = rectClass(&layer);
  houses->SetName("houses");
  CVTXType* sheds = rectClass(&layer, 0x00FF00, houses);
  sheds->SetName("sheds");
  CVTXType* parks = rectClass(&layer, 0x00AA00);
  parks->SetName("parks");
  CVTXObject* a = addRect(houses, {0, 0, 1, 1});
  CVTXObject* b = addRect(sheds, {2, 2, 3, 3});
  CVTXObject* c = addRect(parks, {4, 4, 5, 5});
  a->SetName("a");
  b->SetName("b");
  c->SetName("c");
  // The connections get keys in the order made: a to c is 1, a to b is 2, and b to c is 3 after 1
  // is removed. Later tests expect keys 2 and 3 and a last key of 3, so these calls must keep
  // their order.
  layer.SetConnection(a, c, true);
  layer.SetConnection(a, b, true);
  layer.SetConnection(a, c, false);
  layer.SetConnection(b, c, true);
  layer.GetParameters().SetAt(Variant(static_cast<std::int32_t>(7)), Variant::fromUtf8("seven"));
}

// Gives the bytes of the body alone, without the object record that writeObject puts around it.
std::vector<std::uint8_t> bodyOf(CVTXLayer& layer) {
  Archive out;
  layer.Save(out);
  return out.bytes();
}

}  // namespace

TEST_F(LayerTest, BodyRoundTrip) {
  fill(*layer);
  const auto bytes = bodyOf(*layer);

  CVTXLayer* copy = f.doc->CreateLayer(-1);
  Archive in(bytes);
  copy->Load(in);
  ASSERT_FALSE(in.failed()) << in.error().text;
  // A load has to use up the body exactly; leftover bytes would be taken for the next item in a
  // larger archive.
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(names(copy->GetDrawOrder()), (Names{"houses", "sheds", "parks"}));
  for (CVTXType* t : copy->GetDrawOrder()) EXPECT_EQ(t->GetLayer(), copy);
  EXPECT_EQ(copy->GetGuid(), layer->GetGuid());
  Variant value;
  ASSERT_TRUE(copy->GetParameters().Lookup(Variant(static_cast<std::int32_t>(7)), value));
  EXPECT_EQ(value.vt, VT_BSTR);

  // The same keys join the same shapes, and new keys go on after them.
  ASSERT_EQ(copy->GetConnectionsCount(), 2u);
  std::vector<std::tuple<std::int32_t, std::string, std::string>> conns;
  for (const auto& [key, conn] : copy->GetConnections()) conns.emplace_back(key, conn.first->GetName(), conn.second->GetName());
  EXPECT_EQ(conns, (std::vector<std::tuple<std::int32_t, std::string, std::string>>{{2, "a", "b"}, {3, "b", "c"}}));
  CVTXObject* a = copy->GetConnections().begin()->second.first;
  EXPECT_EQ(a->GetConnectedObject(2)->GetName(), "b");
  CVTXObject* c = std::prev(copy->GetConnections().end())->second.second;
  // The pair a to c once had key 1. Joined again in the copy it gets 4, so loading also restored
  // how far the keys had run.
  EXPECT_TRUE(copy->SetConnection(a, c, true));
  EXPECT_EQ(copy->GetLastConnectionKey(), 4);
  // A connection takes 12 bytes: its key and two shape ids of four bytes each.
  EXPECT_EQ(bodyOf(*copy).size(), bytes.size() + 12);
}

TEST_F(LayerTest, TheRecordCarriesTheBodyAndLogs) {
  fill(*layer);
  layer->SetVisFlag(false);
  layer->SetComment("old town");
  // Taken after the layer is filled, so that only lines from saving and loading are compared.
  const std::size_t logStart = GetCOMApplication().GetAllLogs().GetCount();
  Archive out;
  out.writeObject(layer);

  Archive in(out.bytes());
  // The test owns this copy, and no document takes part in the loading.
  auto copy = in.readOwned<CVTXLayer>();
  ASSERT_TRUE(copy) << in.error().text;
  EXPECT_EQ(copy->GetName(), "Buildings");
  EXPECT_EQ(copy->GetComment(), "old town");
  EXPECT_FALSE(copy->GetVisFlag());
  EXPECT_FALSE(copy->GetLoadFailed());
  EXPECT_EQ(copy->GetDrawOrder().size(), 3u);
  EXPECT_EQ(copy->GetLastConnectionKey(), 3);
  EXPECT_EQ(logSince(logStart), (Names{"Saving layer Buildings in the document file.", "Loading Layer Buildings."}));
}

TEST_F(LayerTest, BrokenBodiesLeaveTheLayerEmpty) {
  fill(*layer);
  const auto good = bodyOf(*layer);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ArchiveErrorKind kind;
  };
  std::vector<Case> cases;
  auto foreign = good;
  foreign[0] ^= 0xFF;
  cases.push_back({"foreign signature", foreign, ArchiveErrorKind::BadIndex});
  // A cut can fall within any field, so the kind None here means that only the failure itself is
  // checked.
  cases.push_back({"truncated in the tree", {good.begin(), good.begin() + good.size() / 2}, ArchiveErrorKind::None});
  // Dropping four bytes removes the last shape id. The tree has been read whole by then, so it has
  // to be undone again.
  cases.push_back({"truncated in the connections", {good.begin(), good.end() - 4}, ArchiveErrorKind::None});
  auto huge = good;
  // The connection count sits before the two connections at the end.
  const std::size_t countAt = good.size() - 2 * 12 - 4;
  // The count is stored low byte first, so this sets its top byte and turns 2 into 0x10000002,
  // over 268 million connections with 24 bytes left to hold them.
  huge[countAt + 3] = 0x10;
  cases.push_back({"oversized connection count", huge, ArchiveErrorKind::BadData});
  auto unknown = good;
  const std::string name = "CVTXRectangleType";
  // Finds the first place the class name is written. Changing one letter keeps the length, so only
  // the lookup of the name can fail.
  auto at = std::search(unknown.begin(), unknown.end(), name.begin(), name.end());
  ASSERT_NE(at, unknown.end());
  *at = 'X';
  cases.push_back({"unknown class", unknown, ArchiveErrorKind::BadClass});

  for (const Case& c : cases) {
    CVTXLayer* target = f.doc->CreateLayer(-1);
    f.holder.calls.clear();
    Archive in(c.bytes);
    target->Load(in);
    EXPECT_TRUE(in.failed()) << c.what;
    if (c.kind != ArchiveErrorKind::None) {
      EXPECT_EQ(in.error().kind, c.kind) << c.what << ": " << in.error().text;
    }
    EXPECT_TRUE(target->GetDrawOrder().empty()) << c.what;
    EXPECT_TRUE(target->GetTypeRoot()->IsEmpty()) << c.what;
    EXPECT_EQ(target->GetConnectionsCount(), 0u) << c.what;
    EXPECT_EQ(target->GetParameters().GetCount(), 0u) << c.what;
    // Even a body that breaks in its connections announces no class: the host must not hear of
    // classes that are then thrown away.
    EXPECT_EQ(f.holder.count("EvTypeCreate"), 0) << c.what;
  }
}

TEST_F(LayerTest, AForeignSignatureFailsBeforeAnyClassIsMade) {
  fill(*layer);
  auto bytes = bodyOf(*layer);
  // Changes a later byte than the test above, so a check of the first byte alone would not pass.
  bytes[5] ^= 0x01;
  int made = 0;
  auto& registry = platform::sys::ArchiveClassRegistry::engine();
  // The counting factory shows whether any rectangle class was built, even one discarded before
  // the load returned.
  registry.setFactory("CVTXRectangleType", [&made] {
    ++made;
    return std::make_unique<CVTXRectangleType>();
  });
  Archive in(bytes);
  layer->Load(in);
  // The registry is shared by all tests, and the counting factory refers to a local variable. It
  // has to be replaced before this test ends.
  registry.setFactory("CVTXRectangleType", [] { return std::make_unique<CVTXRectangleType>(); });
  EXPECT_EQ(in.error().kind, ArchiveErrorKind::BadIndex);
  EXPECT_EQ(made, 0);
}

TEST_F(LayerTest, ConnectionsToMissingShapesAreSkippedAndLogged) {
  fill(*layer);
  auto bytes = bodyOf(*layer);
  // The last connection's second shape id: a shape no class holds.
  bytes[bytes.size() - 4] = 99;
  // The altered id is the second end of connection 3, so that one is lost while connection 2
  // loads. This is a local loss: the archive does not fail and all three classes stay.
  const std::size_t logStart = GetCOMApplication().GetAllLogs().GetCount();
  CVTXLayer* copy = f.doc->CreateLayer(-1);
  copy->SetName("Buildings");
  Archive in(bytes);
  copy->Load(in);
  ASSERT_FALSE(in.failed());
  EXPECT_EQ(copy->GetConnectionsCount(), 1u);
  EXPECT_EQ(copy->GetDrawOrder().size(), 3u);
  const auto lines = logSince(logStart);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Layer Buildings: connection 3 names a shape the layer does not hold and was skipped.");
  EXPECT_EQ(GetCOMApplication().GetAllLogs().GetAt(logStart).GetClass(), lmError);
}
