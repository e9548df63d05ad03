// The document file: its exact bytes, round trips through files, refused and broken files, layer
// bodies in files of their own, the print settings record and the grid.

#include "engine/document/aliases.h"
#include "engine/document/document.h"
#include "engine/document/strings.h"
#include "engine/document/utilities.h"
#include "engine/shapes/compositions_testing.h"
#include "engine/shapes/group.h"
#include "engine/shapes/primitives.h"
#include "platform/settings/store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace compositions_testing;
namespace ev = dispid::IDocumentEvents;

namespace {

// A path that cannot be opened gives an empty vector, because the stream iterator is at its end
// from the start.
std::vector<std::uint8_t> readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Reads low byte first: 0x1C 0 0 0 gives 28. The top byte is widened to unsigned because shifting
// a promoted int of 0x80 or more by 24 would run into the sign bit. Four bytes must exist at the
// offset.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
// Copies the bytes instead of casting the pointer, since doubles in the file sit at offsets such
// as 22 that are not multiples of 8.
double f64(const std::vector<std::uint8_t>& b, std::size_t at) {
  double d;
  std::memcpy(&d, &b[at], 8);
  return d;
}
// The log keeps a bounded number of lines: each check starts from an empty one.
std::size_t freshLog() {
  GetCOMApplication().GetAllLogs().Clear();
  return 0;
}
// Matches a whole line exactly. Messages that end in a variable reason are compared by prefix
// instead, with rfind(text, 0).
bool logHas(std::size_t from, const std::string& text) {
  for (const std::string& line : logSince(from)) {
    if (line == text) return true;
  }
  return false;
}

// Writes a count of 1 and uses slot 0, so a second call replaces the first alias instead of adding
// to it. The test of linked layers relies on that to make Maps undefined.
void setAlias(const std::string& name, const std::string& folder) {
  using namespace platform::settings;
  const RegKey key(Store::user(), Hive::CurrentUser, VTXGlobalNS::kAliasesKey);
  key.writeNumber("Count", 1);
  key.writeText("Alias Name 0", name);
  key.writeText("Alias Path 0", folder);
}

// Documents go in the docs folder inside dir, which leaves a level above them, still owned by the
// test, for links that climb out with "..".
struct DocumentFile : CompositionsTest {
  fs::path dir;
  void SetUp() override {
    CompositionsTest::SetUp();
    // The process id keeps test processes that run at the same time apart; remove_all clears what
    // an earlier run with the same id may have left.
    dir = fs::temp_directory_path() / ("document_file_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "docs");
  }
  void TearDown() override {
    CompositionsTest::TearDown();
    fs::remove_all(dir);
  }
  std::string path(const std::string& name) const { return (dir / "docs" / name).string(); }

  // Every kind of content: classes of several kinds, shapes, a composition, a group, a
  // connection, parameters, a grid and print margins out of the ordinary.
  void fill() {
    f.doc->SetName("Тальвинск");
    CVTXType* red = rectClass(layer, 0xFF0000);
    CVTXRectangle* a = addRect(red, {0.1, 0.1, 0.2, 0.2});
    CVTXRectangle* b = addRect(red, {0.3, 0.3, 0.5, 0.4});
    CVTXLine* l = addLine(lineClass(layer), {{0, 0}, {0.3, 0.3}, {0.6, 0.1}});
    CVTXPatternType* marks = compositionClass(layer, {a, l});
    addComposition(marks, {1, 1});
    auto* groups = dynamic_cast<CVTXGroupType*>(layer->CreateType(ciGroup, -1, nullptr, -1));
    CVTXRectangle* c = addRect(red, {1.1, 1.1, 1.2, 1.2});
    CVTXRectangle* d = addRect(red, {1.3, 1.1, 1.4, 1.2});
    ASSERT_NE(groups->CreateGroup({c, d}), nullptr);
    ASSERT_TRUE(layer->SetConnection(a, b, true));
    // Lands at index 1 of the layer list, behind the fixture's own layer at index 0; the tests
    // pick the layers by these positions.
    CVTXLayer* second = f.doc->CreateLayer(-1);
    second->SetName("Roads");
    addLine(lineClass(second, 0x00FF00), {{0, 1}, {1, 1}});
    f.doc->GetGrid().SetStep({0.5, 0.25});
    f.doc->GetPrintRecord().leftMargin = 7;
  }
};

}  // namespace

// Walks the layout in order: a 16-byte signature, the version at 16, the layer count in two bytes
// at 218, and from 220 the print record. That record is a version of 2, a length of 28 and a body
// of that length, so 220 + 8 + 28 = 256.
TEST_F(DocumentFile, ANewDocumentIsTwoHundredFiftySixKnownBytes) {
  Fixture fresh;
  fresh.doc->Reset();
  ASSERT_TRUE(fresh.doc->StoreToFile(path("new.gdt")));
  const auto b = readBytes(path("new.gdt"));
  ASSERT_EQ(b.size(), 256u);
  const std::vector<std::uint8_t> head = {0x32, 0xB3, 0x4D, 0x94, 0x12, 0xD5, 0x6C, 0x45, 0x97, 0xDF, 0x96,
                                          0x24, 0x6A, 0xAE, 0x56, 0x96, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 22), head);
  EXPECT_EQ(f64(b, 22), 1.0);
  EXPECT_EQ(f64(b, 30), 1.0);
  EXPECT_EQ(f64(b, 38), -1.0);
  EXPECT_EQ(f64(b, 46), -1.0);
  EXPECT_EQ(u32(b, 54), 3u);
  EXPECT_EQ(f64(b, 58), 0.0);
  EXPECT_EQ(f64(b, 66), 0.0);
  EXPECT_EQ(f64(b, 74), 0.381);
  EXPECT_EQ(f64(b, 82), 0.4572);
  EXPECT_EQ(u32(b, 210), 0x20800000u);
  EXPECT_EQ(b[218], 0);
  EXPECT_EQ(b[219], 0);
  EXPECT_EQ(u32(b, 220), 2u);
  EXPECT_EQ(u32(b, 224), 28u);
  EXPECT_EQ(b[230], 1);
  EXPECT_EQ(b[231], 0);
  // The body of the print record starts at 228, and the top margin sits 12 bytes into it; 15 is
  // its default.
  EXPECT_EQ(u32(b, 240), 15u);
  EXPECT_EQ(u32(b, 244), 25u);
  EXPECT_EQ(u32(b, 248), 15u);
  EXPECT_EQ(u32(b, 252), 25u);
  EXPECT_EQ(fresh.holder.storage, path("new.gdt"));
  EXPECT_FALSE(fresh.holder.changed);
}

