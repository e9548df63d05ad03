// The pack run over real folders: bundles and names, the container layout, stale archives, and
// runs that fail without touching the old set. The updater program itself at the end.

#include "updater/ArchivePacker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "main/cards/zarchive.h"
#include "main/codecs/ultra.h"
#include "platform/settings/store.h"
#include "platform/sys/clock.h"

namespace fs = std::filesystem;
using ArchivePacker::PackRoots;
using ArchivePacker::PackRun;

namespace {

// The container test passes the same two texts to ULTRA by hand, so a change here has to be made
// there too.
const fixed_values::ArchivePasswords kKeys{"Qw7rTb2Kp9e", "Rz8vHq51tJp6w"};

// Owns a fresh folder under /tmp for one test and removes it with its whole content at the end.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X characters in place, so the name has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/pack_test_XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempFolder() {
    // The error_code form of remove_all reports a failure instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Makes the parent folders as needed and replaces an existing file. The stream is a temporary, so
// it is flushed and closed before the next statement looks at the file; binary mode keeps "\r\n"
// as written.
void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, just as an empty file does, so a test that
// cares about the difference has to check existence itself.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under a folder, relative path → bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // A run that wrote nothing may not have made the folder, and the iterator would throw on a
  // missing one.
  if (!fs::exists(root)) return out;
  // Only regular files are recorded: empty folders and links that lead nowhere leave no trace in
  // the result.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = slurp(e.path());
  return out;
}

// Returns all file names, not just those ending in .z, in the sorted order of the map; that order
// is what lets the tests use ElementsAre.
std::vector<std::string> archivesIn(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : snapshot(root)) out.push_back(name);
  return out;
}

// A clock that moves on by a fixed step every time it is read.
class SteppingClock final : public platform::sys::Clock {
 public:
  explicit SteppingClock(std::int64_t stepMs) : step_(stepMs) {}
  // The step is added before the value is returned: with a step of 1500 the first reading is 1500
  // and the second 3000.
  std::int64_t utcMs() const override { return now_ += step_; }
  std::int64_t localOffsetMs(std::int64_t) const override { return 0; }
  // Gives the last UTC reading without moving the clock on.
  std::int64_t monotonicMs() const override { return now_; }

 private:
  std::int64_t step_;
  // Mutable because the clock interface reads through const methods while this clock has to
  // advance.
  mutable std::int64_t now_ = 0;
};

// The data and output folders of one test inside its own temporary folder. Neither is created
// here: a test makes them by putting files in, or leaves them missing on purpose.
struct Folders {
  TempFolder temp;
  fs::path data() const { return temp.path() / "data"; }
  fs::path out() const { return temp.path() / "out"; }
  ArchivePacker::PackOutcome pack() const {
    return PackRun({data(), out()}, kKeys, platform::sys::systemClock());
  }
};

// The numbers sit on the edges of the bundles. For groups of 25, 24 gives 24 ÷ 25 + 1 = 1, 25
// gives 2 and 9999 gives 400; for groups of 250, 249 gives 1, 250 gives 2 and 99999 gives 400.
// CH0101 lands in 5 and CG0050 in 3.
TEST(PackRun, CardNumbersFallIntoTheirBundlesAndEveryRubricatorFileIntoRub1) {
  Folders run;
  for (const char* name : {"CA0000.txt", "CA0024.txt", "CA0025.txt", "CA9999.txt", "G00249.txt", "G00250.txt",
                           "G99999.txt", "CH0101.txt", "CG0050.txt"})
    put(run.data() / "carts" / name, "name=x\r\n");
  // The first digits 0 and 1 are both far below the group of 32000, so one archive has to take all
  // three.
  for (const char* name : {"01_Group.txt", "02_Other.txt", "19_Last.txt"}) put(run.data() / "rub" / name, "1~a\r\n");

  const auto outcome = run.pack();
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_THAT(archivesIn(run.out()),
              testing::ElementsAre("carts/CA0001.z", "carts/CA0002.z", "carts/CA0400.z", "carts/CG0003.z",
                                   "carts/CH0005.z", "carts/G00001.z", "carts/G00002.z", "carts/G00400.z",
                                   "rub/rub1.z"));

  // Reading the bundle back shows that both cards below 25 share it, in number order, and that
  // CA0025 has not slipped in.
  const auto bundle = ZArchive::Read(
      [&] {
        const std::string b = slurp(run.out() / "carts/CA0001.z");
        return std::vector<std::uint8_t>(b.begin(), b.end());
      }(),
      kKeys);
  ASSERT_TRUE(bundle.ok()) << bundle.error;
  ASSERT_EQ(bundle.members.size(), 2u);
  EXPECT_EQ(bundle.members[0].name, "CA0000.txt");
  EXPECT_EQ(bundle.members[1].name, "CA0024.txt");
}

