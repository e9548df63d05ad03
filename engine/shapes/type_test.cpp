/*
 * Checks the class tree of a layer: when a class shows and can be picked, the exact bytes of its
 * record, how broken records fail, and how the shape grid answers area queries. The record tests
 * build the expected bytes by hand with ByteWriter, compare them with what Serialize writes, then
 * read them back and write them again. Most tests take their classes from the fixture's fake
 * layer, which sits on a fake document, and look at what these fakes recorded. The serialisation
 * flags and the draw log are shared by the whole program, so the fixture resets the flags after
 * each test and the log before it. The grid tests compare the class's answers with a plain walk
 * over all its shapes.
 */
#include "engine/shapes/type.h"

#include "engine/shapes/shapes_testing.h"
#include "platform/gfx/canvas_recording.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace shapes_testing;
using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian pieces of expected records.
struct ByteWriter {
  Bytes b;
  ByteWriter& raw(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  // Copies the value's bytes as they lie in memory, so the pieces are little-endian on a
  // little-endian host. The width comes from T, which is why a one-byte field has to name its
  // type, as in num<std::uint8_t>(0); a bare 0 would write four bytes.
  template <class T>
  ByteWriter& num(T v) {
    std::uint8_t x[sizeof v];
    std::memcpy(x, &v, sizeof v);
    b.insert(b.end(), x, x + sizeof v);
    return *this;
  }
  ByteWriter& i32(std::int32_t v) { return num(v); }
  ByteWriter& word(std::uint16_t v) { return num(v); }
  ByteWriter& dbl(double v) { return num(v); }
  // One length byte, then the characters without a terminator: "L" becomes 01 4C and an empty
  // string a single 00. The prefix holds lengths up to 255.
  ByteWriter& str(std::string_view s) {
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // A new class tag with its name, as the first object of that class in an archive.
  ByteWriter& newClass(std::string_view name) {
    // Tag word, schema 1, name length as a word, then the name: "CVTXLine" gives FF FF 01 00 08 00
    // and eight letters. An archive writes this once per class, so a second object of the same
    // class must not be built with it.
    word(0xFFFF).word(1).word(static_cast<std::uint16_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    return *this;
  }
};

// Taken from the writer itself, so the record tests fix where the view parameters stand in a class
// record but not how they are laid out inside.
Bytes defaultViewParamBytes() {
  Archive a;
  CVTXDrawParameters vp;
  vp.Write(a);
  return a.bytes();
}

constexpr GUID kClassGuid = platform::com::guid("01020304-0506-0708-090A-0B0C0D0E0F10");
constexpr GUID kChildGuid = platform::com::guid("11111111-2222-3333-4444-555555555555");

// The common record of a fresh shape with the given id, then the fake's rectangle.
ByteWriter& fakeShapeRecord(ByteWriter& w, std::int32_t id, const CDRect& r) {
  // The last 32-bit zero before the rectangle is the attachment count. The broken-list test finds
  // it by counting back from the end of the record, so a field added after it would move that
  // offset.
  w.str("").str("").i32(id).i32(0).i32(0).num<std::uint8_t>(0).num<std::uint8_t>(0);
  w.i32(0).dbl(0).i32(0).i32(0);
  return w.dbl(r.left).dbl(r.top).dbl(r.right).dbl(r.bottom);
}

// The fixed part of a class record, fields 1 to 14, for default values.
ByteWriter& classHead(ByteWriter& w, std::string_view name, bool visible, const GUID& g, bool open) {
  // The visible argument fills two flag words in a row: the tests pass true for a line class and
  // false for a folder. The three scales are -1, the value of a fresh class, and the open flag
  // follows the 16 GUID bytes.
  w.str(name).dbl(-1).dbl(-1).dbl(-1).i32(visible).i32(visible).i32(0).i32(0);
  w.raw(defaultViewParamBytes());
  const auto gb = platform::com::guidToBytes(g);
  w.raw(Bytes(gb.begin(), gb.end()));
  w.i32(open).str("").str("").dbl(0).dbl(0).i32(0).i32(0);
  return w.i32(0);  // empty parameter map
}

// Fixture with an empty layer on a fake document; classes added through the layer join its tree.
class ClassTree : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFakeShapes();
    drawLog().clear();
  }
  // The flags are engine-wide, so a value left behind would change the records of the tests that
  // follow.
  void TearDown() override { CVTXType::SetSerialFlags(0); }

  // A line class "L" (open) with a folder child "F" and one shape.
  CVTXLineType* sample() {
    // The shape gets a fresh id on each call, so a test that compares bytes has to read the id
    // from the shape.
    auto* line = layer.addClass<CVTXLineType>();
    line->SetName("L");
    line->SetGuid(kClassGuid);
    line->SetOpen(true);
    auto* folder = layer.addClass<CVTXFolderType>(line);
    folder->SetName("F");
    folder->SetGuid(kChildGuid);
    addShape(line, {1, 2, 3, 4});
    return line;
  }

  // Must stay above the layer, which is given its address: members are built in this order and
  // destroyed in reverse, so the document outlives the layer.
  FakeDocument doc;
  FakeLayer layer{&doc};
};

// The lower bound belongs to the range and the upper one does not: with 1.5 to 60 the class shows
// at 1.5 and 59.9 but not at 60. A bound of -1 or 0 leaves that side open. The class needs a shape
// here, because an empty rectangle class is hidden at any scale.
TEST_F(ClassTree, ScaleRangeDecidesOutputAndPicking) {
  auto* cls = layer.addClass<CVTXRectangleType>();
  addShape(cls);
  struct Case {
    double min, max, scale;
    bool shown;
  } cases[] = {
      {1.5, 60, 1.5, true}, {1.5, 60, 59.9, true}, {1.5, 60, 1.4, false}, {1.5, 60, 60, false},
      {-1, -1, 0.001, true}, {-1, -1, 1e6, true},  {0, 60, 0.5, true},     {1.5, 0, 500, true},
  };
  for (const Case& c : cases) {
    cls->SetMinScale(c.min);
    cls->SetMaxScale(c.max);
    doc.view.scale = c.scale;
    EXPECT_EQ(cls->CheckOutput(false), c.shown) << c.min << "/" << c.max << " at " << c.scale;
    EXPECT_EQ(cls->CheckSelect(smPickPoint), c.shown) << c.min << "/" << c.max << " at " << c.scale;
    EXPECT_TRUE(cls->CheckOutput(true)) << "printing ignores the scale range";
  }
  // Printing overrides the scale range only; a cleared visible flag still hides the class.
  cls->SetVisFlag(false);
  EXPECT_FALSE(cls->CheckOutput(true));
}

// Holding no shapes hides rectangle and text classes, while line and polygon classes still show.
TEST_F(ClassTree, EmptyClassesShowOnlyForLines) {
  EXPECT_FALSE(layer.addClass<CVTXRectangleType>()->CheckOutput(false));
  EXPECT_TRUE(layer.addClass<CVTXLineType>()->CheckOutput(false));
  EXPECT_TRUE(layer.addClass<CVTXPolygonType>()->CheckOutput(false));
  EXPECT_FALSE(layer.addClass<CVTXTextType>()->CheckOutput(false));
}

TEST_F(ClassTree, SelectingNeedsFlagsOfClassLayerAndAncestors) {
  // The flag is later set on the grandparent, so the check has to climb past the direct parent.
  // Each flag is put back before the next one is tried, so that every refusal has a single cause.
  auto* grand = layer.addClass<CVTXFolderType>();
  auto* parent = layer.addClass<CVTXFolderType>(grand);
  auto* cls = layer.addClass<CVTXLineType>(parent);
  EXPECT_TRUE(cls->CheckSelect(smPickPoint));

  cls->SetSubtypeNoselect(true);  // its own flag speaks for its children only
  EXPECT_TRUE(cls->CheckSelect(smPickPoint));
  cls->SetSubtypeNoselect(false);

  grand->SetSubtypeNoselect(true);
  EXPECT_FALSE(cls->CheckSelect(smPickPoint));
  grand->SetSubtypeNoselect(false);

  layer.clickable = false;
  EXPECT_FALSE(cls->CheckSelect(smPickPoint));
  layer.clickable = true;
  cls->SetSelFlag(false);
  EXPECT_FALSE(cls->CheckSelect(smPickPoint));
  EXPECT_FALSE(parent->CheckSelect(smPickPoint)) << "folders are never picked";
}

TEST_F(ClassTree, RecordsWithEachSerialFlagMatchTheirBytesAndReadBack) {
  CVTXLineType* line = sample();
  const std::int32_t shapeId = line->GetShapes().GetHead()->GetID();

  ByteWriter folderRecord;
  classHead(folderRecord, "F", false, kChildGuid, false);
  ByteWriter withShapes;
  fakeShapeRecord(withShapes.i32(1).newClass("CVTXLine"), shapeId, {1, 2, 3, 4});

  struct Case {
    unsigned flags;
    Bytes expected;
  } cases[3];
  {
    // Full record: fixed part, child count as a word, the tagged child with its own two counts,
    // then the line's shape list. Children come before shapes.
    ByteWriter w;
    classHead(w, "L", true, kClassGuid, true).word(1).newClass("CVTXFolderType").raw(folderRecord.b);
    w.word(0).i32(0);  // the folder's own children and shapes
    cases[0] = {0, w.raw(withShapes.b).b};
  }
  {
    // Without shapes even the shape count is absent, for the line and for the nested folder, so
    // the record ends with the folder's child count of 0.
    ByteWriter w;
    classHead(w, "L", true, kClassGuid, true).word(1).newClass("CVTXFolderType").raw(folderRecord.b).word(0);
    cases[1] = {kSerialNoShapes, w.b};
  }
  {
    // With both flags only the fixed part is left, and the open flag is stored as 0 although the
    // sample class is open.
    ByteWriter w;
    cases[2] = {kSerialNoShapes | kSerialNoChildren, classHead(w, "L", true, kClassGuid, false).b};
  }

  for (const Case& c : cases) {
    // Covers reading as well as writing: the record does not say which lists were left out, so the
    // reader needs the same flags to know where it ends.
    CVTXSerialize scope(c.flags);
    Archive out;
    line->Serialize(out);
    ASSERT_FALSE(out.failed());
    EXPECT_EQ(out.bytes(), c.expected) << "flags " << c.flags;

    Archive in(out.bytes());
    CVTXLineType back;
    back.Serialize(in);
    ASSERT_FALSE(in.failed()) << in.error().text;
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(back.GetName(), "L");
    EXPECT_EQ(back.GetGuid(), kClassGuid);
    EXPECT_EQ(back.GetCount(), (c.flags & kSerialNoChildren) ? 0u : 1u);
    EXPECT_EQ(back.GetShapes().GetCount(), (c.flags & kSerialNoShapes) ? 0u : 1u);
    if (!back.IsEmpty()) {
      EXPECT_EQ(back.GetHead()->GetParentPtr(), &back);
    }
    if (!back.GetShapes().IsEmpty()) {
      EXPECT_EQ(back.GetShapes().GetHead()->GetType(), &back);
    }
    // Writing the copy again catches fields that were read wrongly but have no check of their own
    // above, such as the shape's id and rectangle.
    Archive again;
    back.Serialize(again);
    EXPECT_EQ(again.bytes(), c.expected) << "flags " << c.flags;
  }
  EXPECT_EQ(CVTXType::GetSerialFlags(), 0u) << "the scope puts the flags back";
}

TEST_F(ClassTree, WithoutChildrenTheOpenFlagReadsAsCleared) {
  CVTXLineType* line = sample();
  CVTXSerialize scope(kSerialNoShapes | kSerialNoChildren);
  Archive out;
  line->Serialize(out);
  Bytes bytes = out.bytes();
  // Put a set open flag where the writer left 0: the reader must still clear it.
  const std::size_t openAt = 2 + 3 * 8 + 4 * 4 + defaultViewParamBytes().size() + 16;
  // The offset adds 2 bytes for the name "L", 24 for three scales, 16 for four flags, the view
  // parameters and 16 for the GUID. Finding 0 there also shows that the writer cleared the flag,
  // since the sample class is open.
  ASSERT_EQ(bytes[openAt], 0);
  bytes[openAt] = 1;
  Archive in(bytes);
  CVTXLineType back;
  back.Serialize(in);
  ASSERT_FALSE(in.failed());
  EXPECT_FALSE(back.IsOpen());
  EXPECT_TRUE(back.IsEmpty());
}

TEST_F(ClassTree, SaveShapeListLeavesDegenerateShapesOutButKeepsThem) {
  auto* line = layer.addClass<CVTXLineType>();
  FakeShape* good = addShape(line);
  FakeShape* oneNode = addShape(line);
  oneNode->complete = false;
  auto* groups = layer.addClass<CVTXGroupType>();
  FakeShape* group = addShape(groups);
  FakeShape* member = addShape(line);
  member->SetGroupPtr(group);

  Archive out;
  CVTXType::SaveShapeList(out, line->GetShapes());
  Archive in(out.bytes());
  // One of the three shapes is counted: the incomplete one is degenerate, and the member of a
  // group does not belong to the list of shapes outside groups.
  EXPECT_EQ(in.readInt32(), 1);
  EXPECT_EQ(line->GetShapes().GetCount(), 3u);
  EXPECT_TRUE(line->GetShapes().Has(oneNode));
  EXPECT_TRUE(line->GetShapes().Has(good));
  // Unlinked before teardown, so that no shape still points to the group while the classes free
  // their shapes.
  member->SetGroupPtr(nullptr);
}

// A class record whose child or shape list is broken in various ways.
TEST_F(ClassTree, BrokenListsFailAndLeaveNothingAttached) {
  auto* empty = layer.addClass<CVTXLineType>();
  Archive head;
  {
    // With both flags the record stops after the fixed part. The scope closes before the cases are
    // read, so the reader then expects a child list and a shape list, which each case's tail
    // supplies.
    CVTXSerialize scope(kSerialNoShapes | kSerialNoChildren);
    empty->Serialize(head);
  }
  const Bytes base = head.bytes();  // fields 1 to 14

  Archive folderOut;
  CVTXFolderType folder;
  // The class itself takes index 1 and the object index 2, so a later word of 2 in a tail refers
  // back to this object. The class under test is read directly and takes no index.
  folderOut.writeObject(&folder);  // object index 2
  Archive shapeOut;
  FakeShape shape(ciLine, "CVTXLine");
  shapeOut.writeObject(&shape);  // object index 2

  const Bytes folderBytes = folderOut.bytes();
  const Bytes shapeBytes = shapeOut.bytes();
  // A good shape, then one with an attachment: the good one read before the failure is freed.
  Bytes goodThenAttached;
  {
    Archive two;
    FakeShape first(ciLine, "CVTXLine");
    FakeShape second(ciLine, "CVTXLine");
    two.writeObject(&first);
    two.writeObject(&second);
    goodThenAttached = two.bytes();
    // The record ends with the rectangle's four doubles, 32 bytes, and the four bytes before them
    // hold the count.
    goodThenAttached[goodThenAttached.size() - 32 - 4] = 1;  // the second one's attachment count
  }
  Bytes wrongSchemaChild = ByteWriter{}.word(1).raw(folderBytes).i32(0).b;
  // The first 2 skips the child count, the second the tag word.
  wrongSchemaChild[2 + 2] = 2;  // the schema word after the new-class tag
  struct Case {
    const char* what;
    // What follows the fixed part: the child count as a word, the children, the shape count in 32
    // bits, the shapes. In the case with the child count past the data, the word 0xFFFF announces
    // a 32-bit count.
    Bytes tail;
    ArchiveErrorKind kind;
  } cases[] = {
      {"shape in the child list", ByteWriter{}.word(1).raw(shapeBytes).i32(0).b, ArchiveErrorKind::BadData},
      {"class in the shape list", ByteWriter{}.word(0).i32(1).raw(folderBytes).b, ArchiveErrorKind::BadData},
      {"shape referred to twice", ByteWriter{}.word(0).i32(2).raw(shapeBytes).word(2).b, ArchiveErrorKind::BadData},
      {"child referred to twice", ByteWriter{}.word(2).raw(folderBytes).word(2).i32(0).b, ArchiveErrorKind::BadData},
      {"null child", ByteWriter{}.word(1).word(0).i32(0).b, ArchiveErrorKind::BadData},
      {"null shape", ByteWriter{}.word(0).i32(1).word(0).b, ArchiveErrorKind::BadData},
      {"shape count past the data", ByteWriter{}.word(0).i32(1000).raw(shapeBytes).b, ArchiveErrorKind::BadData},
      {"negative shape count", ByteWriter{}.word(0).i32(-1).b, ArchiveErrorKind::BadData},
      {"child count past the data", ByteWriter{}.word(0xFFFF).i32(0x7FFFFFFF).i32(0).b, ArchiveErrorKind::BadData},
      {"shape with attachments", ByteWriter{}.word(0).i32(2).raw(goodThenAttached).b, ArchiveErrorKind::BadData},
      {"unknown class", ByteWriter{}.word(1).newClass("CVTXStranger").i32(0).b, ArchiveErrorKind::BadClass},
      {"child of schema 2", wrongSchemaChild, ArchiveErrorKind::BadSchema},
  };

  for (const Case& c : cases) {
    Bytes bytes = base;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    Archive in(bytes);
    CVTXLineType back;
    back.Serialize(in);
    EXPECT_TRUE(in.failed()) << c.what;
    EXPECT_EQ(in.error().kind, c.kind) << c.what << ": " << in.error().text;
    // Holds also where a good child or shape was read before the bad one: a list is attached whole
    // or not at all.
    EXPECT_TRUE(back.IsEmpty()) << c.what;
    EXPECT_TRUE(back.GetShapes().IsEmpty()) << c.what;
  }
}

TEST_F(ClassTree, TreesDeeperThanTheArchiveAllowsAreRefused) {
  auto* top = layer.addClass<CVTXFolderType>();
  CVTXType* at = top;
  // Each folder becomes the parent of the next, giving 301 nested folders with the line class
  // below them. Writing such a tree succeeds; the depth limit acts on reading.
  for (int i = 0; i < 300; ++i) at = layer.addClass<CVTXFolderType>(at);
  addShape(layer.addClass<CVTXLineType>(at));
  Archive out;
  out.writeObject(top);
  ASSERT_FALSE(out.failed());

  Archive in(out.bytes());
  EXPECT_EQ(in.readObject(true), nullptr);
  EXPECT_EQ(in.error().kind, ArchiveErrorKind::BadData);
}

TEST_F(ClassTree, WalksMapsAndLibraries) {
  auto* a = layer.addClass<CVTXFolderType>();
  auto* a1 = layer.addClass<CVTXLibraryType>(a);
  auto* a11 = layer.addClass<CVTXLineType>(a1);
  auto* b = layer.addClass<CVTXTextType>();

  CVTXTypeList all;
  // Depth first, each class before its children, so b comes after the whole subtree of a and has
  // index 3. The root is left out because includeSelf is false.
  layer.root->MapToList(all, false);
  EXPECT_EQ(all, (CVTXTypeList{a, a1, a11, b}));
  CVTXTypeList withSelf;
  a->MapToList(withSelf, true);
  EXPECT_EQ(withSelf, (CVTXTypeList{a, a1, a11}));

  CMapGUIDToPtr map;
  a->MapToMap(map, true);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map[a11->GetGuid()], a11);
  EXPECT_EQ(CVTXType::FindGuidInList(all, b->GetGuid()), 3);
  EXPECT_EQ(CVTXType::FindGuidInList(all, kClassGuid), -1);