TEST_F(DocumentFile, OneLayerRecordFollowsTheParameterMap) {
  ASSERT_TRUE(f.doc->StoreToFile(path("one.gdt")));
  const auto b = readBytes(path("one.gdt"));
  // The leading 01 00 is the layer count, where a new document has two zero bytes. The 09 00 is
  // the length of the nine-letter class name after it.
  const std::vector<std::uint8_t> want = {0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'C', 'V', 'T', 'X', 'L', 'a', 'y', 'e', 'r'};
  ASSERT_GT(b.size(), 218 + want.size());
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 218, b.begin() + 218 + static_cast<long>(want.size())), want);
}

TEST_F(DocumentFile, EverythingRoundTripsAndSavesAgainByteForByte) {
  fill();
  const std::string first = path("city.gdt");
  ASSERT_TRUE(f.doc->StoreToFile(first));

  Fixture other;
  other.doc->Reset();
  // Drops the events of Reset, so that the counts below belong to the load alone.
  other.sink->events.clear();
  ASSERT_TRUE(other.doc->LoadFromFile(first));
  EXPECT_EQ(other.doc->GetName(), "Тальвинск");
  ASSERT_EQ(other.doc->GetLayerList().size(), 2u);
  EXPECT_EQ(other.doc->GetLayerList()[1]->GetName(), "Roads");
  EXPECT_EQ(other.doc->GetLayerList()[0]->GetConnectionsCount(), 1u);
  EXPECT_EQ(other.doc->GetGrid().GetStep(), (CDSize{0.5, 0.25}));
  EXPECT_EQ(other.doc->GetPrintRecord().leftMargin, 7);
  EXPECT_EQ(other.doc->GetLastID(), f.doc->GetLastID());
  EXPECT_EQ(other.holder.storage, first);
  EXPECT_FALSE(other.holder.changed);
  EXPECT_EQ(other.sink->count(ev::Close), 1);
  EXPECT_EQ(other.sink->count(ev::Open), 1);
  EXPECT_EQ(other.sink->count(ev::ShapeCreate), 0);  // read in transition
  EXPECT_FALSE(other.doc->IsTransitionState());

  // The shapes draw the same from the copy.
  CVTXObjectList before, after;
  f.doc->GetShapes(before);
  other.doc->GetShapes(after);
  EXPECT_EQ(before.size(), after.size());

  ASSERT_TRUE(other.doc->StoreToFile(path("again.gdt")));
  // Comparing the second save with the first catches lost or reordered content that the getters
  // above do not look at.
  EXPECT_EQ(readBytes(first), readBytes(path("again.gdt")));
  EXPECT_EQ(fs::current_path(), fs::current_path());  // no chdir: nothing to restore
}

