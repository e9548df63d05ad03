/*
 * Exercises writing the classes of a layer to a collection file and attaching that file to another
 * layer as a library class. The fixture builds a source layer with three classes, create() writes
 * them to city.gcl, and libraryIn() puts a library class for a given path into a layer, after
 * which the test calls InitLibrary to read the file. The tests compare the file byte by byte, then
 * damage, cut or move it and check the layer, the error text and the log. Documents that use a
 * library are saved and reloaded to show what comes from the file and what from the document.
 */
#include "engine/shapes/library.h"

#include "engine/shapes/compositions_testing.h"
#include "platform/sys/clock.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace compositions_testing;
using platform::sys::Archive;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the next read opens the file. An existing file is replaced.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Libraries : CompositionsTest {
  fs::path dir;
  fs::path file;
  platform::sys::ManualClock clock;
  CVTXType* red = nullptr;
  CVTXType* lines = nullptr;
  CVTXPatternType* marks = nullptr;

  void SetUp() override {
    CompositionsTest::SetUp();
    // The process id in the name keeps test runs in parallel processes out of each other's
    // directory.
    dir = fs::temp_directory_path() / ("library_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    file = dir / "city.gcl";
    // A fixed time makes the date in the file header predictable, so the whole file can be
    // compared.
    clock.setUtc({2026, 3, 14, 15, 9, 26, 535});
    // A source layer: a rectangle class, a line class and a composition of both.
    red = rectClass(layer, 0xFF0000);
    red->SetName("Houses");
    lines = lineClass(layer);
    lines->SetName("Roads");
    CVTXRectangle* r = addRect(red, {0.1, 0.1, 0.2, 0.2});
    CVTXLine* l = addLine(lines, {{0, 0}, {0.3, 0.3}});
    marks = compositionClass(layer, {r, l});
    marks->SetName("Marks");
    // The two shapes served to define the composition. They go before any file is written, and
    // Marks still reads back with two masters.
    r->Delete();
    l->Delete();
  }
  void TearDown() override {
    CompositionsTest::TearDown();
    fs::remove_all(dir);
  }

  void create() {
    std::string error;
    ASSERT_TRUE(layer->CreateLibrary(file.string(), "City", "Shared styles", error, clock)) << error;
  }
  // A library class naming `storage` in a new layer.
  CVTXLibraryType* libraryIn(CVTXLayer* target, const std::string& storage) {
    auto* library = dynamic_cast<CVTXLibraryType*>(target->CreateType(static_cast<KvtClassEnum>(ciLibrary), -1, nullptr, -1));
    // InitLibrary is left to the caller, so that a test can check its result and error text.
    library->SetStorage(storage);
    return library;
  }
};

std::vector<std::string> namesOf(const CVTXTypeList& types) {
  std::vector<std::string> out;
  for (const CVTXType* t : types) out.push_back(t->GetName());
  return out;
}

}  // namespace

TEST_F(Libraries, TheFileHoldsTheClassesWithoutShapes) {
  // A shape in Houses gives the writer something to leave out.
  addRect(red, {1, 1, 2, 2});
  create();
  const std::vector<std::uint8_t> bytes = readFile(file);

  Archive want;
  want.writeRaw(std::vector<std::uint8_t>{0xC7, 0xA7, 0x9A, 0x93, 0x62, 0xA1, 0x89, 0x40, 0xAE, 0x3A, 0xE2, 0xE9, 0x8A,
                                          0x37, 0x12, 0x11});
  want.writeInt32(1);
  // 2026-03-14 (a Saturday) 15:09:26.535, local time.
  for (std::uint16_t w : {2026, 3, 6, 14, 15, 9, 26, 535}) want.writeWord(w);
  want.writeString("City");
  want.writeString("Measurement units: in.\r\nShared styles");
  want.writeString("");
  want.writeDouble(0);
  want.writeDouble(0);
  want.writeInt32(0);
  want.writeInt32(0);
  {
    // The inner block bounds the life of this object: the class tree is written under it, without
    // the rectangle added above, and it is gone before the closing count.
    CVTXSerialize noShapes(kSerialNoShapes);
    layer->GetTypeRoot()->Serialize(want);
  }
  // The draw order that closes the file, here empty: four bytes of count and no entries.
  want.writeInt32(0);
  EXPECT_EQ(bytes, want.bytes());
}

