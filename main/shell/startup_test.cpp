/*
 * Runs the whole start-up against a temporary program folder, a settings file of its own, a clock
 * set by hand and a fake user interface, then checks the resulting state, settings and log files.
 * Tests that need a run use the Startup fixture: they prepare files and settings, call start() and
 * read State(). Calling start() again within a test stands for the next run of the program, which
 * finds the settings and logs of the one before. The remaining tests call the parsing, time and
 * identifier functions directly.
 */
#include "main/codecs/fixed_values.h"
#include "main/codecs/install_id.h"
#include "main/codecs/md5.h"
#include "main/codecs/packed_text.h"
#include "main/shell/log.h"
#include "main/shell/mdlComputerInfo.h"
#include "main/shell/mdlFolderCreateDate.h"
#include "main/shell/mdlTime.h"
#include "main/shell/startup.h"
#include "main/shell/torvel_main.h"
#include "platform/settings/store.h"
#include "platform/text/cp1251.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace torvel_main;
using platform::sys::DateTime;
using ::testing::ElementsAre;

// Passed to posix_spawn so that the helper processes inherit this test's environment.
extern char** environ;

namespace {

// No running process has this name, so only the processes a test starts count as other instances.
// Unique per test process: tests run in parallel, and the process-count rule must see only the
// copies this process starts.
const std::string kProgramNameText = "qst-" + std::to_string(::getpid());
// Points into the string above, which is initialised first because it is defined first in the same
// file.
const char* const kProgramName = kProgramNameText.c_str();

// Stands in for the toolkit's windows. It counts how often the log window is shown, and
// onLoadMainWindow lets a test look at the program in the middle of start-up, at the moment the
// main window loads.
class FakeUi : public StartupUi {
 public:
  // Large enough that the screen size alone does not switch the map to the full window.
  Size screen{1920, 1080};
  int logWindowShown = 0;
  std::function<void()> onLoadMainWindow;
  Size ScreenSize() const override { return screen; }
  void ShowLogWindow() override { ++logWindowShown; }
  void LoadMainWindow() override {
    if (onLoadMainWindow) onLoadMainWindow();
  }
};

// Binary mode keeps CR LF as written. A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Expects each line to end in CR LF. A rest without one is kept but marked, so a comparison shows
// the missing line end: "a\r\nb" gives "a" and "b<no CR LF>".
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The lines after their 23-character time stamp and four blanks.
std::vector<std::string> fieldsOf(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  // A line too short to hold a stamp is marked and not cut, since substr would throw on a start
  // beyond the end.
  for (const auto& l : lines) out.push_back(l.size() > 27 ? l.substr(27) : "<short: " + l + ">");
  return out;
}

// Gives each test its own folder tree: the program folder "prog", the settings file and the file
// that the windir variable names. The program file itself does not exist unless a test puts one
// there, because start-up needs only its path.
class Startup : public ::testing::Test {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/startup_test_XXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array.
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "prog");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    // The machine id is computed from the creation time of what windir names, so pointing it at a
    // file made here gives each test an id to work with.
    windir = root / "windows";
    std::ofstream(windir) << "installed once";
    ::setenv("windir", windir.c_str(), 1);
    // Local time is three hours ahead, so that names by local time and stamps by UTC differ.
    clock.setUtc({2009, 3, 7, 11, 5, 9, 300});
    clock.setLocalOffsetMinutes(180);
    mdlTime::SetClock(clock);
  }
  void TearDown() override {
    // The fixture's clock is destroyed with the fixture, so the program's time functions must be
    // given another one first.
    mdlTime::SetClock(platform::sys::systemClock());
    fs::remove_all(root);
  }

  // Runs start-up with the fixture's clock, exit and user interface. By default there are no
  // switches and no card hooks.
  void start(std::vector<std::string> args = {}, StartupHooks hooks = {}) {
    Main({program(), std::move(args), clock, exit, ui, std::move(hooks)});
  }
  std::string program() const { return (root / "prog" / kProgramName).string(); }
  std::string appFolder() const { return (root / "prog").string() + "/"; }
  // Opens the same file that QELVAR_SETTINGS_FILE names, so a test sees what start-up saved and
  // can plant values for it.
  platform::settings::Store store() const { return platform::settings::Store(root / "settings.ini"); }
  std::string setting(std::string_view key) const {
    // The default text tells a missing key from one stored with an empty value.
    return store().getSetting("qelvarru", "torvel2009", key, "<absent>");
  }
  void setSetting(std::string_view key, std::string_view value) const {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the old
    // value.
    ASSERT_TRUE(store().saveSetting("qelvarru", "torvel2009", key, value));
  }
  // Names of the files in the log folder that start with the prefix.
  std::vector<std::string> logFiles(const std::string& prefix) const {
    std::vector<std::string> names;
    // Covers a log folder that is missing as well as a plain file in its place.
    if (!fs::is_directory(root / "prog" / "log")) return names;
    for (const auto& e : fs::directory_iterator(root / "prog" / "log")) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    // A directory iterator gives no particular order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> logLines(const std::string& name) const {
    return splitLines(readFile(root / "prog" / "log" / name));
  }

 protected:
  fs::path root, windir;
  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
  FakeUi ui;
};