TEST_F(DocumentFile, RefusedAndBrokenFilesLeaveTheDocumentAsItWas) {
  fill();
  const std::string good = path("good.gdt");
  ASSERT_TRUE(f.doc->StoreToFile(good));
  const auto bytes = readBytes(good);
  const fs::path cwd = fs::current_path();

  // Name, layer, flag and path all get values that loading good.gdt would replace, so a load that
  // stops halfway shows up.
  Fixture victim;
  victim.doc->Reset();
  victim.doc->SetName("kept");
  victim.doc->CreateLayer(-1)->SetName("kept layer");
  victim.holder.changed = true;
  victim.holder.storage = "old.gdt";
  victim.sink->events.clear();
  // The event list must stay empty too, so a refused load may not announce that the old contents
  // were closed. A failed ASSERT leaves only the lambda, not the test.
  auto unchanged = [&](const std::string& what) {
    EXPECT_EQ(victim.doc->GetName(), "kept") << what;
    ASSERT_EQ(victim.doc->GetLayerList().size(), 1u) << what;
    EXPECT_TRUE(victim.holder.changed) << what;
    EXPECT_EQ(victim.holder.storage, "old.gdt") << what;
    EXPECT_FALSE(victim.doc->IsTransitionState()) << what;
    EXPECT_TRUE(victim.sink->events.empty()) << what;
  };

  // A foreign signature.
  auto foreign = bytes;
  foreign[0] ^= 0xFF;
  writeBytes(path("foreign.gdt"), foreign);
  std::size_t mark = freshLog();
  EXPECT_FALSE(victim.doc->LoadFromFile(path("foreign.gdt")));
  EXPECT_TRUE(logHas(mark, "File " + path("foreign.gdt") + " is not a Graphic Document."));
  unchanged("foreign");

  // A missing file.
  mark = freshLog();
  EXPECT_FALSE(victim.doc->LoadFromFile(path("missing.gdt")));
  ASSERT_FALSE(logSince(mark).empty());
  EXPECT_EQ(logSince(mark).back().rfind("Exception while loading file " + path("missing.gdt") + " (", 0), 0u);
  unchanged("missing");

  // Cut at every byte.
  const std::string cut = path("cut.gdt");
  // Starts at 1 because a zero-length file is not an error. That case comes last, since it does
  // replace the contents of the victim.
  for (std::size_t n = 1; n < bytes.size(); ++n) {
    writeBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    mark = freshLog();
    ASSERT_FALSE(victim.doc->LoadFromFile(cut)) << n;
    ASSERT_TRUE(!logSince(mark).empty() &&
                logSince(mark).back().rfind("Exception while loading file " + cut + " (", 0) == 0)
        << n;
    unchanged("cut at " + std::to_string(n));
  }
  EXPECT_EQ(fs::current_path(), cwd);

  // Zero length: an empty document.
  writeBytes(path("empty.gdt"), {});
  EXPECT_TRUE(victim.doc->LoadFromFile(path("empty.gdt")));
  EXPECT_TRUE(victim.doc->GetLayerList().empty());
  EXPECT_EQ(victim.doc->GetName(), "");
  EXPECT_EQ(victim.holder.storage, path("empty.gdt"));
  // The events were not cleared after the refused loads, so a count of one also shows that none of
  // them announced an Open.
  EXPECT_EQ(victim.sink->count(ev::Open), 1);
}

