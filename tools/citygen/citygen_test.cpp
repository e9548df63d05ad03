/*
 * Tests the generated city at three levels: the map data validator, the city model and the
 * command-line generator. The validator tests flatten a city with viewOf(), spoil a copy in one
 * place and look for the name of the broken rule in the report. The model tests read streets,
 * stops, photos and anchors straight from the city. The generator tests run the tool beside this
 * program through the shell and judge it by its exit code and the files it leaves. Tests that need
 * the full city share one constant instance.
 */
#include <QCryptographicHash>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <map>
#include <cctype>

#include "platform/text/cp1251.h"
#include "tools/citygen/dataset.h"
#include "tools/citygen/model.h"
#include "tools/citygen/validate.h"

namespace citygen {
namespace {

namespace fs = std::filesystem;

// Built on the first call and kept until the program ends, so the tests that use it pay for one
// generation.
const City& fullCity() {
  static const City city = buildCity(Profile::Full);
  return city;
}

// Captions and street names in the city are CP1251, so literals are converted before they are
// compared or stored.
std::string cp(const char* utf8) { return platform::text::fromUtf8(utf8); }

// Each row breaks the full city in one way; the validator must name the rule it breaks.
TEST(CityValidator, CatchesEachMutation) {
  struct Mutation {
    const char* what;
    const char* rule;
    // A record's text is a bare char pointer. A mutation that needs new text puts the string into
    // the second argument, which keeps it alive until the validation is over.
    std::function<void(OwnedDataSet&, std::vector<std::string>&)> apply;
  };
  // Several rows use fixed record positions or counts, so they depend on the order in which the
  // full city is generated. After a change in that order they need a fresh look, even if they
  // still pass.
  const std::vector<Mutation> mutations = {
      {"dropped record", "records",
       [](OwnedDataSet& s, auto&) {
         // The block table is adjusted along with the removal, so that the record count is what's
         // wrong and not the block ranges.
         s.records.erase(s.records.begin() + 5000);
         // Blocks that start after the removed record move down by one, and the block that
         // contains it shrinks. A block of 200 records from 4900 reaches past 5000 and keeps 199.
         for (auto& b : s.blocks)
           if (b.firstRecord > 5000) --b.firstRecord;
           else if (b.firstRecord + b.recordCount > 5000) --b.recordCount;
       }},
      {"swapped groups", "group 2 records",
       [](OwnedDataSet& s, auto&) {
         // Type 9 carriageways before the type 8 ones.
         std::rotate(s.records.begin() + 3984, s.records.begin() + 3984 + 575, s.records.begin() + 3984 + 575 + 1286);
       }},
      {"moved 1194 centre", "worked example entry", [](OwnedDataSet& s, auto&) { s.records[0].centreX += 0.0001; }},
      {"opened polygon", "closed polygon",
       [](OwnedDataSet& s, auto&) {
         const auto& r = s.records[10];
         // A closed polygon ends on its first point; moving the last point slightly opens it
         // without touching the point count.
         s.points[r.firstPoint + r.pointCount - 1].x += 0.0001;
       }},
      {"repeated point", "no repeated consecutive points",
       [](OwnedDataSet& s, auto&) {
         const auto& r = s.records[10];
         s.points[r.firstPoint + 1] = s.points[r.firstPoint];
       }},
      {"1301 written", "id never written", [](OwnedDataSet& s, auto&) { s.records[20].id = 1301; }},
      {"misspelled street caption", "street caption names a building street",
       [](OwnedDataSet& s, std::vector<std::string>& keep) {
         // Takes the first street caption that starts with "ул." and appends a letter, which gives
         // a name no building street has.
         for (auto& r : s.records)
           if (r.typeCode == 61 && std::string(r.text).rfind(cp("ул."), 0) == 0) {
             keep.push_back(std::string(r.text) + "ь");
             r.text = keep.back().c_str();
             return;
           }
       }},
      {"colour index 10", "colour index 0..9", [](OwnedDataSet& s, auto&) { s.records[30].colourIndex = 10; }},
      {"area name twice in one view", "each caption once",
       [](OwnedDataSet& s, auto&) {
         // Gives a second area caption the text of the first one and puts it half a unit to the
         // right, so both fall into one view.
         for (auto& r : s.records)
           if (r.typeCode == 67)
             for (auto& q : s.records)
               if (&q != &r && q.typeCode == 67 && std::string_view(q.text) != std::string_view(r.text)) {
                 q.text = r.text;
                 q.centreX = r.centreX + 0.5;
                 q.centreY = r.centreY;
                 return;
               }
       }},
      {"street name twice a few steps apart", "each caption once",
       [](OwnedDataSet& s, auto&) {
         // Here the texts are equal already: two captions of the same street are brought to within
         // 0.1 of each other.
         for (auto& r : s.records)
           if (r.typeCode == 61)
             for (auto& q : s.records)
               if (&q != &r && q.typeCode == 61 && std::string_view(q.text) == std::string_view(r.text)) {
                 q.centreX = r.centreX + 0.1;
                 q.centreY = r.centreY;
                 return;
               }
       }},
      {"outline of five points cut to four", "plain polygons of 5 points",
       [](OwnedDataSet& s, auto&) {
         for (auto& r : s.records)
           if (r.typeCode == 5 && r.pointCount == 5) {
             // Just the record's count changes. The points stay in the shared array, so the ranges
             // of the other records remain valid. The line case below works the same way.
             r.pointCount = 4;
             return;
           }
       }},
      {"line of three vertices cut to two", "lines of 2 vertices",
       [](OwnedDataSet& s, auto&) {
         for (auto& r : s.records)
           if (r.form == torvel_data::MapRecordForm::Line && r.pointCount == 3) {
             r.pointCount = 2;
             return;
           }
       }},
      {"outline moved past the edge", "plain polygons reaching outside the area",
       [](OwnedDataSet& s, auto&) {
         for (auto& r : s.records)
           if (r.typeCode == 12 && r.centreX > 5) {
             // The shift includes the centre, so the shape ends up about 5 units left of zero
             // wherever it began: one centred at 6 moves by 11.
             for (std::uint32_t i = 0; i < r.pointCount; ++i) s.points[r.firstPoint + i].x -= 5 + r.centreX;
             return;
           }
       }},
      {"caption turned off the grid", "captions at 11.5 degrees",
       [](OwnedDataSet& s, auto&) {
         // Exact comparison of doubles is intended, as captions on the grid carry this very value,
         // 11.5 degrees in radians. The replacement 0.2 is about 11.46 degrees, close but off the
         // grid.
         for (auto& r : s.records)
           if (r.form == torvel_data::MapRecordForm::Caption && r.angle == 0.200712863979348) {
             r.angle = 0.2;
             return;
           }
       }},
      {"caption laid level", "captions at 0 degrees",
       [](OwnedDataSet& s, auto&) {
         // Turning one slanted caption level raises the number of captions at 0 degrees by one.
         for (auto& r : s.records)
           if (r.form == torvel_data::MapRecordForm::Caption && r.typeCode == 62 && r.angle != 0) {
             r.angle = 0;
             return;
           }
       }},
      {"stray letter", "no lone letter but a house letter on its house",
       [](OwnedDataSet& s, std::vector<std::string>& keep) {
         // The letter gets a place well away from houses, so it can't pass as the letter of a
         // house number.
         keep.push_back(cp("Ж"));
         for (auto& r : s.records)
           if (r.typeCode == 63) {
             r.text = keep.back().c_str();
             r.centreX = 9.0;  // the open ground south of the town
             r.centreY = 10.9;
             return;
           }
       }},
      {"caption over a house", "no caption over a house",
       [](OwnedDataSet& s, auto&) {
         const auto* house = &s.records[0];  // 1194, a house on the embankment
         // Texts of up to three bytes are passed over, so that a longer caption and not a house
         // letter is the one laid over the house.
         for (auto& r : s.records)
           if (r.typeCode == 62 && std::string_view(r.text).size() > 3) {
             r.centreX = house->centreX;
             r.centreY = house->centreY;
             return;
           }
       }},
      {"a street's one caption named after another street", "distinct caption texts",
       [](OwnedDataSet& s, auto&) {
         // Counts how often each caption text occurs. Of the street captions used once, the first
         // lends its text to the second, so one text disappears and the number of distinct texts
         // falls by one.
         std::map<std::string_view, int> uses;
         for (const auto& r : s.records)
           if (r.form == torvel_data::MapRecordForm::Caption) ++uses[r.text];
         const char* other = nullptr;
         for (auto& r : s.records)
           if (r.typeCode == 61 && uses[r.text] == 1) {
             if (!other) other = r.text;
             else {
               r.text = other;
               return;
             }
           }
       }},
      {"upper-case photo id", "photo id of 8 lower-case hex digits",
       [](OwnedDataSet& s, std::vector<std::string>& keep) {
         // Eight valid hex digits, so length and alphabet are right and the case of the letters is
         // the one thing wrong.
         keep.push_back("ABCDEF01");
         s.catalogue[67].photoId = keep.back().c_str();
       }},
  };
  const OwnedDataSet clean = viewOf(fullCity());
  // The unspoilt data must pass first; otherwise a breach found below might not come from the
  // mutation.
  ASSERT_TRUE(validateMapData(clean.view(), Profile::Full).ok());
  for (const Mutation& m : mutations) {
    // A new copy for each row, so the mutations don't add up.
    OwnedDataSet spoilt = clean;
    std::vector<std::string> keep;
    // Room is set aside so that the vector doesn't move its strings. A short string keeps its
    // characters inside the object, and a move would leave the pointers stored in the records
    // dangling.
    keep.reserve(4);
    m.apply(spoilt, keep);
    const ValidationReport report = validateMapData(spoilt.view(), Profile::Full);
    // One mutation may break further rules too; it's enough that the expected one is among them.
    const bool named = std::any_of(report.breaches.begin(), report.breaches.end(),
                                   [&](const Breach& b) { return b.rule.find(m.rule) != std::string::npos; });
    EXPECT_TRUE(named) << m.what;
  }
}

TEST(CityModel, SmallPassesAndKeepsTheWorkedExamples) {
  const City small = buildCity(Profile::Small);
  const OwnedDataSet set = viewOf(small);
  const ValidationReport report = validateMapData(set.view(), Profile::Small);
  // Each breach becomes its own failure with rule, id and value, which says more than a single
  // false result.
  for (const Breach& b : report.breaches) ADD_FAILURE() << b.rule << " " << b.id << " " << b.got;
  EXPECT_LT(small.records.size(), 120u);
  for (int id : {1194, 8359, 751, 4611, 4511, 3684, 1247, 8451, 8450}) EXPECT_NE(small.find(id), nullptr) << id;
}

// What the card and photo tools rely on: buildings with streets, stops, anchors, photo owners.
TEST(CityModel, BuildingsStopsAnchorsAndPhotos) {
  const City& city = fullCity();
  const auto buildings = city.buildings();
  // Stops are included: 1494 entries less 102 stops leaves 1392 buildings.
  EXPECT_EQ(buildings.size(), 1494u);
  EXPECT_EQ(std::count_if(buildings.begin(), buildings.end(), [](const Building& b) { return b.busStop; }), 102);
  for (std::size_t i = 0; i < 4; ++i) {
    const Record* r = city.find(city.anchorBuildings[i]);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->street.empty());
    // Record centres are stored in units of 1e-8, the anchors in whole map units: a centre of
    // 977000000 reads as 9.77. The building may lie up to 0.02 from its anchor on each axis.
    EXPECT_NEAR(r->centreX * 1e-8, kPictureAnchors[i][0], 0.02);
    EXPECT_NEAR(r->centreY * 1e-8, kPictureAnchors[i][1], 0.02);
  }
  int withoutLarge = 0;
  for (const Photo& p : city.photos) {
    const Record* owner = city.find(p.buildingId);
    ASSERT_NE(owner, nullptr) << p.photoId;
    EXPECT_FALSE(owner->street.empty());
    // The text must repeat the number exactly, so a size of 45 reads "45 кбайт".
    EXPECT_EQ(p.sizeText, std::to_string(p.sizeKb) + cp(" кбайт"));
    withoutLarge += !p.hasLarge;
  }
  EXPECT_EQ(withoutLarge, 12);
  ASSERT_NE(typeInfo(23), nullptr);
  // Compared with the plain literal, so this word is UTF-8, unlike the captions and street names.
  EXPECT_STREQ(typeInfo(23)->cardWord, "Остановка");
}

// Long streets change their names at cross streets and cross streets beyond the river; bus stops
// named after a street carry its name. Numbers start again on each renamed part, and a stop's
// route numbers never read as a house number of its street.
TEST(CityModel, StreetPartsAreNumberedFromTheirStartAndStopsKeepClearOfHouseNumbers) {
  std::map<std::string, std::pair<int, int>> lowest;  // street → lowest odd, lowest even number
  std::map<std::string, std::set<std::string>> houses;
  std::vector<Building> stops;
  for (const Building& b : fullCity().buildings()) {
    // Stops are set aside first, because their house field holds route numbers that would spoil
    // the lowest house numbers.
    if (b.busStop) {
      stops.push_back(b);
      continue;
    }
    houses[b.street].insert(b.house);
    // The numbering rule is checked for names starting with "ул." and houses that begin with a
    // digit. The cast matters: CP1251 letters may be negative as char, which isdigit() doesn't
    // accept.
    if (b.street.rfind(cp("ул."), 0) != 0 || b.house.empty() || !std::isdigit(static_cast<unsigned char>(b.house[0]))) continue;
    const int n = std::atoi(b.house.c_str());
    // 1 << 30 means that no number of this parity has been seen. Houses 3, 1 and 4 leave the pair
    // at 1 and 4. The reference binds into the map, so the next line updates the stored entry.
    auto& [odd, even] = lowest.try_emplace(b.street, 1 << 30, 1 << 30).first->second;
    (n % 2 ? odd : even) = std::min(n % 2 ? odd : even, n);
  }
  // Both parts of a renamed street, a street renamed on its own start, and one cut twice.
  for (const char* street : {"ул. Новая", "ул. Светлая", "ул. Садовая", "ул. Вишнёвая", "ул. Яблоневая",
                             "ул. Пушкина", "ул. Лермонтова", "ул. Гоголя", "ул. Кирова", "ул. Калинина"})
    ASSERT_TRUE(lowest.count(cp(street))) << street;
  for (const auto& [street, low] : lowest) {
    if (street == cp("ул. Набережная")) continue;  // its house 16 is given, with five houses before it
    // A street with houses on one side keeps the starting value for the other parity, and that
    // side isn't checked.
    if (low.first != 1 << 30) EXPECT_EQ(low.first, 1) << platform::text::toUtf8(street);
    if (low.second != 1 << 30) EXPECT_EQ(low.second, 2) << platform::text::toUtf8(street);
  }
  EXPECT_EQ(lowest.size(), 54u);  // 27 streets and 27 renamed parts
  int namedAfterStreets = 0;
  for (const Building& stop : stops) {
    // Stops named after something other than a street with houses have no number to be confused
    // with.
    if (!houses.count(stop.street)) continue;
    ++namedAfterStreets;
    // The blank between route numbers, as in "3 6 7", is what keeps them from reading as a house
    // number, so a single route on such a stop would fail here.
    EXPECT_NE(stop.house.find(' '), std::string::npos) << platform::text::toUtf8(stop.street) << " " << stop.house;
    EXPECT_FALSE(houses[stop.street].count(stop.house)) << platform::text::toUtf8(stop.street);
  }
  EXPECT_GT(namedAfterStreets, 27);
}

// Composes the shell command without running it; exitCode() does that. The tool is found through
// the link to the running program, so the working directory doesn't matter, and its output is
// discarded.
std::string run(const std::string& args) {
  // The generator lies beside this test program.
  const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "citygen";
  return tool.string() + " " + args + " >/dev/null 2>&1";
}
int exitCode(const std::string& args) {
  const int status = std::system(run(args).c_str());
  // -1 stands for a run that didn't end by itself, such as one killed by a signal, so it can't be
  // taken for an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CityGenerator, TwoRunsGiveTheSameBytesAndTheCheckedInDigest) {
  const fs::path root = fs::temp_directory_path() / ("citygen_test_" + std::to_string(::getpid()));
  std::map<std::string, std::string> digests;
  for (const char* profile : {"full", "small"}) {
    // Both profiles of one run go into the same folder, "0" or "1", so their file names must not
    // collide.
    for (int runIndex = 0; runIndex < 2; ++runIndex)
      ASSERT_EQ(exitCode(std::string("--profile ") + profile + " --out " + (root / std::to_string(runIndex)).string()), 0);
  }
  for (const auto& entry : fs::directory_iterator(root / "0")) {
    const std::string first = readAll(entry.path());
    EXPECT_EQ(first, readAll(root / "1" / entry.path().filename())) << entry.path();
    digests[entry.path().filename().string()] =
        QCryptographicHash::hash(QByteArray::fromStdString(first), QCryptographicHash::Sha256).toHex().toStdString();
  }
  // Eight files from the two profiles together; a name used by both would lower the count.
  EXPECT_EQ(digests.size(), 8u);
  std::ifstream expected(fs::path(CITYGEN_SOURCE_DIR) / "expected.sha256");
  std::string hash, name;
  int checked = 0;
  while (expected >> hash >> name) {
    // A name that wasn't generated looks up an empty string and fails, while the count after the
    // loop catches an expectation file that is missing or too short.
    EXPECT_EQ(digests[name], hash) << name;
    ++checked;
  }
  EXPECT_EQ(checked, 8);
  fs::remove_all(root);
}

TEST(CityGenerator, BadArgumentsExitTwoAndWriteNothing) {
  const fs::path root = fs::temp_directory_path() / ("citygen_args_" + std::to_string(::getpid()));
  fs::create_directories(root);
  // A regular file where a folder is needed: "file/sub" can't be created, which tests the output
  // error without relying on permissions.
  std::ofstream(root / "file") << "x";
  EXPECT_EQ(exitCode("--profile medium --out " + (root / "a").string()), 2);
  // "12x" begins with a valid number, so this fails only if the whole argument is parsed. The
  // folder b must not appear, which means the seed is rejected before any output is prepared.
  EXPECT_EQ(exitCode("--profile small --seed 12x --out " + (root / "b").string()), 2);
  EXPECT_EQ(exitCode("--profile small --out " + (root / "file" / "sub").string()), 2);
  EXPECT_EQ(exitCode("--profile small"), 2);
  EXPECT_FALSE(fs::exists(root / "a" / "small_records.cpp"));
  EXPECT_FALSE(fs::exists(root / "b"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace citygen