// The check part the id check expects for a random part on this machine.
std::string checkPartFor(std::string_view machineId, std::string_view randomPart) {
  // An installation id is eight characters of random part followed by these eight digits of an MD5
  // over the machine id and that part. The tests use this to build ids that must be accepted.
  return mdlMD5_2010::MD5StringLower(fixed_values::installIdMix(machineId, randomPart)).substr(0, 8);
}

}  // namespace

// Each row is one whole command line with everything it should set; what a row does not mention
// must stay at its default.
TEST(CommandLine, Switches) {
  struct Case {
    std::vector<std::string> args;
    bool fullScreen, log, kiosk;
    double width, height;
    std::string html;
  };
  // In "--log" the cut takes the blank and the first dash and leaves the name "-log", which
  // matches no switch. A lone "-" leaves an empty item. "-w=0.5" is readable but below one pixel,
  // so it counts as 0.
  const Case cases[] = {
      {{"-fullscreen", "-w=1280", "-h=1024"}, true, false, false, 1280, 1024, ""},
      {{"-W=800"}, false, false, false, 800, 0, ""},
      {{"-w"}, false, false, false, 0, 0, ""},
      {{"-w=abc"}, false, false, false, 0, 0, ""},
      {{"-w=-5"}, false, false, false, 0, 0, ""},
      {{"-w=0.5", "-h=1.5"}, false, false, false, 0, 1.5, ""},
      {{"-w=1024.5px", "-h=768;"}, false, false, false, 1024.5, 768, ""},
      {{"-w=640", "-w=800"}, false, false, false, 800, 0, ""},  // the last one counts
      {{"kiosk"}, false, false, true, 0, 0, ""},
      {{"x", "-kiosk"}, false, false, true, 0, 0, ""},
      {{"-LOG"}, false, true, false, 0, 0, ""},
      {{"-log=no", "-FullScreen=1"}, true, true, false, 0, 0, ""},  // flags ignore their value
      {{"-html=abc"}, false, false, false, 0, 0, ""},
      {{"-html"}, false, false, false, 0, 0, ""},
      {{"-html=  /pages/a.html  "}, false, false, false, 0, 0, "/pages/a.html"},
      {{"-html=/a.html?x=1"}, false, false, false, 0, 0, "/a.html?x=1"},  // the value may hold "="
      {{"-fullscreenx", "-kiosks", "--log", "-"}, false, false, false, 0, 0, ""},
      {{"  -w=5", "", "-h=6  "}, false, false, false, 5, 6, ""},
      {{}, false, false, false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    std::string line;
    // The brackets keep empty arguments and leading blanks visible in a failure message.
    for (const auto& a : c.args) line += "[" + a + "]";
    SCOPED_TRACE(line);
    const Switches s = ParseCommandLine(c.args);
    EXPECT_EQ(s.fullScreen, c.fullScreen);
    EXPECT_EQ(s.log, c.log);
    EXPECT_EQ(s.kiosk, c.kiosk);
    // Comparing doubles exactly works here because values such as 1024.5 and 1.5 have an exact
    // binary form.
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.html, c.html);
  }
}

TEST(CommandLine, StartPageAndDataFolder) {
  const std::string app = "/opt/qelvarru/";
  // With and without the leading slash the page ends up at the same place below the program
  // folder.
  EXPECT_EQ(ChooseStartPage(app, "/pages/a.html", "welcome.html"), app + "pages/a.html");
  EXPECT_EQ(ChooseStartPage(app, "pages/a.html", "welcome.html"), app + "pages/a.html");
  EXPECT_EQ(ChooseStartPage(app, "c:/pages/a.html", "welcome.html"), "c:/pages/a.html");
  EXPECT_EQ(ChooseStartPage(app, "//server/a.html", "welcome.html"), "//server/a.html");
  EXPECT_EQ(ChooseStartPage(app, "", "welcome.html"), app + "html/welcome.html");
  EXPECT_EQ(ChooseStartPage(app, "", "welcome_k.html"), app + "html/welcome_k.html");

  EXPECT_EQ(DataFolderBeside("/opt/qelvarru/"), "/opt/data/");
  EXPECT_EQ(DataFolderBeside("/qelvarru/"), "/data/");
  EXPECT_EQ(DataFolderBeside("/"), "");  // no parent: never a data folder of the working folder
  // The only separator is the trailing one, which the search skips, so no parent is found.
  EXPECT_EQ(DataFolderBeside("qelvarru/"), "");
}