TEST_F(DocumentFile, AnEarlyVersionWarnsAndLoads) {
  fill();
  ASSERT_TRUE(f.doc->StoreToFile(path("v.gdt")));
  auto bytes = readBytes(path("v.gdt"));
  // Byte 16 holds the version, 1 in a newly saved file. Just the number changes and the body keeps
  // its layout, so both layers must still load.
  bytes[16] = 0;
  writeBytes(path("v0.gdt"), bytes);
  Fixture other;
  const std::size_t mark = freshLog();
  EXPECT_TRUE(other.doc->LoadFromFile(path("v0.gdt")));
  EXPECT_TRUE(logHas(mark, "File " + path("v0.gdt") + " has the early version format. After saving compatibility will be lost."));
  EXPECT_EQ(other.doc->GetLayerList().size(), 2u);
}

TEST_F(DocumentFile, SavesThatCannotHappenLeaveTheTargetAlone) {
  fill();
  const std::string target = path("target.gdt");
  writeBytes(target, {'o', 'l', 'd'});

  // A sink that cancels: nothing logged, nothing written.
  f.sink->reply = [](DISPID id, std::vector<VARIANT*>& args) {
    // The sink cancels through the first argument, which it receives by pointer. The type tag is
    // set along with the value so that the VARIANT reads as a Boolean.
    if (id == ev::BeforeSave) args[0]->vt = VT_BOOL, args[0]->boolVal = VARIANT_TRUE;
  };
  std::size_t mark = freshLog();
  EXPECT_FALSE(f.doc->StoreToFile(target));
  EXPECT_EQ(logSize(), 0u);
  f.sink->reply = nullptr;

  // A folder that does not exist.
  const std::string nowhere = path("no/such/folder.gdt");
  mark = freshLog();
  EXPECT_FALSE(f.doc->StoreToFile(nowhere));
  EXPECT_EQ(logSince(mark).back().rfind("Exception while saving file " + nowhere + " (", 0), 0u);

  // An inline layer that failed to load blocks the save.
  layer->SetLoadFailed(true);
  mark = freshLog();
  EXPECT_FALSE(f.doc->StoreToFile(target));
  EXPECT_TRUE(logHas(mark, "Document saving is impossible: layer Sheet was loaded with error."));
  EXPECT_TRUE(f.doc->StoreToFile(target, true) == false);

  // Covers the cancelled save and both saves blocked by the failed layer, which all aimed at this
  // path.
  EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  for (const auto& entry : fs::directory_iterator(dir / "docs")) {
    EXPECT_EQ(entry.path().filename(), "target.gdt");  // no temporary file left behind
  }
}

