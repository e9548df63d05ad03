/*
 * Checks how a usage log becomes upload text and how an upload pass treats the logs it finds. The
 * UsageText tests call the static text functions directly. The UsageUpload tests write packed logs
 * into a temporary program folder, run SendUsageLogs against a local test site, then look at what
 * the site received, which files are left, the Running setting and the number of quit calls. The
 * fixture hands Form8 its clock, post and quit as functions in the environment, so a test can move
 * time or count quits. Logs have to be in the folder before SendUsageLogs is called.
 */
#include "main/informers/Form8.h"

#include "main/codecs/packed_text.h"
#include "platform/settings/store.h"
#include "platform/text/cp1251.h"
#include "tools/testsite/testsite.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace informers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::text::fromUtf8;

constexpr std::string_view kInstallationId = "a1b2c3d4dfb8f754";
constexpr std::string_view kMachineId = "3f2a9c0b7d1e5a64";
constexpr std::string_view kUsagePath = "/map/usersviewedcarts_v1.php";

TEST(UsageText, EveryLoggedEventHasItsCode) {
  struct Case {
    std::string logged;
    std::string expected;  // the upload line's "code|value"; "" dropped; "!" dropped and listed
  } cases[] = {
      {"Map    Building    gis|v", "1a|v"},
      {"Map>Building gis|v", "1a|v"},
      {"Map    Area    gis|v", "1b|v"},
      {"Map>Area gis|v", "1b|v"},
      {"Map    Photo v", "1c|v"},
      {"Carts    Click    v", "2a|v"},
      {"Carts>v", "2a|v"},
      {"Cart    Show    v", "2a|v"},
      {"Cart    Hyperlink    v", "2c|v"},
      {"Cart>Hyperlink v", "2c|v"},
      {"Search    v", "3a|v"},
      {"Logo>Hyperlinkv", "8a|v"},
      {"Tabs    v", "8b|v"},
      {"Tabs>v", "8b|v"},
      {"Main    Start    Version v", "8c|v"},
      {"Main    Start    Version    v", "8c|v"},
      {"FormLoad    Timev", "8d|v"},
      {"WelcomeWindow    Hyperlink    v", "8e|v"},
      {"Cart    Load.Ok", ""},
      {"Weather    x", ""},
      {"ShellE    x", ""},
      {"FormLoad    <", ""},
      {"Sockets    x", "!"},
      {"search    v", "!"},  // prefixes are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // Four spaces part the time stamp from the event. In the upload line the stamp stands before
    // the first bar, with the event's code and value after it.
    const std::string line = "2009.03.07 11:05:09.300    " + c.logged;
    std::vector<std::string> unmatched;
    const std::string text = Form8::UploadTextOf(kInstallationId, line, [&](std::string_view l) {
      unmatched.emplace_back(l);
    });
    // The text opens with the installation id and one CRLF, and a kept event puts another CRLF
    // before itself. With nothing kept the text stops after the first CRLF; with one event a blank
    // line stands between id and event.
    if (c.expected == "!") {
      EXPECT_EQ(text, std::string(kInstallationId) + "\r\n");
      EXPECT_EQ(unmatched, std::vector<std::string>{line});
    } else if (c.expected.empty()) {
      // A deliberately dropped event gives the same bare text as an unknown one; only the callback
      // tells them apart.
      EXPECT_EQ(text, std::string(kInstallationId) + "\r\n");
      EXPECT_TRUE(unmatched.empty());
    } else {
      EXPECT_EQ(text, std::string(kInstallationId) + "\r\n\r\n2009.03.07 11:05:09.300|" + c.expected);
    }
  }
}

// A lone CR, a lone LF and a CRLF each end a line. The empty line before the last one is neither
// uploaded nor reported, while a line without the four-space gap goes to the callback whole.
TEST(UsageText, LinesAreSplitAtEveryKindOfLineEnd) {
  std::vector<std::string> unmatched;
  const std::string text = Form8::UploadTextOf(
      kInstallationId, "T1    Search    a\rT2    Search    b\nT3    Search    c\r\n\r\nno gap here",
      [&](std::string_view l) { unmatched.emplace_back(l); });
  EXPECT_EQ(text, std::string(kInstallationId) + "\r\n\r\nT1|3a|a\r\nT2|3a|b\r\nT3|3a|c");
  EXPECT_EQ(unmatched, std::vector<std::string>{"no gap here"});
}