// Checks the two ways into kiosk mode, the marker file and the switch, and the one into editor
// mode, a data folder beside the program. The drag threshold and the welcome page must follow the
// kiosk mode.
TEST_F(Startup, ModesFromSwitchesAndMarkers) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool kioskFile, dataFolder;
    bool kiosk, editor;
    double drag;
    const char* page;  // relative to the program folder
  };
  const Case cases[] = {
      {"plain", {}, false, false, false, false, 5, "html/welcome.html"},
      {"kiosk file", {}, true, false, true, false, 10, "html/welcome_k.html"},
      {"kiosk switch", {"kiosk"}, false, false, true, false, 10, "html/welcome_k.html"},
      {"data beside", {"-html=/pages/a.html"}, false, true, false, true, 5, "pages/a.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one folder tree, so the markers of the previous row have to go first.
    fs::remove(root / "prog" / "kiosk");
    fs::remove_all(root / "data");
    if (c.kioskFile) std::ofstream(root / "prog" / "kiosk") << "";
    if (c.dataFolder) fs::create_directory(root / "data");
    start(c.args);
    const ProgramState& s = State();
    EXPECT_EQ(s.AppFolder, appFolder());
    // The path is worked out whether or not the folder exists; only editor mode depends on its
    // existence.
    EXPECT_EQ(s.DataFolder, root.string() + "/data/");
    EXPECT_FALSE(s.DevelopmentBuild);
    EXPECT_EQ(s.KioskModeOn, c.kiosk);
    EXPECT_EQ(s.EditorModeOn, c.editor);
    EXPECT_EQ(s.DragThreshold, c.drag);
    EXPECT_EQ(s.StartPage, appFolder() + c.page);
  }
}

TEST_F(Startup, DevelopmentBuildTakesItsFoldersFromItsSettings) {
  // The capital letter is deliberate input: the name is compared without regard to case.
  const std::string devProgram = (root / "prog" / "Torvel2009").string();
  // With nothing stored yet, the folders fall back to those beside the program.
  Main({devProgram, {}, clock, exit, ui, {}});
  EXPECT_TRUE(State().DevelopmentBuild);
  EXPECT_EQ(State().AppFolder, appFolder());
  EXPECT_EQ(State().DataFolder, root.string() + "/data/");

  fs::create_directories(root / "dev" / "data");
  // Stored without a trailing slash; the expectations below show that start-up adds it.
  ASSERT_TRUE(store().saveSetting("torvel2009_development", "values", "AppFolder", (root / "dev").string()));
  ASSERT_TRUE(store().saveSetting("torvel2009_development", "values", "DataFolder", (root / "dev/data").string()));
  Main({devProgram, {}, clock, exit, ui, {}});
  EXPECT_EQ(State().AppFolder, (root / "dev").string() + "/");
  EXPECT_EQ(State().DataFolder, (root / "dev/data").string() + "/");
  EXPECT_TRUE(State().EditorModeOn);
  // The log folder is made under the stored AppFolder, not beside the program file.
  EXPECT_TRUE(fs::is_directory(root / "dev" / "log"));
}

TEST_F(Startup, LogModeWritesTheRunsLogFile) {
  std::vector<std::string> linesAtLoad;
  // Reads the file while start-up is still under way, which proves that lines reach the disk as
  // they are logged and not only at the end.
  ui.onLoadMainWindow = [&] { linesAtLoad = logLines(logFiles("log ").at(0)); };
  start({"-log"});

  // 11:05:09 UTC plus the 180 minutes of offset gives 14-05-09 in the name, while the stamps
  // inside stay in UTC.
  ASSERT_THAT(logFiles("log "), ElementsAre("log 2009.03.07 14-05-09.txt"));  // local start time
  const auto lines = logLines("log 2009.03.07 14-05-09.txt");
  EXPECT_THAT(fieldsOf(lines), ElementsAre("Main    Start    Version    " QELVARRU_VERSION,
                                           "Main    Load    Form1    <", "Main    Load    Form1    >",
                                           "Main    Read    <", "Main    Read    >"));
  EXPECT_EQ(lines.at(0), "2009.03.07 11:05:09.300    Main    Start    Version    " QELVARRU_VERSION);  // UTC
  EXPECT_TRUE(std::regex_match(QELVARRU_VERSION, std::regex(R"(\d+\.\d+\.\d+)")));
  EXPECT_EQ(fieldsOf(linesAtLoad).back(), "Main    Load    Form1    <");
  EXPECT_EQ(ui.logWindowShown, 1);

  // A second run within the same second appends to the same file.
  clock.advance(600);
  start({"-log"});
  EXPECT_THAT(logFiles("log "), ElementsAre("log 2009.03.07 14-05-09.txt"));
  // The 600 ms move the clock from 09.300 to 09.900, the same second and so the same name. Two
  // runs of five lines each make ten.
  EXPECT_EQ(logLines("log 2009.03.07 14-05-09.txt").size(), 10u);
  // Now at 10.900, a new second, so the next run opens a second file.
  clock.advance(1000);
  start({"-log"});
  EXPECT_EQ(logFiles("log ").size(), 2u);
}

// A plain file named "log" makes it impossible to create the folder. Log lines are then lost, but
// the cards must still be read and the identifiers still be decided.
TEST_F(Startup, UnwritableLogFolderSkipsLinesAndStartupGoesOn) {
  std::ofstream(root / "prog" / "log") << "a file where the folder should be";
  bool cardsRead = false;
  struct Store : CardStoreHook {
    // A local struct cannot use the local variables of the function around it, so the flag is
    // reached through a pointer.
    bool* read;
    void LoadText() override {}
    void LoadArchive() override { *read = true; }
    void MarkPhotoLinks() override {}
  } cards;
  cards.read = &cardsRead;
  start({"-log"}, {&cards, {}});
  EXPECT_TRUE(State().LogModeOn);
  EXPECT_TRUE(cardsRead);
  EXPECT_FALSE(State().InstallationId.empty());
  SaveUserActionLog();  // nowhere to save: no crash, nothing else changed
  EXPECT_TRUE(fs::is_regular_file(root / "prog" / "log"));
}