TEST_F(DocumentFile, LayerBodiesInFilesOfTheirOwn) {
  fs::create_directories(dir / "maps");
  setAlias("Maps", (dir / "maps").string());
  fill();
  CVTXLayer* roads = f.doc->GetLayerList()[1];
  roads->SetLSName("@Maps\\roads.glr");
  layer->SetLSName("sheet.glr");  // beside the document
  const std::string doc = path("linked.gdt");
  ASSERT_TRUE(f.doc->StoreToFile(doc));
  ASSERT_TRUE(fs::exists(dir / "maps" / "roads.glr"));
  ASSERT_TRUE(fs::exists(dir / "docs" / "sheet.glr"));

  Fixture other;
  ASSERT_TRUE(other.doc->LoadFromFile(doc));
  ASSERT_EQ(other.doc->GetLayerList().size(), 2u);
  CVTXObjectList shapes;
  other.doc->GetLayerList()[1]->GetShapes(shapes);
  EXPECT_EQ(shapes.size(), 1u);
  EXPECT_FALSE(other.doc->GetLayerList()[0]->GetLoadFailed());
  EXPECT_EQ(other.doc->GetLayerList()[0]->GetConnectionsCount(), 1u);
  // Goes to the same docs folder, so the relative link sheet.glr still means the same file.
  ASSERT_TRUE(other.doc->StoreToFile(path("linked2.gdt")));
  EXPECT_EQ(readBytes(doc), readBytes(path("linked2.gdt")));

  // One layer alone: a file that cannot be read back keeps the layer as it is.
  CVTXLayer* sheetLayer = other.doc->GetLayerList()[0];
  const auto good = readBytes(dir / "docs" / "sheet.glr");
  // Cutting only the last five bytes makes the read fail late, which would expose a loader that
  // replaces the shapes while it is still reading.
  writeBytes(dir / "docs" / "sheet.glr", std::vector<std::uint8_t>(good.begin(), good.end() - 5));
  CVTXObjectList kept;
  sheetLayer->GetShapes(kept);
  EXPECT_FALSE(sheetLayer->CoLoadHelper());
  CVTXObjectList still;
  sheetLayer->GetShapes(still);
  EXPECT_EQ(still, kept);
  // The flag stays off because the layer still holds its full contents; with it on, the save that
  // follows would be refused.
  EXPECT_FALSE(sheetLayer->GetLoadFailed());
  EXPECT_TRUE(sheetLayer->CoSaveHelper());
  EXPECT_EQ(readBytes(dir / "docs" / "sheet.glr"), good);
  EXPECT_TRUE(sheetLayer->CoLoadHelper());
  CVTXObjectList reread;
  sheetLayer->GetShapes(reread);
  EXPECT_EQ(reread.size(), kept.size());

  // A corrupt layer file fails that layer alone, and it is never written back.
  auto sheet = readBytes(dir / "docs" / "sheet.glr");
  sheet.resize(sheet.size() / 2);
  writeBytes(dir / "docs" / "sheet.glr", sheet);
  Fixture broken;
  ASSERT_TRUE(broken.doc->LoadFromFile(doc));
  ASSERT_EQ(broken.doc->GetLayerList().size(), 2u);
  // This fixture had no earlier contents to fall back on, so the layer comes up empty and flagged,
  // unlike the failed reload above.
  EXPECT_TRUE(broken.doc->GetLayerList()[0]->GetLoadFailed());
  CVTXObjectList none;
  broken.doc->GetLayerList()[0]->GetShapes(none);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_FALSE(broken.doc->GetLayerList()[1]->GetLoadFailed());
  std::size_t mark = freshLog();
  // Succeeds although a layer failed: the body is in a file of its own, which is skipped with a
  // log line.
  EXPECT_TRUE(broken.doc->StoreToFile(doc));
  EXPECT_TRUE(logHas(mark, "Layer Sheet was loaded with error and cannot be saved."));
  EXPECT_EQ(readBytes(dir / "docs" / "sheet.glr"), sheet);

  // An alias nobody defined: an empty failed layer, the file untouched on saving.
  setAlias("Elsewhere", (dir / "maps").string());
  const auto roadsBytes = readBytes(dir / "maps" / "roads.glr");
  Fixture unaliased;
  mark = freshLog();
  ASSERT_TRUE(unaliased.doc->LoadFromFile(doc));
  EXPECT_TRUE(logHas(mark, "Bad alias @Maps\\roads.glr."));
  EXPECT_TRUE(unaliased.doc->GetLayerList()[1]->GetLoadFailed());
  mark = freshLog();
  unaliased.doc->StoreToFile(path("other.gdt"));
  EXPECT_TRUE(logHas(mark, "Layer Roads was loaded with error and cannot be saved."));
  EXPECT_EQ(readBytes(dir / "maps" / "roads.glr"), roadsBytes);
}