  // The search starts at the class itself, so a library answers with itself, and a class with no
  // library above it gets null.
  EXPECT_EQ(a11->GetLibrary(), a1);
  EXPECT_EQ(a1->GetLibrary(), a1);
  EXPECT_EQ(b->GetLibrary(), nullptr);
  EXPECT_EQ(a->FindIndex(0), a1);
  EXPECT_EQ(a->FindIndex(1), nullptr);
}

// Two GUIDs whose words add up to the same sum share a bucket and stay apart.
TEST_F(ClassTree, GuidMapTellsCollidingGuidsApart) {
  const GUID g1 = platform::com::guid("00000001-0000-0000-0000-000000000000");
  const GUID g2 = platform::com::guid("00000000-0001-0000-0000-000000000000");
  ASSERT_EQ(GuidHash{}(g1), GuidHash{}(platform::com::guid("00000000-0000-0000-0100-000000000000")));
  CVTXLineType x, y;
  CMapGUIDToPtr map;
  map[g1] = &x;
  map[g2] = &y;
  // Looked up only after both were stored: if the map took equal hashes for equal keys, the second
  // entry would have replaced the first.
  EXPECT_EQ(map.at(g1), &x);
  EXPECT_EQ(map.at(g2), &y);
}

TEST_F(ClassTree, ClassOperationsReachShapesLayerAndHolder) {
  auto* source = layer.addClass<CVTXLineType>();
  auto* target = layer.addClass<CVTXLineType>();
  FakeShape* s = addShape(target);
  source->SetName("roads");
  source->SetMinScale(2);
  source->SetSubtypeInvisible(true);
  CVTXDrawParameters vp;
  vp.SetTension(0.5);
  source->SetViewParams(vp);
  source->PushParameters(target);
  EXPECT_EQ(target->GetName(), "roads");
  EXPECT_DOUBLE_EQ(target->GetMinScale(), 2);
  EXPECT_TRUE(target->IsSubtypeInvisible());
  EXPECT_DOUBLE_EQ(target->GetViewParams().GetTension(), 0.5);
  // Exactly one entry: the push converts the shape once, with the value 0, although the new
  // tension is 0.5.
  EXPECT_EQ(s->contourTransforms, std::vector<double>{0}) << "the shapes follow the new tension";

  // Taken just before the call, because attaching the shape and pushing the parameters may already
  // have counted.
  const int recalcs = s->recalcs;
  target->ShakeUp();
  EXPECT_EQ(s->recalcs, recalcs + 1);

  target->Update();
  EXPECT_EQ(layer.typeChanges, CVTXTypeList{target});
  EXPECT_GT(doc.changedFlags, 0);

  target->EvSetCurrent();
  target->EvKillCurrent();
  EXPECT_EQ(doc.currentNotices, (std::vector<std::pair<CVTXType*, bool>>{{target, true}, {target, false}}));

  // Delete: the layer drops the class, its shapes go with it.
  s->Select(smToTail);
  // The shape was selected first so that the emptied selection can be seen. Afterwards the class
  // and its shape are destroyed: target may only be compared as an address, and the count of 1 is
  // the source class.
  target->Delete();
  EXPECT_EQ(layer.dropped, CVTXTypeList{target});
  EXPECT_EQ(layer.selection.GetCount(), 0u);
  EXPECT_EQ(layer.root->GetCount(), 1u);
}

}  // namespace