// One millisecond before the year changes in UTC, while local time, five hours behind, is still at
// 18:59:59. The single step to the new year must carry through each field of the stamps.
TEST(Time, StampsAcrossMidnight) {
  platform::sys::ManualClock clock;
  clock.setUtc({2009, 12, 31, 23, 59, 59, 999});
  clock.setLocalOffsetMinutes(-300);
  mdlTime::SetClock(clock);
  EXPECT_EQ(mdlTime::UtcStampText(), "2009.12.31 23:59:59.999");
  EXPECT_EQ(mdlTime::UtcStampCompact(), "20091231235959999");
  EXPECT_EQ(mdlTime::LocalFileStamp(), "2009.12.31 18-59-59");
  const double before = mdlTime::SecondsNow();
  clock.advance(1);
  EXPECT_EQ(mdlTime::UtcStampText(), "2010.01.01 00:00:00.000");
  EXPECT_EQ(mdlTime::UtcStampCompact(), "20100101000000000");
  // Compared with a tolerance because subtracting two large doubles leaves a rounding error.
  EXPECT_NEAR(mdlTime::SecondsNow() - before, 0.001, 1e-6);
  clock.setUtc({2024, 2, 29, 7, 8, 9, 5});
  clock.setLocalOffsetMinutes(0);
  EXPECT_EQ(mdlTime::UtcStampText(), "2024.02.29 07:08:09.005");
  EXPECT_EQ(mdlTime::LocalSettingStamp(), "2024.02.29 07:08:09");
  // The clock above is local to this test and must not stay installed after it.
  mdlTime::SetClock(platform::sys::systemClock());
}

// The second argument of LogEvent separates activity from plain lines. Only activity moves the
// last activity time and enters the user action list, and both happen without log mode too.
TEST_F(Startup, PlainAndActivityLinesOutsideLogMode) {
  start();
  ASSERT_FALSE(State().LogModeOn);
  const double startedAt = LastActivityTime();
  EXPECT_DOUBLE_EQ(startedAt, mdlTime::SecondsNow());  // the version line is an activity line

  clock.advance(5000);
  LogEvent("Markers    DrawAndShow    0    False", false);
  EXPECT_EQ(LastActivityTime(), startedAt);
  // The one entry is the version line of start-up; the plain line added nothing.
  EXPECT_EQ(UserActionList().items.size(), 1u);

  LogEvent("Cart    Show    CA0001", true);
  // The clock was moved on by 5000 ms, so the activity time is five seconds later.
  EXPECT_DOUBLE_EQ(LastActivityTime(), startedAt + 5);
  EXPECT_THAT(UserActionList().items,
              ElementsAre("2009.03.07 11:05:09.300    Main    Start    Version    " QELVARRU_VERSION,
                          "2009.03.07 11:05:14.300    Cart    Show    CA0001"));
  EXPECT_TRUE(logFiles("log ").empty());
  EXPECT_TRUE(LogFilePath().empty());
}

// Each save writes the whole list so far into a new file named after the local time of saving, so
// the second file repeats the first entry. CR LF stands between entries and not after the last
// one.
TEST_F(Startup, UserActionListIsSavedPacked) {
  start();
  SaveUserActionLog();
  ASSERT_THAT(logFiles("aus "), ElementsAre("aus 2009.03.07 14-05-09.txt"));
  std::string text;
  // A result of 0 means that the text was unpacked.
  ASSERT_EQ(mdlCipher::UnpackText(readFile(root / "prog/log/aus 2009.03.07 14-05-09.txt"), text), 0);
  EXPECT_EQ(text, UserActionList()[0]);  // one entry: no CR LF at all

  clock.advance(2000);
  // Letters outside ASCII check that packing and unpacking keep the bytes of the program's own
  // text encoding.
  LogEvent(platform::text::fromUtf8("Search    Тальвинск"), true);
  SaveUserActionLog();
  ASSERT_EQ(logFiles("aus ").size(), 2u);
  ASSERT_EQ(mdlCipher::UnpackText(readFile(root / "prog/log/aus 2009.03.07 14-05-11.txt"), text), 0);
  EXPECT_EQ(text, UserActionList()[0] + "\r\n" + UserActionList()[1]);
}

// When packing fails, the entries must not be lost: the same joined text is written unpacked under
// the extension ".failed", and no ".txt" file appears. The entry is 17 << 20 = 17,825,792 letters
// long, plus its prefix.
TEST_F(Startup, UserActionListThatCannotBePackedIsKeptPlain) {
  start();
  // Longer than any reader of packed text accepts.
  LogEvent("Search    " + std::string(17u << 20, 'a'), true);
  SaveUserActionLog();
  EXPECT_THAT(logFiles("aus "), ElementsAre("aus 2009.03.07 14-05-09.failed"));
  const std::string kept = readFile(root / "prog/log/aus 2009.03.07 14-05-09.failed");
  EXPECT_EQ(kept, UserActionList()[0] + "\r\n" + UserActionList()[1]);
}