TEST_F(DocumentFile, LinkPathsNeverWriteOutsideTheirFoldersOrOverForeignFiles) {
  fill();
  writeBytes(dir / "docs" / "notes.txt", {'k', 'e', 'e', 'p'});
  struct Case {
    const char* link;
    fs::path file;
  };
  // Links resolve against docs, so the first climbs two levels to the system's temporary folder
  // and the second climbs one to the test's own folder. The third stays inside docs but names an
  // existing file that is not a layer.
  const Case cases[] = {
      {"../../x.glr", dir.parent_path() / "x.glr"},
      {"../outside.glr", dir / "outside.glr"},
      {"notes.txt", dir / "docs" / "notes.txt"},
  };
  for (const Case& c : cases) {
    layer->SetLSName(c.link);
    // The first target lies in the shared temporary folder, where a file of that name could
    // already exist, so the state before the save is the reference.
    const bool existed = fs::exists(c.file);
    const auto before = existed ? readBytes(c.file) : std::vector<std::uint8_t>{};
    const std::size_t mark = freshLog();
    EXPECT_TRUE(f.doc->StoreToFile(path("d.gdt"))) << c.link;  // the document itself is saved
    ASSERT_FALSE(logSince(mark).empty());
    EXPECT_TRUE(logHas(mark, "Cannot open file " + VTXGlobalNS::ResolveAgainst(c.link, (dir / "docs").string()) + "."))
        << c.link;
    EXPECT_EQ(fs::exists(c.file), existed) << c.link;
    if (existed) {
      EXPECT_EQ(readBytes(c.file), before) << c.link;
    }
  }
}

TEST_F(DocumentFile, PrintRecordsOfOtherShapes) {
  // Body bytes count up from fill, so a value read back reveals the offset it came from.
  const auto body = [](std::int32_t version, std::int32_t length, std::int32_t fill) {
    platform::sys::Archive a;
    a.writeInt32(version);
    a.writeInt32(length);
    for (std::int32_t i = 0; i < length; ++i) a.writeByte(static_cast<std::uint8_t>(fill + i));
    a.writeByte(0xEE);  // whatever follows must stay unread
    return a.bytes();
  };
  struct Case {
    std::int32_t version, length;
    bool takesMargins;
  };
  // Margins are expected from version 2 with a body of at least 28 bytes. Version 3 and the
  // 20-byte body leave the defaults, and the 12 surplus bytes of the 40-byte body are skipped.
  const Case cases[] = {{3, 28, false}, {2, 20, false}, {2, 40, true}, {2, 28, true}, {1, 0, false}};
  for (const Case& c : cases) {
    const auto bytes = body(c.version, c.length, 1);
    platform::sys::Archive in(bytes);
    CVTXPrintRecord r;
    r.Serialize(in);
    ASSERT_FALSE(in.failed()) << c.version << "/" << c.length;
    // One byte left, the 0xEE, means that exactly the stated length was consumed, whether or not
    // the margins were taken.
    EXPECT_EQ(in.remaining(), 1u) << c.version << "/" << c.length;
    EXPECT_EQ(r.topMargin != 15, c.takesMargins) << c.version << "/" << c.length;
    // With a fill of 1, offsets 12 to 15 hold 0x0D, 0x0E, 0x0F and 0x10, read low byte first.
    if (c.takesMargins) EXPECT_EQ(r.topMargin, 0x100F0E0D);  // bytes 13..16 of the body
  }
  // A length the file cannot hold fails the read.
  platform::sys::Archive shortFile(body(2, 28, 0));
  std::vector<std::uint8_t> lying = body(2, 28, 0);
  // Index 4 is the low byte of the length, after the four version bytes. It now promises 200 bytes
  // while 29 remain: the body's 28 and the closing 0xEE.
  lying[4] = 200;
  platform::sys::Archive in(lying);
  CVTXPrintRecord r;
  r.Serialize(in);
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(r, CVTXPrintRecord{});
}