// Checks the format from outside: the archive is deciphered here by hand, compared with a
// container text written out in full, and then read by ZArchive as well.
TEST(PackRun, ContainerHoldsTheDirectoryAndTheRawMembersUnderTheCipher) {
  Folders run;
  put(run.data() / "carts/CA0001.txt", std::string(100, 'a'));
  // An empty file still needs its directory entry, and it must not shift the start of the member
  // after it.
  put(run.data() / "carts/CA0002.txt", "");
  std::string third(50, 'c');
  third[7] = '\x98';  // a byte Windows-1251 has no character for must survive as it is
  third[8] = '\xff';
  put(run.data() / "carts/CA0003.txt", third);
  ASSERT_TRUE(run.pack().ok());

  // Three layers are undone in turn: the file bytes, the deciphered buffer with its length in
  // front, and the container text.
  const std::string file = slurp(run.out() / "carts/CA0001.z");
  std::vector<std::uint8_t> plain(file.begin(), file.end());
  ULTRA cipher;
  cipher.SetKeys("Qw7rTb2Kp9e", "Rz8vHq51tJp6w");
  cipher.DecryptBytes(plain);
  // Guards the four index reads below, which would run past the end of a shorter buffer.
  ASSERT_GE(plain.size(), 4u);
  // The length stands in four bytes, lowest first: 209 is 0xD1, so the other three are zero.
  EXPECT_EQ(plain[0], 0xD1);  // 8 + 51 + 150 bytes of container text
  EXPECT_EQ(plain[1], 0);
  EXPECT_EQ(plain[2], 0);
  EXPECT_EQ(plain[3], 0);

  // Enciphering the plain buffer again from fresh keys gives the file back: the layers stack as
  // the card store undoes them.
  std::vector<std::uint8_t> again = plain;
  ULTRA encipher;
  encipher.SetKeys("Qw7rTb2Kp9e", "Rz8vHq51tJp6w");
  encipher.EncryptBytes(again);
  EXPECT_EQ(std::string(again.begin(), again.end()), file);

  std::vector<std::uint8_t> raw(file.begin(), file.end());
  const auto container = ZArchive::Read(raw, kKeys);
  ASSERT_TRUE(container.ok()) << container.error;
  std::string error;
  const std::string text = [&] {
    // The eight digits give the directory's length, 16 + 16 + 17 characters and two bars = 51.
    // Each entry is start*length*name, with starts counted from 1 behind the directory: the first
    // member fills 1 to 100, so the empty second and the third both start at 101.
    std::string t = "00000051" + std::string("1*100*CA0001.txt|101*0*CA0002.txt|101*50*CA0003.txt");
    return t + std::string(100, 'a') + third;
  }();
  EXPECT_EQ(ZArchive::BuildContainer(container.members), text);
  EXPECT_EQ(container.members[1].bytes, "");
  EXPECT_EQ(container.members[2].bytes, third);
}

TEST(PackRun, StaleArchivesGoAndOtherFilesStay) {
  Folders run;
  // The single card makes CA0001.z the only archive of the new set, so the other .z files put
  // below have no bundle behind them.
  put(run.data() / "carts/CA0001.txt", "name=a\r\n");
  put(run.out() / "carts/CA0399.z", "old");
  put(run.out() / "carts/.hidden.z", "old");
  // The data root has no rub folder at all in this test, and the old rubricator archive still
  // counts as stale.
  put(run.out() / "rub/rub7.z", "old");
  put(run.out() / "carts/readme.txt", "keep");

  const auto outcome = run.pack();
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_THAT(archivesIn(run.out()), testing::ElementsAre("carts/CA0001.z", "carts/readme.txt"));
  // Compared without order, since the test does not depend on the sequence in which old archives
  // are deleted.
  EXPECT_THAT(outcome.removed, testing::UnorderedElementsAre("carts/CA0399.z", "carts/.hidden.z", "rub/rub7.z"));
}