namespace {

// The shapes of the class whose areas touch the rectangle, edges included, in list order.
std::vector<CVTXObject*> touching(const CVTXType& cls, const CDRect& r) {
  // The reference answer for the grid. Comparisons include equality, so areas that share only an
  // edge touch: 0 to 1 meets 1 to 2.
  std::vector<CVTXObject*> out;
  for (CVTXObject* s : cls.GetShapes()) {
    const CDRect a = s->GetArea();
    if (a.left <= r.right && r.left <= a.right && a.top <= r.bottom && r.top <= a.bottom) out.push_back(s);
  }
  return out;
}

}  // namespace

// The grid gives exactly the shapes a full walk finds, in the class's order, however the list
// and the areas change between questions: small and large shapes, a city-wide one, moves,
// removals, insertions in the middle, and rectangles inside, across and outside the shapes.
TEST_F(ClassTree, ShapesNearAgreesWithAFullWalkThroughChanges) {
  auto* cls = layer.addClass<CVTXPolygonType>();
  std::uint32_t seed = 12345;
  auto next = [&] {
    // The fixed seed makes each run ask the same questions, so a failure repeats. The
    // multiplication wraps in 32 bits; dropping the low 8 bits leaves 24, so the result lies from
    // 0 up to but not including 1.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1u << 24);
  };
  std::vector<FakeShape*> shapes;
  for (int i = 0; i < 400; ++i) {
    // Every fiftieth shape, 8 of the 400, may be up to 40 wide; the rest stay below 2.
    const double x = next() * 100, y = next() * 60, w = i % 50 == 0 ? next() * 40 : next() * 2, h = next() * 2;
    shapes.push_back(addShape(cls, {x, y, x + w, y + h}));
  }
  shapes.push_back(addShape(cls, {-10, -10, 120, 80}));  // over everything
  auto ask = [&](const char* when) {
    for (int q = 0; q < 60; ++q) {
      // Corners start between -15 and 115 across and -15 and 75 down, so some rectangles miss the
      // small shapes altogether. Every tenth may be up to 80 wide.
      const double x = next() * 130 - 15, y = next() * 90 - 15, w = next() * (q % 10 == 0 ? 80 : 6), h = next() * 6;
      const CDRect r{x, y, x + w, y + h};
      std::vector<CVTXObject*> near;
      cls->ShapesNear(r, near);
      // Compares element by element, so the order counts as well as the set. A failure leaves only
      // this lambda, and the later steps of the test still run.
      ASSERT_EQ(near, touching(*cls, r)) << when << " at " << x << "," << y;
    }
  };
  ask("first");
  for (int i = 0; i < 50; ++i) {
    FakeShape* s = shapes[static_cast<std::size_t>(i * 7)];
    s->rect = {s->rect.left + 3, s->rect.top - 2, s->rect.right + 3, s->rect.bottom - 2};
    // The rectangle was changed directly, so the area has to be recomputed before the next
    // question.
    s->RecalcArea();
  }
  ask("after moves");
  for (int i = 0; i < 30; ++i) {
    // Detaching hands the shape back to the test, which then has to delete it. The indices 1, 12
    // and so on to 320 are distinct; their entries in the vector dangle from here on and must not
    // be used again.
    cls->DetachShape(shapes[static_cast<std::size_t>(i * 11 + 1)]);
    delete shapes[static_cast<std::size_t>(i * 11 + 1)];
  }
  ask("after removals");
  for (int i = 0; i < 20; ++i) {
    // The new shape is bound to the class but not yet in its list. Its area is set before it is
    // attached, at indices 0 to 247, all inside the 371 shapes left, so existing shapes shift.
    auto* s = static_cast<FakeShape*>(cls->CreateShape());
    s->rect = {next() * 100, next() * 60, 0, 0};
    s->rect.right = s->rect.left + 1;
    s->rect.bottom = s->rect.top + 1;
    s->RecalcArea();
    s->AttachToType(i * 13);
  }
  ask("after insertions");
}