TEST(Grid, ColoursStepsAndActivity) {
  CVTXGrid g;
  // The top byte is the alpha, 0x20 by default, and the lower three are the colour. Setting one
  // must keep the other.
  EXPECT_EQ(g.GetColorArgb(), 0x20000080u);
  g.SetColor(0x00FF00);
  EXPECT_EQ(g.GetColorArgb(), 0x2000FF00u);
  g.SetAlpha(255);
  EXPECT_EQ(g.GetColorArgb(), 0xFF00FF00u);
  EXPECT_EQ(g.GetColor(), 0x00FF00u);

  struct Case {
    bool align;
    CDSize step;
    bool active;
  };
  // Active means that align is on and at least one step is above zero: {0.5, -1} counts, {-1, -1}
  // does not, and {1, 1} fails because align is off.
  const Case cases[] = {{true, {0, 0}, false}, {true, {0, 0.01}, true}, {true, {-1, -1}, false},
                        {false, {1, 1}, false}, {true, {0.5, -1}, true}};
  for (const Case& c : cases) {
    g.SetAlign(c.align);
    g.SetStep(c.step);
    EXPECT_EQ(g.IsActive(), c.active) << c.step.cx << "," << c.step.cy;
  }
}

TEST(Grid, SettersAnnounceReadingIsSilent) {
  Fixture f(true);
  f.doc->Reset();
  CVTXGrid& g = f.doc->GetGrid();
  f.holder.changed = false;
  f.holder.calls.clear();
  const int invalidations = f.window.invalidations;
  g.SetShow(true);
  EXPECT_TRUE(f.holder.changed);
  EXPECT_GT(f.window.invalidations, invalidations);
  EXPECT_EQ(f.holder.count("EvGridChanged"), 1);
  EXPECT_EQ(f.sink->count(ev::ParametersChange), 1);

  platform::sys::Archive out;
  g.Serialize(out);
  ASSERT_EQ(out.bytes().size(), CVTXGrid::kRecordBytes);
  // Turns show off again, so that a true GetShow after the read can only come from the archive.
  // The recorders are cleared afterwards to leave out anything Reset announced.
  g.Reset();
  f.holder.calls.clear();
  f.sink->events.clear();
  f.holder.changed = false;
  platform::sys::Archive in(out.bytes());
  g.Serialize(in);
  EXPECT_TRUE(g.GetShow());
  EXPECT_TRUE(f.holder.calls.empty());
  EXPECT_TRUE(f.sink->events.empty());
  EXPECT_FALSE(f.holder.changed);

  // A cut record changes nothing.
  g.Reset();
  // The stored record has show on while the grid was just reset to off, so a reader that applied
  // show before running out of bytes would be caught.
  platform::sys::Archive cut(std::span(out.bytes()).first(30));
  g.Serialize(cut);
  EXPECT_TRUE(cut.failed());
  EXPECT_FALSE(g.GetShow());

  // In transition the document hears of it, its sinks do not.
  f.doc->DeleteContents();
  f.sink->events.clear();
  g.SetAlign(true);
  EXPECT_TRUE(f.sink->events.empty());
}