TEST_F(Libraries, LayersWithGroupsOrLibrariesAreRefused) {
  layer->CreateType(ciGroup, -1, nullptr, -1);
  std::string error;
  EXPECT_FALSE(layer->CreateLibrary(file.string(), "City", "", error, clock));
  EXPECT_EQ(error,
            "Cannot create Graphic Collection from the layer Sheet: The layer does not comply with specified conditions.");
  EXPECT_FALSE(fs::exists(file));
  // The check can also hand back the groups that stand in the way, here the one created above.
  CVTXTypeList groups;
  EXPECT_FALSE(layer->CanCreateLibrary(&groups, nullptr));
  EXPECT_EQ(groups.size(), 1u);
}

TEST_F(Libraries, AnotherLayerTakesTheClassesAndADocumentKeepsItsShapes) {
  create();
  // A layer of its own is needed, because the classes come with the identifiers of the source
  // layer and would clash there.
  CVTXLayer* target = f.doc->CreateLayer(-1);
  CVTXLibraryType* library = libraryIn(target, file.string());
  ASSERT_TRUE(library->InitLibrary()) << library->GetErrorString();
  EXPECT_TRUE(library->CheckState());
  EXPECT_EQ(library->GetName(), "City");
  CVTXTypeList classes;
  library->MapToList(classes, false);
  ASSERT_EQ(namesOf(classes), (std::vector<std::string>{"Houses", "Roads", "Marks"}));
  auto* libMarks = dynamic_cast<CVTXPatternType*>(classes[2]);
  ASSERT_EQ(libMarks->GetMasterList().size(), 2u);
  // The master must belong to the library's own Houses class, not to the class of that name in the
  // source layer.
  EXPECT_EQ(libMarks->GetMasterList()[0]->GetType(), classes[0]);
  // The library class stands at 0, then Houses at 1, Roads at 2 and Marks at 3. The indexes used
  // after the reload rely on this order.
  EXPECT_EQ(target->GetDrawOrder().size(), 4u);

  addRect(classes[0], {0.5, 0.5, 0.9, 0.9});
  addRect(classes[0], {1.0, 1.0, 1.2, 1.2});
  addComposition(libMarks, {1.5, 0.2});
  const std::vector<std::uint8_t> saved = body(target);

  std::string error;
  CVTXLayer* copy = reload(saved, &error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(copy->CheckConsistency());
  ASSERT_EQ(copy->GetDrawOrder().size(), 4u);
  EXPECT_EQ(countIn(copy->GetDrawOrder()[1]), 2u);
  EXPECT_EQ(countIn(copy->GetDrawOrder()[3]), 1u);
  EXPECT_EQ(dynamic_cast<CVTXPatternType*>(copy->GetDrawOrder()[3])->GetMasterList().size(), 2u);
  // Saving the reloaded layer must give the same bytes, so nothing is lost or added on the way.
  EXPECT_EQ(body(copy), saved);
}

TEST_F(Libraries, RefusedFilesLeaveTheLayerAlone) {
  create();
  const std::vector<std::uint8_t> good = readFile(file);
  std::vector<std::uint8_t> foreign = good;
  // Inverting one byte of the raw bytes that open the file is enough for it to be refused.
  foreign[0] ^= 0xFF;
  writeFile(dir / "foreign.gcl", foreign);

  CVTXLayer* target = f.doc->CreateLayer(-1);
  const struct {
    std::string storage;
    std::string error;
  } cases[] = {
      {(dir / "foreign.gcl").string(), "File processing error."},
      {"@nosuchalias/city.gcl", "Bad alias @nosuchalias/city.gcl."},
      {(dir / "missing.gcl").string(),
       "Error opening file " + (dir / "missing.gcl").string() + ". Check the filename and access rights."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storage);
    CVTXLibraryType* library = libraryIn(target, c.storage);
    EXPECT_FALSE(library->InitLibrary());
    EXPECT_EQ(library->GetErrorString(), c.error);
    EXPECT_FALSE(library->CheckState());
    EXPECT_TRUE(library->IsEmpty());
    // Deleting the failed library leaves the layer empty, so that the next case starts afresh.
    library->Delete();
    EXPECT_TRUE(target->GetDrawOrder().empty());
  }

  // Every cut short of the class tree's end is refused the same way.
  for (std::size_t n = 0; n + 4 < good.size(); ++n) {
    writeFile(dir / "cut.gcl", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)));
    CVTXLibraryType* library = libraryIn(target, (dir / "cut.gcl").string());
    ASSERT_FALSE(library->InitLibrary()) << n;
    ASSERT_EQ(library->GetErrorString(), "File processing error.") << n;
    library->Delete();
    ASSERT_TRUE(target->GetDrawOrder().empty()) << n;
  }
}