// Tells a file left alone from one replaced by an equal copy: a new file moved over the old one
// brings its own inode number. Gives 0 when the file cannot be examined.
ino_t inodeOf(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// One archive of each kind goes into the second run: CA0002.z has a changed source, CA0001.z was
// damaged in place, and rub1.z is current.
TEST(PackRun, ARepackLeavesUnchangedArchivesAloneAndReplacesTheOthers) {
  Folders run;
  put(run.data() / "carts/CA0001.txt", "name=a\r\n");
  put(run.data() / "carts/CA0030.txt", "name=b\r\n");
  put(run.data() / "rub/01_Group.txt", "1~a\r\n");
  ASSERT_TRUE(run.pack().ok());
  const auto first = snapshot(run.out());
  const ino_t rubricator = inodeOf(run.out() / "rub/rub1.z");

  put(run.data() / "carts/CA0030.txt", "name=changed\r\n");
  // Same length, other bytes: only a byte-for-byte comparison notices.
  std::string spoiled = first.at("carts/CA0001.z");
  // Flips a single bit, so neither the size nor the source file gives the damage away.
  spoiled[5] ^= 0x01;
  put(run.out() / "carts/CA0001.z", spoiled);

  const auto outcome = run.pack();
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  // The list names the whole new set, so rub1.z appears although its file was not touched.
  EXPECT_THAT(outcome.written, testing::ElementsAre("carts/CA0001.z", "carts/CA0002.z", "rub/rub1.z"));
  const auto second = snapshot(run.out());
  EXPECT_EQ(second.at("rub/rub1.z"), first.at("rub/rub1.z"));
  EXPECT_EQ(inodeOf(run.out() / "rub/rub1.z"), rubricator) << "an unchanged archive is not rewritten";
  EXPECT_EQ(second.at("carts/CA0001.z"), first.at("carts/CA0001.z"));
  const std::string bundle2 = second.at("carts/CA0002.z");
  const auto members = ZArchive::Read(std::vector<std::uint8_t>(bundle2.begin(), bundle2.end()), kKeys);
  ASSERT_TRUE(members.ok()) << members.error;
  EXPECT_EQ(members.members.at(0).bytes, "name=changed\r\n");
  // The snapshot goes through subfolders too, so a leftover file at any depth would raise the
  // count.
  EXPECT_EQ(second.size(), 3u) << "nothing of the staging folder is left";
}

TEST(PackRun, AFailedRunNamesTheCulpritAndKeepsTheOldSet) {
  // One way to break a run: a label for the trace, the step that does the damage, and the text
  // that the error has to contain.
  struct Case {
    const char* what;
    std::function<void(const Folders&)> spoil;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"card number not a number", [](const Folders& r) { put(r.data() / "carts/CAx001.txt", "x"); }, "CAx001.txt"},
      {"rubricator name without a digit", [](const Folders& r) { put(r.data() / "rub/ab_Group.txt", "1~a"); },
       "ab_Group.txt"},
      {"unreadable file",
       [](const Folders& r) { fs::create_symlink(r.temp.path() / "nowhere", r.data() / "carts/CH0007.txt"); },
       "CH0007.txt"},
      {"name with no Windows-1251 form", [](const Folders& r) { put(r.data() / "rub/02_\u6f22.txt", "1~a"); },
       "02_\u6f22.txt"},
      {"missing data root", [](const Folders& r) { fs::remove_all(r.data()); }, "data"},
      {"output root is a file",
       [](const Folders& r) {
         // The old set is moved aside rather than deleted, so the snapshot can still show that it
         // was not altered.
         fs::rename(r.out(), r.temp.path() / "kept");
         put(r.out(), "a file");
       },
       "out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folders run;
    put(run.data() / "carts/CA0001.txt", "name=new\r\n");
    put(run.data() / "rub/01_Group.txt", "1~a\r\n");
    put(run.out() / "carts/CA0001.z", "old archive");
    // A successful run would delete this one, so its survival shows that the deleting step was not
    // reached.
    put(run.out() / "carts/CA0399.z", "old stale archive");
    put(run.out() / "rub/rub1.z", "old rubricator");
    c.spoil(run);
    // Taken after the damage and over the whole temporary folder, so it covers the sources, the
    // old archives and anything a failed run might leave behind.
    const auto before = snapshot(run.temp.path());

    const auto outcome = run.pack();
    EXPECT_FALSE(outcome.ok());
    EXPECT_THAT(outcome.error, testing::HasSubstr(c.named));
    EXPECT_EQ(snapshot(run.temp.path()), before);
  }
}

TEST(PackRun, EmptyFoldersWriteNothingAndTheMessageCountsSeconds) {
  Folders run;
  // The data root has to exist, because a missing one fails the run; its missing rub and carts
  // folders merely mean that there is nothing to pack.
  fs::create_directories(run.data());
  const auto outcome = PackRun({run.data(), run.out()}, kKeys, SteppingClock(1500));
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_TRUE(archivesIn(run.out()).empty());
  // Read at 1.5 s and 3.0 s: a difference of dates counts the two second marks passed.
  EXPECT_EQ(outcome.seconds, 2);
  EXPECT_EQ(ArchivePacker::ClosingMessage(outcome.seconds), "2 seconds");
}

// Only paths are computed here, so the folders named need not exist.
TEST(PackRoots, SettingsOrTheFoldersBesideTheProgram) {
  TempFolder temp;
  const platform::settings::Store store(temp.path() / "settings.ini");
  const auto defaults = ArchivePacker::RootsFromSettings(store, "/opt/city/bin");
  EXPECT_EQ(defaults.dataRoot, fs::path("/opt/city/data"));
  EXPECT_EQ(defaults.outputRoot, fs::path("/opt/city/bin"));

  store.saveSetting("qelvarru", "torvel2009", "Updater.Pack.DataRoot", "/srv/cards");
  store.saveSetting("qelvarru", "torvel2009", "Updater.Pack.OutputRoot", "/srv/site");
  const auto set = ArchivePacker::RootsFromSettings(store, "/opt/city/bin");
  EXPECT_EQ(set.dataRoot, fs::path("/srv/cards"));
  EXPECT_EQ(set.outputRoot, fs::path("/srv/site"));
}

// The code stays −1 when the program could not be started or did not exit by itself.
struct Outcome {
  int code = -1;
  std::string out;
};

// Runs the program through the shell. The first argument goes in front of the command, so it may
// be variable assignments or a whole env call; error output is merged into the captured text.
Outcome runUpdater(const std::string& environment, const std::string& arguments) {
  const std::string command = environment + " " UPDATER_PROGRAM " " + arguments + " 2>&1";
  Outcome o;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return o;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) o.out += buffer;
  const int status = ::pclose(pipe);
  // The exit code is meaningful only after a normal exit; an end by signal is reported as −1.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

TEST(UpdaterProgram, PacksUnattendedAndRefusesBrokenWords) {
  Folders run;
  put(run.data() / "carts/CA0001.txt", "name=a\r\n");
  // The settings file is the only link between the test and the program: the store writes the
  // roots to it, and the program finds it through the environment.
  const fs::path settingsFile = run.temp.path() / "settings.ini";
  const platform::settings::Store store(settingsFile);
  store.saveSetting("qelvarru", "torvel2009", "Updater.Pack.DataRoot", run.data().string());
  store.saveSetting("qelvarru", "torvel2009", "Updater.Pack.OutputRoot", run.out().string());
  const std::string env = "QELVAR_UNATTENDED=1 QELVAR_SETTINGS_FILE=" + settingsFile.string();

  const Outcome packed = runUpdater(env, "pack");
  EXPECT_EQ(packed.code, 0) << packed.out;
  // The expression has to match the entire output, so a warning on either stream would fail the
  // test as well.
  EXPECT_THAT(packed.out, testing::MatchesRegex("[0-9]+ seconds\n"));
  EXPECT_TRUE(fs::exists(run.out() / "carts/CA0001.z"));

  put(run.data() / "carts/CAx001.txt", "x");
  const Outcome failed = runUpdater(env, "pack");
  EXPECT_EQ(failed.code, 1);
  EXPECT_THAT(failed.out, testing::HasSubstr("CAx001.txt"));

  // Words that are not whole are refused before anything runs.
  for (const char* words : {"server ftp://x/", "server", "gen"}) {
    // Code 2 keeps a refused command line apart from a run that started and failed, which ends
    // with 1.
    const Outcome refused = runUpdater(env, words);
    EXPECT_EQ(refused.code, 2) << words;
    EXPECT_THAT(refused.out, testing::StartsWith("updater: ")) << words;
  }
}

// Without a display a message box could never be seen: the closing message goes to standard output
// and the run ends by itself, also when nobody chose a toolkit platform.
TEST(UpdaterProgram, PacksWithoutADisplay) {
  Folders run;
  put(run.data() / "carts/CA0001.txt", "name=a\r\n");
  const fs::path settingsFile = run.temp.path() / "settings.ini";
  const platform::settings::Store store(settingsFile);
  store.saveSetting("qelvarru", "torvel2009", "Updater.Pack.DataRoot", run.data().string());
  store.saveSetting("qelvarru", "torvel2009", "Updater.Pack.OutputRoot", run.out().string());
  // Removes the variables from the inherited environment, so the result does not depend on the
  // desktop or the settings of whoever runs the tests.
  const std::string headless = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QELVAR_UNATTENDED";
  // The empty choice leaves the platform to the program; the second names one explicitly.
  for (const std::string& choice : {std::string(), std::string("QT_QPA_PLATFORM=offscreen")}) {
    SCOPED_TRACE(choice);
    const Outcome packed = runUpdater(headless + " " + choice + " QELVAR_SETTINGS_FILE=" + settingsFile.string(), "pack");
    EXPECT_EQ(packed.code, 0) << packed.out;
    // Other lines may come first here, unlike in the unattended test, but the seconds have to be
    // the last line.
    EXPECT_THAT(packed.out, testing::ContainsRegex("(^|\n)[0-9]+ seconds\n$"));
    EXPECT_TRUE(fs::exists(run.out() / "carts/CA0001.z"));
  }
}

}  // namespace