// A clipped pass of a large class draws exactly the shapes that touch the clip, in order.
TEST_F(ClassTree, ClippedPassOfALargeClassDrawsOnlyShapesNearTheClip) {
  auto* cls = layer.addClass<CVTXPolygonType>();
  // 200 shapes are well above kGridFrom, so the clipped pass goes through the grid. Each is half a
  // unit wide with a gap of the same width after it.
  for (int i = 0; i < 200; ++i) addShape(cls, {double(i), 0, i + 0.5, 1});
  platform::gfx::RecordingCanvas canvas;
  const CDRect clip{10.2, 0.2, 20.7, 0.8};
  drawLog().clear();
  cls->DrawPlus(canvas, &clip, {}, false, nullptr);
  std::vector<const CVTXObject*> drawn;
  for (const auto& r : drawLog()) drawn.push_back(r.shape);
  std::vector<const CVTXObject*> expected;
  for (CVTXObject* s : touching(*cls, clip)) expected.push_back(s);
  EXPECT_EQ(drawn, expected);
  // Shape 10 reaches to 10.5, past the clip's left edge at 10.2; shape 20 starts before the right
  // edge at 20.7 and shape 21 after it. That leaves 10 to 20, eleven shapes, and guards against
  // both lists being empty.
  EXPECT_EQ(drawn.size(), 11u);
  drawLog().clear();
  cls->DrawPlus(canvas, nullptr, {}, false, nullptr);
  EXPECT_EQ(drawLog().size(), 200u) << "an unclipped pass draws every shape";
}