TEST_F(Libraries, SharedIdentifiersAreListedAndNothingIsAttached) {
  create();
  // This is the source layer itself, so each class in the file meets its own identifier.
  CVTXLibraryType* library = libraryIn(layer, file.string());
  EXPECT_FALSE(library->InitLibrary());
  EXPECT_EQ(library->GetErrorString(),
            "Classes identifiers conflict (Graphics Collection and selected layer). Please refer to the list of "
            "conflicts below.\r\n\r\nHouses and Houses\r\nRoads and Roads\r\nMarks and Marks\r\n");
  EXPECT_TRUE(library->IsEmpty());
  // The three source classes and the new library class, with nothing from the file.
  EXPECT_EQ(layer->GetDrawOrder().size(), 4u);
}

TEST_F(Libraries, ReadingADocumentReadsTheFileAgain) {
  create();
  CVTXLayer* target = f.doc->CreateLayer(-1);
  CVTXLibraryType* library = libraryIn(target, file.string());
  ASSERT_TRUE(library->InitLibrary());
  CVTXType* houses = library->GetHead();
  addRect(houses, {0.5, 0.5, 0.9, 0.9});
  // The new name exists in the document alone; the file still says Houses. That tells the two
  // sources apart below.
  houses->SetName("Renamed");

  for (int tune : {0, 1}) {
    SCOPED_TRACE(tune);
    // With 0 the reloaded class takes its name from the file, with 1 it keeps the name saved in
    // the document.
    library->SetTuneMode(tune);
    const std::size_t from = logSize();
    CVTXLayer* copy = reload(body(target));
    EXPECT_EQ(logSince(from).front(), "Loading Graphic Collection City from " + file.string() + ".");
    EXPECT_EQ(copy->GetDrawOrder()[1]->GetName(), tune == 0 ? "Houses" : "Renamed");
    EXPECT_TRUE(copy->CheckConsistency());
  }

  // A file without the closing draw order reads as one with an empty draw order.
  std::vector<std::uint8_t> bytes = readFile(file);
  bytes.resize(bytes.size() - 4);
  writeFile(file, bytes);
  CVTXLayer* older = reload(body(target));
  EXPECT_TRUE(dynamic_cast<CVTXLibraryType*>(older->GetDrawOrder()[0])->CheckState());
  EXPECT_EQ(countIn(older->GetDrawOrder()[1]), 1u);

  // A moved file: the layer record reads as failed, without the library's shapes.
  Archive out;
  target->SetName("Target");
  // The record is written while the file is still in place, so the failure arises on reading.
  out.writeObject(target);
  fs::rename(file, dir / "moved.gcl");
  const std::size_t from = logSize();
  Archive in(out.bytes());
  std::unique_ptr<CVTXLayer> read = in.readOwned<CVTXLayer>();
  ASSERT_NE(read, nullptr);
  const std::vector<std::string> log = logSince(from);
  EXPECT_NE(std::find(log.begin(), log.end(), "Cannot open file " + file.string() + "."), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Layer Target was loaded with error."), log.end());
  EXPECT_TRUE(read->GetLoadFailed());
  EXPECT_FALSE(read->CheckConsistency());
  // The library class alone remains, without the classes it would have brought.
  ASSERT_EQ(read->GetDrawOrder().size(), 1u);
  EXPECT_FALSE(dynamic_cast<CVTXLibraryType*>(read->GetDrawOrder()[0])->CheckState());
}