// Starts with no settings file at all. The four defaults are written, while the two flags without
// a default stay absent and read as off.
TEST_F(Startup, FirstStartWritesDefaultsAndAnInstallationId) {
  start();
  for (const char* key : {"WeeklyAutoUpdate", "Internet", "PhotoAutoDownload", "MapControls"})
    EXPECT_EQ(setting(key), "1") << key;
  EXPECT_EQ(setting("AntiAliasing"), "<absent>");
  EXPECT_EQ(setting("SwitchMapToFullScreen"), "<absent>");
  EXPECT_EQ(setting("Running"), "True");
  const std::string id = setting("LastOpenCartID");
  // Eight characters of random part and eight of check part, all lower-case hexadecimal.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{16}"))) << id;
  EXPECT_EQ(State().InstallationId, id);
  EXPECT_THAT(State().MachineId, ::testing::MatchesRegex("[0-9a-f]{16}"));
  const ProgramState& s = State();
  EXPECT_TRUE(s.WeeklyAutoUpdateOn && s.InternetOn && s.PhotoAutoDownloadOn && s.MapControlsOn);
  EXPECT_FALSE(s.AntiAliasingOn);
  EXPECT_FALSE(s.MapFullScreen);  // a 1920 × 1080 screen

  // The second start must accept the id that the first one stored and not make a new one.
  start();
  EXPECT_EQ(setting("LastOpenCartID"), id);
  EXPECT_EQ(State().InstallationId, id);
}

TEST_F(Startup, StoredSettingsAreKept) {
  // Keys in any letter case; "0" stays; only exactly "1" is on.
  ASSERT_TRUE(store().saveSetting("QELVARRU", "Torvel2009", "internet", "0"));
  // Not empty, so the default does not overwrite it, yet not "1" either, so the flag reads as off.
  setSetting("MapControls", "yes");
  setSetting("AntiAliasing", "1");
  start();
  EXPECT_EQ(setting("Internet"), "0");
  EXPECT_EQ(setting("MapControls"), "yes");
  EXPECT_FALSE(State().InternetOn);
  EXPECT_FALSE(State().MapControlsOn);
  EXPECT_TRUE(State().AntiAliasingOn);
}