TEST(UsageText, MatchPrefixTellsTheRest) {
  // Starts with a stale value, so the checks prove that rest is overwritten: a match leaves what
  // follows the prefix, a mismatch clears it.
  std::string rest = "old";
  EXPECT_TRUE(Form8::MatchPrefix("Tabs    x", "Tabs    ", rest, false));
  EXPECT_EQ(rest, "x");
  EXPECT_FALSE(Form8::MatchPrefix("tabs    x", "Tabs    ", rest, false));
  EXPECT_EQ(rest, "");
  EXPECT_TRUE(Form8::MatchPrefix("tabs    x", "Tabs    ", rest, true));
  // A text shorter than the prefix is a mismatch, even though all its letters agree.
  EXPECT_FALSE(Form8::MatchPrefix("Tab", "Tabs", rest, false));
  // Cyrillic letters fold as well as Latin ones.
  EXPECT_TRUE(Form8::MatchPrefix(fromUtf8("АБВгд"), fromUtf8("абв"), rest, true));
  EXPECT_EQ(rest, fromUtf8("гд"));
  EXPECT_FALSE(Form8::MatchPrefix(fromUtf8("АБВгд"), fromUtf8("абв"), rest, false));
}

// A program folder in a temporary place with a settings file of its own.
class UsageUpload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so both have to outlive this function; hence
    // the statics. One application serves the whole process, as Qt allows no second one.
    static int argc = 1;
    static char name[] = "usage_upload_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    // The process id and the test's name keep test runs in parallel from sharing a folder;
    // remove_all clears what an earlier run with the same id may have left.
    root = fs::temp_directory_path() / ("usage_upload_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "app/log");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path logFile(const std::string& name) const { return root / "app/log" / name; }

  void writeLog(const std::string& name, const std::string& lines) const {
    std::string packed;
    ASSERT_EQ(mdlCipher::PackText(lines, packed), 0);
    writeRaw(name, packed);
  }
  void writeRaw(const std::string& name, const std::string& bytes) const {
    // Needed for names with a subfolder, such as "sub/AUS ...", and after a test has removed the
    // whole log folder.
    fs::create_directories(logFile(name).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // upload reads them.
    std::ofstream(logFile(name), std::ios::binary) << bytes;
  }

  // The post goes through the real blocking client to the given local port. The clock and quit
  // functions refer to the fixture, so a change to seconds is seen by a window already built, and
  // quits adds up over all windows of a test.
  UsageUploadEnv env(std::uint16_t port, std::chrono::milliseconds limit = 10s) {
    UsageUploadEnv e;
    e.appFolder = (root / "app").string() + "/";
    e.machineId = kMachineId;
    e.installationId = kInstallationId;
    e.post = [port, limit](std::string_view body) {
      return modWinInet::Post("127.0.0.1", port, kUsagePath, body, limit);
    };
    e.secondsNow = [this] { return seconds; };
    e.quit = [this] { ++quits; };
    return e;
  }

  // Opens the settings file anew on each call, so it reports what the upload has stored there. A
  // missing value reads as empty and so differs from "False".
  std::string running() const {
    return platform::settings::Store(root / "settings.ini").getSetting("qelvarru", "torvel2009", "Running", "");
  }

  fs::path root;
  double seconds = 100;
  int quits = 0;
};

const std::string kTwoLines = fromUtf8(
    "2009.03.07 11:05:09.300    Main    Start    Version    1.0.0\r\n"
    "2009.03.07 11:05:20.125    Search    кафе");

TEST_F(UsageUpload, ALogIsCondensedPackedPostedAndDeletedOnceTheSiteTookIt) {
  testsite::Site site;
  writeLog("aus 2009.03.07 11-05-30.txt", kTwoLines);
  Form8 window(env(site.port()));
  window.SendUsageLogs();

  const std::string expected = std::string(kInstallationId) + fromUtf8("\r\n\r\n2009.03.07 11:05:09.300|8c|1.0.0\r\n"
                                                                        "2009.03.07 11:05:20.125|3a|кафе");
  // 16 for the id, 4 for two CRLFs, 32 for the first event (23 for the stamp, 4 for "|8c|", 5 for
  // "1.0.0"), 2 for its CRLF and 31 for the second event. The Cyrillic word counts 4, one byte a
  // letter.
  EXPECT_EQ(expected.size(), 85u);
  ASSERT_EQ(site.requests(kUsagePath).size(), 1u);
  const testsite::Request r = site.requests(kUsagePath)[0];
  const std::string x1 = r.field("x1").value_or("");
  EXPECT_EQ(x1.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(x1.size(), 116u);
  EXPECT_EQ(r.field("a"), "e1fdc3a7dbcdde86");
  // Pins the order of the fields and that x1 is sent without escaping. Field a is the hash of x1
  // as sent, so it is taken after packing.
  EXPECT_EQ(r.body, "a=" + mdlCipher::ShortHash16(x1) + "&b=" + std::string(kMachineId) + "&c=" +
                        std::string(kInstallationId) + "&d=zulu&x1=" + x1);
  std::string unpacked;
  ASSERT_EQ(mdlCipher::UnpackText(x1, unpacked), 0);
  EXPECT_EQ(unpacked, expected);
  EXPECT_EQ(site.usageTexts(), std::vector<std::string>{expected});
  EXPECT_FALSE(fs::exists(logFile("aus 2009.03.07 11-05-30.txt")));
  EXPECT_EQ(running(), "False");
  EXPECT_EQ(quits, 1);
}

// The body decides, not the HTTP status: a 500 containing "Reply = OK" deletes the log. A refusal
// deletes it too, while an empty body or one without the reply words keeps it for another run.
TEST_F(UsageUpload, TheSitesAnswerDecidesWhetherTheLogGoes) {
  struct Case {
    const char* name;
    std::function<testsite::Response()> answer;
    bool deleted;
  } cases[] = {
      {"ok", [] { return testsite::Response{200, "", {}, "Reply = OK", false}; }, true},
      {"refused", [] { return testsite::Response{200, "", {}, "Reply = BAD", false}; }, true},
      {"empty", [] { return testsite::Response{200, "", {}, "", false}; }, false},
      {"500 with the words", [] { return testsite::Response{500, "", {}, "x Reply = OK x", false}; }, true},
      {"500 without them", [] { return testsite::Response{500, "", {}, "Internal error", false}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new site for each case, so that the request count starts from zero.
    testsite::Site site;
    site.setHandler(kUsagePath, [&](const testsite::Request&) { return c.answer(); });
    writeLog("aus 2009.03.07 11-05-30.txt", kTwoLines);
    Form8 window(env(site.port()));
    window.SendUsageLogs();
    EXPECT_EQ(site.requests(kUsagePath).size(), 1u);
    EXPECT_EQ(fs::exists(logFile("aus 2009.03.07 11-05-30.txt")), !c.deleted);
    // Clears away a log that the case has kept; writeLog makes the folder again.
    fs::remove_all(root / "app/log");
  }
}

TEST_F(UsageUpload, OnlyUsageLogsAreTakenNewestFirstAndDamagedOnesAreDeletedUnposted) {
  testsite::Site site;
  writeLog("aus 2009.03.07 11-05-09.txt", fromUtf8("T    Search    older"));
  // Upper-case letters in the name and a subfolder must not hide a log from the upload.
  writeLog("sub/AUS 2009.03.08 10-00-00.TXT", fromUtf8("T    Search    newer"));
  writeLog("log 2009.03.09 10-00-00.txt", fromUtf8("T    Search    plain log"));
  // The damaged logs are dated after and before the good ones, so neither end of the list may stop
  // the pass.
  writeRaw("aus 2009.03.09 00-00-00.txt", "not a packed text");
  writeRaw("aus 2009.03.06 00-00-00.txt", "");
  // A folder whose name fits the pattern must be neither read nor removed.
  fs::create_directories(root / "app/log/aus folder.txt");
  Form8 window(env(site.port()));
  window.SendUsageLogs();

  const std::vector<std::string> texts = site.usageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("|3a|newer"), std::string::npos);
  EXPECT_NE(texts[1].find("|3a|older"), std::string::npos);
  EXPECT_FALSE(fs::exists(logFile("aus 2009.03.09 00-00-00.txt")));
  EXPECT_FALSE(fs::exists(logFile("aus 2009.03.06 00-00-00.txt")));
  EXPECT_TRUE(fs::exists(logFile("log 2009.03.09 10-00-00.txt")));
  EXPECT_TRUE(fs::is_directory(root / "app/log/aus folder.txt"));
  EXPECT_EQ(quits, 1);
}

TEST_F(UsageUpload, AnUnreadableLogIsSkippedAndKept) {
  // A link to nowhere is listed like a file but cannot be read, whoever runs the test.
  testsite::Site site;
  fs::create_symlink(root / "nowhere", logFile("aus 2009.03.07 11-05-09.txt"));
  writeLog("aus 2009.03.01 11-05-09.txt", kTwoLines);
  Form8 window(env(site.port()));
  window.SendUsageLogs();
  EXPECT_EQ(site.usageTexts().size(), 1u);
  // fs::exists follows links and would say false here even with the link in place, so the link
  // itself is asked for.
  EXPECT_TRUE(fs::is_symlink(logFile("aus 2009.03.07 11-05-09.txt")));
  EXPECT_FALSE(fs::exists(logFile("aus 2009.03.01 11-05-09.txt")));
}

TEST_F(UsageUpload, AnUnreachableSiteEndsTheUploadAtItsFirstPost) {
  for (const char* mode : {"closed port", "hang", "reset"}) {
    SCOPED_TRACE(mode);
    testsite::Site site;
    const bool closed = std::string(mode) == "closed port";
    if (!closed) site.setFault(kUsagePath, *testsite::parseFault(mode));
    writeLog("aus 2009.03.07 11-05-09.txt", kTwoLines);
    writeLog("aus 2009.03.08 11-05-09.txt", kTwoLines);
    // All modes run in one fixture, so the count has to start again for each.
    quits = 0;
    // The short limit ends the "hang" mode after half a second instead of the usual ten.
    Form8 window(env(closed ? testsite::Site::closedPort() : site.port(), 500ms));
    window.SendUsageLogs();
    // Two logs are waiting, so a second connection would mean that the pass went on after the
    // failed post. With the closed port the site sees none at all.
    EXPECT_LE(site.connectionCount(), 1);
    if (!closed) {
      EXPECT_EQ(site.requests(kUsagePath).size(), 1u);
    }
    EXPECT_TRUE(fs::exists(logFile("aus 2009.03.07 11-05-09.txt")));
    EXPECT_TRUE(fs::exists(logFile("aus 2009.03.08 11-05-09.txt")));
    EXPECT_EQ(running(), "False");
    EXPECT_EQ(quits, 1);
  }
}

TEST_F(UsageUpload, GarbageAndOversizedRepliesKeepTheLogAndTheUploadGoesOn) {
  for (const char* mode : {"garbage", "status:500", "oversized"}) {
    SCOPED_TRACE(mode);
    testsite::Site site;
    site.setFault(kUsagePath, *testsite::parseFault(mode));
    writeLog("aus 2009.03.07 11-05-09.txt", kTwoLines);
    writeLog("aus 2009.03.08 11-05-09.txt", kTwoLines);
    Form8 window(env(site.port(), 3s));
    window.SendUsageLogs();
    // None of these replies holds the words that let a log go, so both files must still be there.
    EXPECT_TRUE(fs::exists(logFile("aus 2009.03.07 11-05-09.txt")));
    EXPECT_TRUE(fs::exists(logFile("aus 2009.03.08 11-05-09.txt")));
  }
}

TEST_F(UsageUpload, NoNewLogIsBegunAfterFifteenSeconds) {
  testsite::Site site;
  site.setUsageAnswer(testsite::UsageAnswer::Empty);
  writeLog("aus 2009.03.07 11-05-09.txt", kTwoLines);
  writeLog("aus 2009.03.08 11-05-09.txt", kTwoLines);
  UsageUploadEnv e = env(site.port());
  auto post = e.post;
  e.post = [this, post](std::string_view body) {
    // Moves the clock from 100 to 115 during the first post. Exactly fifteen seconds have then
    // passed, and that is already too late to begin the second log.
    seconds += 15;  // the first post takes the whole time
    return post(body);
  };
  Form8 window(std::move(e));
  window.SendUsageLogs();
  EXPECT_EQ(site.requests(kUsagePath).size(), 1u);
  EXPECT_EQ(quits, 1);
}

TEST_F(UsageUpload, KioskModeAndAnEmptyFolderPostNothing) {
  testsite::Site site;
  {
    Form8 window(env(site.port()));
    window.SendUsageLogs();
    EXPECT_EQ(window.CurrentLogPath(), "");
  }
  writeLog("aus 2009.03.07 11-05-09.txt", kTwoLines);
  UsageUploadEnv e = env(site.port());
  e.kioskMode = true;
  Form8 window(std::move(e));
  window.SendUsageLogs();
  EXPECT_EQ(site.connectionCount(), 0);
  EXPECT_TRUE(fs::exists(logFile("aus 2009.03.07 11-05-09.txt")));
  EXPECT_EQ(running(), "False");
  // One quit from the window that found no logs and one from the kiosk window: the program must
  // end even when there is nothing to post.
  EXPECT_EQ(quits, 2);
}

}  // namespace
}  // namespace informers