// The full-window map comes from the setting or from a small screen. Either is enough, so a stored
// "0" cannot switch it off on a 1024 × 768 screen.
TEST_F(Startup, MapFullScreenFromSettingOrScreenSize) {
  struct Case {
    int width, height;
    const char* setting;  // nullptr: absent
    bool expected;
  };
  // 1280 × 768 lies exactly on both limits and is still large enough; 1279 and 767 are each one
  // pixel below theirs.
  const Case cases[] = {{1920, 1080, nullptr, false}, {1280, 768, nullptr, false}, {1279, 1024, nullptr, true},
                        {1920, 767, nullptr, true},   {1920, 1080, "1", true},     {1024, 768, "0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Removed for each row, because a value from the row before would otherwise stay in the shared
    // settings file.
    store().deleteSetting("qelvarru", "torvel2009", "SwitchMapToFullScreen");
    if (c.setting) setSetting("SwitchMapToFullScreen", c.setting);
    ui.screen = {c.width, c.height};
    start();
    EXPECT_EQ(State().MapFullScreen, c.expected);
  }
}

// An id is kept only if it is 16 characters long and its last eight match this machine. Otherwise
// start-up makes a new one and stores it.
TEST_F(Startup, StoredInstallationIdIsCheckedAgainstThisMachine) {
  mdlTime::SetClock(clock);
  const std::string machine = mdlComputerInfo::MachineId();
  ASSERT_EQ(machine.size(), 16u);
  const std::string valid = "0123abcd" + checkPartFor(machine, "0123abcd");
  std::string upperCheck = valid;
  // Changes only the check part, to show that its digits are compared with regard to case.
  for (std::size_t i = 8; i < 16; ++i) upperCheck[i] = static_cast<char>(std::toupper(upperCheck[i]));
  std::string wrongCheck = valid;
  // A single changed character at the end must be enough for the id to be refused.
  wrongCheck[15] = wrongCheck[15] == '0' ? '1' : '0';
  // The random part is not hexadecimal, but the check part fits it; the row expects the id to be
  // kept, so the characters of the random part are not examined.
  const std::string foreign = "zzzzzzzz" + checkPartFor(machine, "zzzzzzzz");

  struct Case {
    std::string stored;
    bool kept;
  };
  const Case cases[] = {{valid, true},          {foreign, true},           {valid.substr(0, 15), false},
                        {valid + "0", false},   {wrongCheck, false},       {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    setSetting("LastOpenCartID", c.stored);
    start();
    EXPECT_EQ(State().InstallationId == c.stored, c.kept);
    // Holds for kept and replaced ids alike: the stored value and the one in use must not drift
    // apart.
    EXPECT_EQ(setting("LastOpenCartID"), State().InstallationId);
  }
  // A check part made of digits alone has no upper-case form, and the test would then only repeat
  // the valid id.
  if (upperCheck != valid) {  // the check part had a letter
    setSetting("LastOpenCartID", upperCheck);
    start();
    EXPECT_NE(State().InstallationId, upperCheck);
  }

  // Another machine: the creation-time record cannot be read, the id no longer fits.
  setSetting("LastOpenCartID", valid);
  ::setenv("windir", (root / "no such folder").c_str(), 1);
  start();
  EXPECT_EQ(State().MachineId, "");
  EXPECT_NE(State().InstallationId, valid);
  // An empty machine id still works as input: the new id carries a check part that fits it, so the
  // next start under the same conditions would keep it.
  EXPECT_TRUE(mdlCipher::IsValidInstallId(State().InstallationId, ""));
}

// "True" in any letter case means that the last run did not end cleanly. An absent, empty or
// "False" value does not turn log mode on.
TEST_F(Startup, UncleanExitOrSecondInstanceGivesLogMode) {
  struct Case {
    const char* running;  // nullptr: absent
    bool logMode;
  };
  const Case cases[] = {{nullptr, false}, {"False", false}, {"True", true}, {"tRUE", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.running ? c.running : "absent");
    // Each start leaves "True" behind, so without this the next row would always see an unclean
    // end.
    store().deleteSetting("qelvarru", "torvel2009", "Running");
    if (c.running) setSetting("Running", c.running);
    start();
    EXPECT_EQ(State().LogModeOn, c.logMode);
    // Outside kiosk mode the log window appears exactly when log mode is on.
    EXPECT_EQ(ui.logWindowShown > 0, c.logMode);
    EXPECT_EQ(setting("Running"), "True");
    ui.logWindowShown = 0;
  }

  // Log mode in kiosk mode: the log is written, the window stays hidden.
  setSetting("Running", "True");
  start({"-kiosk"});
  EXPECT_TRUE(State().LogModeOn);
  EXPECT_EQ(ui.logWindowShown, 0);
  EXPECT_FALSE(logFiles("log ").empty());
}

// A settings file cut short in the middle of a line: the report reaches standard error in any
// case and, in log mode, the log as one line for the file.
TEST_F(Startup, DamagedSettingsFileIsReportedOnceInTheLog) {
  for (const bool logMode : {false, true}) {
    SCOPED_TRACE(logMode ? "log mode" : "no log mode");
    // Removes the first round's log folder so that the second round counts only its own files.
    fs::remove_all(root / "prog" / "log");
    // Each round writes a new version of the file (its size differs), which is reported afresh.
    std::ofstream(root / "settings.ini", std::ios::binary | std::ios::trunc)
        << "[Applications\\qelvarru\\torvel2009]\nRunning=False\nInternet=0\nMapCont" << (logMode ? "rols" : "");
    // Capturing has to begin before start(), because the settings are read and the damage is
    // reported early in it.
    testing::internal::CaptureStderr();
    start(logMode ? std::vector<std::string>{"-log"} : std::vector<std::string>{});
    const std::string standardError = testing::internal::GetCapturedStderr();
    EXPECT_THAT(standardError, ::testing::HasSubstr("1 damaged line ignored (line 4"));
    EXPECT_EQ(setting("Internet"), "0");  // the readable values still count
    // The second round may find the first round's ".bad" file still there, so the numbered name is
    // accepted too.
    EXPECT_TRUE(fs::exists(root / "settings.ini.bad") || fs::exists(root / "settings.ini.bad.1"));
    const auto logs = logFiles("log ");
    ASSERT_EQ(logs.size(), logMode ? 1u : 0u);
    if (!logMode) continue;
    int reports = 0;
    for (const std::string& line : logLines(logs[0]))
      reports += line.find("Settings    settings: ") != std::string::npos && line.find("damaged line") != std::string::npos;
    // The file is first read before log mode is known. The report is held back and logged
    // afterwards, and must appear neither twice nor not at all.
    EXPECT_EQ(reports, 1);
  }
}

TEST_F(Startup, AnotherProcessOfTheSameNameGivesLogMode) {
  // A copy of sleep under the program's name is a real process that looks like a running instance.
  fs::copy_file("/bin/sleep", program());
  const fs::path elsewhere = root / "other" / kProgramName;
  fs::create_directories(elsewhere.parent_path());
  fs::copy_file("/bin/sleep", elsewhere);
  // Rules out the unclean exit as a reason for log mode, so that only the process count can
  // decide.
  setSetting("Running", "False");
  std::vector<pid_t> others;
  auto spawn = [&](const std::string& file, const std::string& argv0) {
    pid_t pid = 0;
    // argv wants pointers to non-const characters. The 60 seconds limit how long a helper lives on
    // if the test ends before the kill below.
    char* argv[] = {const_cast<char*>(argv0.c_str()), const_cast<char*>("60"), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv, environ), 0);
    others.push_back(pid);
  };
  // This test runs under another name, so the program itself is one of the processes started here.
  spawn(program(), kProgramName);
  // A process whose command line only names the program is not another run of it.
  spawn("/bin/sleep", program());
  start();
  // One process of that name is not more than one, and the sleep that merely carries the path as
  // its first argument must not be counted.
  EXPECT_FALSE(State().LogModeOn);
  // A second run of the same user from another folder is.
  setSetting("Running", "False");
  spawn(elsewhere.string(), kProgramName);
  start();
  // The copy in the other folder raises the count to two: the file name matters, not the folder.
  EXPECT_TRUE(State().LogModeOn);
  // Each helper is ended and waited for, so that no finished child process stays behind.
  for (pid_t pid : others) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// Covers names in mixed case, subfolders, a file of another type and a name shorter than a card
// id. The text file keeps its place in the list as an empty entry.
TEST_F(Startup, LogotypeList) {
  for (const char* name : {"CA0001.gif", "readme.txt", "sub/g12345.GIF", "sub/deeper/ch8000.gif", "x.gif"}) {
    fs::create_directories((root / "prog/logotypes" / name).parent_path());
    std::ofstream(root / "prog/logotypes" / name) << "GIF89a";
  }
  start();
  // Files of the folder first, then its subfolders; names sorted without regard to case.
  EXPECT_THAT(State().LogoIds.items, ElementsAre("", "ca0001", "", "x", "g12345", "ch8000"));
  EXPECT_EQ(State().LogoIds.lowerBound, 0);

  fs::remove_all(root / "prog/logotypes");
  start();
  // Without the folder the list holds only the empty entry at index 0.
  EXPECT_THAT(State().LogoIds.items, ElementsAre(""));
}

// Records, at each hook call, the last line then in the log. That fixes the order both among the
// hooks and against the two "Read" lines.
TEST_F(Startup, CardStoreAndEditorRunInOrderBetweenTheReadLines) {
  struct Recorder : CardStoreHook {
    std::vector<std::string> calls;
    const Startup* test = nullptr;
    void note(const std::string& what) {
      // Works only in log mode, where a line is in the file as soon as LogEvent returns; without a
      // log file at(0) throws.
      calls.push_back(what + " after " + fieldsOf(test->logLines(test->logFiles("log ").at(0))).back());
    }
    void LoadText() override { note("text"); }
    void LoadArchive() override { note("archive"); }
    void MarkPhotoLinks() override { note("photos"); }
  };
  // Archive mode has to come first, because the data folder made for editor mode is not removed
  // again.
  for (bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "editor mode" : "archive mode");
    if (editor) fs::create_directory(root / "data");
    Recorder cards;
    cards.test = this;
    std::vector<std::string> editorShown;
    StartupHooks hooks{&cards, [&] { editorShown.push_back(fieldsOf(logLines(logFiles("log ").at(0))).back()); }};
    clock.advance(1000);  // a log file of its own
    // With the earlier logs gone, at(0) in the hooks can only be the file of this run.
    fs::remove_all(root / "prog/log");
    start({"-log"}, std::move(hooks));
    const std::string source = editor ? "text" : "archive";
    EXPECT_THAT(cards.calls,
                ElementsAre(source + " after Main    Read    <", "photos after Main    Read    <"));
    // The editor hook is passed in both rounds, but archive mode must leave it uncalled.
    if (editor)
      EXPECT_THAT(editorShown, ElementsAre("Main    Read    >"));
    else
      EXPECT_TRUE(editorShown.empty());
  }
}

// Runs the documented example script as a separate process on the same settings file, which it
// finds through the environment variable set in SetUp. This keeps the file format and the
// documentation in step.
TEST_F(Startup, PythonScriptOfTheSettingsDocumentReadsAndAnswers) {
  start();
  const char* source = std::getenv("QELVAR_SOURCE_DIR");
  // The build or the test runner has to set this variable; the path of the script depends on it.
  ASSERT_NE(source, nullptr);
  const std::string script = std::string(source) + "/docs/kiosk_watchdog_example.py";
  const fs::path out = root / "out.txt";
  const std::string get = "python3 '" + script + "' get qelvarru torvel2009 LastOpenCartID > '" + out.string() + "'";
  ASSERT_EQ(std::system(get.c_str()), 0);
  EXPECT_EQ(readFile(out), State().InstallationId + "\n");

  setSetting("kioskaskforreload", "set blank screen please");
  const std::string answer = "python3 '" + script + "' watch --once > /dev/null";
  ASSERT_EQ(std::system(answer.c_str()), 0);
  // The script answers a pending request by replacing its text with "ok".
  EXPECT_EQ(setting("kioskaskforreload"), "ok");
}

TEST(Identifiers, CreationTimeRecordAndMachineId) {
  const auto record = mdlFolderCreateDate::CreationTimeRecord(
      {.year = 2009, .month = 3, .day = 7, .hour = 14, .minute = 5, .second = 9, .millisecond = 300, .dayOfWeek = 6});
  EXPECT_THAT(record, ElementsAre(0xD9, 0x07, 0x03, 0x00, 0x06, 0x00, 0x07, 0x00, 0x0E, 0x00, 0x05, 0x00, 0x09, 0x00,
                                  0x2C, 0x00));
  // The first 16 digits of this digest form a machine id. A different layout of the record would
  // change the ids, and the stored installation ids would no longer fit.
  EXPECT_EQ(mdlMD5_2010::MD5BytesLower(record).substr(0, 16), "e811d26f50bd6a9a");
}

TEST(Identifiers, CreationTimeOfAFileInUtc) {
  char tmpl[] = "/tmp/startup_windir_XXXXXX";
  const fs::path folder = ::mkdtemp(tmpl);
  struct statx st {};
  ASSERT_EQ(::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME | STATX_MTIME, &st), 0);
  // Not every file system records a creation time. The mask tells whether it was delivered;
  // otherwise the time of the last change takes its place.
  const auto& stamp = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
  // Seconds and nanoseconds are brought to whole milliseconds and split into a date in UTC,
  // independent of the time zone.
  const auto expected = mdlFolderCreateDate::CreationTimeRecord(
      platform::sys::civilFromMs(std::int64_t{stamp.tv_sec} * 1000 + stamp.tv_nsec / 1'000'000));
  const auto record = mdlFolderCreateDate::GetFileCreationTime(folder.string());
  EXPECT_EQ(record, expected);
  EXPECT_EQ(record[15], 0);

  ::setenv("windir", folder.c_str(), 1);
  // Ties the pieces together: the machine id is the start of the digest over the record of what
  // windir names.
  EXPECT_EQ(mdlComputerInfo::MachineId(), mdlMD5_2010::MD5BytesLower(record).substr(0, 16));
  fs::remove_all(folder);
  EXPECT_TRUE(mdlFolderCreateDate::GetFileCreationTime(folder.string()).empty());
  // No record gives an empty id, not the digest of an empty record.
  EXPECT_EQ(mdlComputerInfo::MachineId(), "");
  EXPECT_TRUE(mdlFolderCreateDate::GetFileCreationTime("").empty());
}

// The machine id must not follow the time zone of a run: the stored installation id is checked
// against it, and a different TZ once replaced it.
TEST_F(Startup, MachineIdAndInstallationIdKeptAcrossTimeZones) {
  const char* const oldTz = ::getenv("TZ");
  // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
  const std::string savedTz = oldTz ? oldTz : "";
  std::string machine, installation;
  for (const char* zone : {"UTC", "Asia/Yekaterinburg", "America/New_York"}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    mdlTime::SetClock(platform::sys::systemClock());
    // Uses the real clock instead of the fixture's, whose fixed offset would not follow TZ.
    Main({program(), {}, platform::sys::systemClock(), exit, ui, {}});
    ASSERT_EQ(State().MachineId.size(), 16u);
    // The first zone supplies the reference values for the later ones.
    if (machine.empty()) {
      machine = State().MachineId;
      installation = State().InstallationId;
    }
    EXPECT_EQ(State().MachineId, machine);
    EXPECT_EQ(State().InstallationId, installation);
    EXPECT_EQ(setting("LastOpenCartID"), installation);
  }
  // The variable belongs to the whole process, so later tests must find it as it was, including
  // the case that it was not set.
  if (oldTz) ::setenv("TZ", savedTz.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST(Identifiers, Fingerprints) {
  EXPECT_EQ(mdlComputerInfo::FormatVolumeSerial(0x1A2B3C4D), "1A2B-3C4D");
  // Short numbers are filled up with zeros to eight digits before the dash is put in.
  EXPECT_EQ(mdlComputerInfo::FormatVolumeSerial(0xABC), "0000-0ABC");
  EXPECT_EQ(mdlComputerInfo::FormatVolumeSerial(0xFFFFFFFF), "FFFF-FFFF");
  const std::string root = mdlComputerInfo::VolumeSerialText("/");
  EXPECT_THAT(root, ::testing::MatchesRegex("[0-9A-F]{4}-[0-9A-F]{4}"));
  // Drive names and an empty text stand for the root volume, so all of these must give the same
  // serial.
  for (const char* same : {"c:", "C:\\", "d:/", ""}) EXPECT_EQ(mdlComputerInfo::VolumeSerialText(same), root) << same;
  EXPECT_EQ(mdlComputerInfo::VolumeSerialText("/no/such/volume"), "0000-0000");

  char tmpl[] = "/tmp/startup_machine_id_XXXXXX";
  const fs::path folder = ::mkdtemp(tmpl);
  struct Case {
    const char* content;  // nullptr: no file
    std::string expected;
  };
  // The length of a GUID as text: 32 digits, four dashes and two braces make 38, and a closing
  // zero character makes 39. Without a usable id the result has the same length but holds only
  // zeros.
  const std::string none(39, '\0');
  // The refused rows have 31 digits, a letter that is not hexadecimal, no content, and no file at
  // all.
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef\n", std::string("{01234567-89ab-cdef-0123-456789abcdef}") + '\0'},
      {"0123456789abcdef0123456789abcde\n", none},
      {"0123456789abcdef0123456789abcdeg\n", none},
      {"", none},
      {nullptr, none},
  };
  for (const auto& c : cases) {
    const fs::path file = folder / "machine-id";
    // Otherwise the last row would find the file of the row before it.
    fs::remove(file);
    if (c.content) std::ofstream(file) << c.content;
    EXPECT_EQ(mdlComputerInfo::HardwareProfileGuid(file.string()), c.expected) << (c.content ? c.content : "none");
  }
  // Reads the id of the machine the test runs on; its value is unknown here, but the length is the
  // same with and without one.
  EXPECT_EQ(mdlComputerInfo::HardwareProfileGuid().size(), 39u);
  fs::remove_all(folder);
}
