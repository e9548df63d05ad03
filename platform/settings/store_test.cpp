/*
 * Tests the settings store against real files, locks and processes. The fixture gives a test its
 * own temporary folder and collects log lines, so a test can also demand that nothing was logged.
 * Where behaviour between programs matters, forked children write or read the same file and report
 * through their exit codes, since their failed expectations and log lines would stay in the child.
 * One test runs the documented Python script, and another checks where the file is placed without
 * the fixture.
 */
#include "platform/settings/store.h"

#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace s = platform::settings;
namespace fs = std::filesystem;
using platform::text::fromUtf8;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs a program with arguments (no shell); returns its exit code and standard output.
int run(const std::vector<std::string>& argv, std::string* out = nullptr) {
  // Gives -1 when no pipe can be made or the program ends by a signal, and 127 when it cannot be
  // started, so a test that expects 0 fails in these cases.
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    ::close(pipeFd[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  std::string text;
  char buf[4096];
  // Read to the end before waiting for the child: with the order reversed, a program that prints
  // more than the pipe holds would block, and so would the wait. The end is seen because the
  // parent has closed its own write end above.
  for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process; returns the child's exit code.
template <class F>
pid_t spawnChild(F body) {
  const pid_t pid = ::fork();
  // _exit leaves without running destructors or exit handlers, so the child neither removes the
  // temporary folder nor prints a second test report. The parent gets the pid and must pass it to
  // waitChild for the exit code.
  if (pid == 0) ::_exit(body());
  return pid;
}

std::string numbered(std::string prefix, int n) { return prefix.append(std::to_string(n)); }

int waitChild(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a string literal, because mkdtemp writes the chosen name into it.
    char tmpl[] = "/tmp/settings_test_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    // The "cfg" folder is deliberately not created, so a first save has to make it.
    file_ = dir_ / "cfg" / "settings.ini";
    s::setLogSink([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    // The sink captures `this`, so it is taken out before the fixture goes away.
    s::setLogSink(nullptr);
    fs::remove_all(dir_);
  }
  s::Store store() const { return s::Store(file_); }
  // Sees the lines logged in this process; a forked child adds to its own copy of log_.
  bool logged(const std::string& part) const {
    for (const auto& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  fs::path dir_, file_;
  std::vector<std::string> log_;
};

}  // namespace

TEST_F(SettingsStore, ApplicationSettings) {
  const auto st = store();
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Running", "dflt"), "dflt");
  // Reading a missing file gives the default and must not create it.
  EXPECT_FALSE(fs::exists(file_));

  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "Running", "True"));
  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "LastOpenCartID", "0123456789abcdef"));
  ASSERT_TRUE(st.saveSetting("qelvarsite", "main", "command", "please quit"));
  const std::string city = fromUtf8("Тальвинск");
  ASSERT_TRUE(st.saveSetting("qelvarru", "palette-2011", "PrevColors", city + "|eeeed7"));

  EXPECT_EQ(st.getSetting("QELVARRU", "Torvel2009", "running"), "True");  // names in any case
  EXPECT_EQ(st.getSetting("qelvarru", "palette-2011", "PrevColors"), city + "|eeeed7");
  // The same name in another case must replace the value and not add a second one.
  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "RUNNING", "False"));
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Running"), "False");
  EXPECT_NE(readFile(file_).find("Running=False"), std::string::npos);  // keeps the first-written case

  EXPECT_TRUE(st.deleteSetting("qelvarru", "torvel2009", "Running"));
  // A second delete has nothing to find, which is reported as false although no write failed.
  EXPECT_FALSE(st.deleteSetting("qelvarru", "torvel2009", "Running"));
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Running", "gone"), "gone");
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "LastOpenCartID"), "0123456789abcdef");

  EXPECT_TRUE(st.deleteSection("qelvarsite", "main"));
  EXPECT_FALSE(st.deleteSection("qelvarsite", "main"));
  // Without a default argument a missing setting reads as empty text.
  EXPECT_EQ(st.getSetting("qelvarsite", "main", "command"), "");

  // Names the file cannot hold are refused, not stored somewhere else.
  EXPECT_FALSE(st.saveSetting("a\\b", "s", "k", "v"));
  EXPECT_FALSE(st.saveSetting("a", "", "k", "v"));
  EXPECT_FALSE(st.saveSetting("a", "s", "", "v"));
  EXPECT_EQ(st.getSetting("a\\b", "s", "k", "d"), "d");
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty log. It also shows that missing files and refused names are not logged.
  EXPECT_TRUE(log_.empty()) << log_.front();
}

TEST_F(SettingsStore, RegistryKeysAndValues) {
  const s::RegKey base(store(), s::Hive::CurrentUser, "Software\\Mervale Team\\Sketchwell");
  const auto settingsKey = base.subkey("Settings");
  EXPECT_FALSE(settingsKey.exists());
  std::uint32_t n = 7;
  EXPECT_EQ(settingsKey.readNumber("AntiAliasing", n), s::Status::NotFound);
  // A failed read leaves the caller's variable alone: the 7 set above is still there.
  EXPECT_EQ(n, 7u);

  ASSERT_EQ(settingsKey.writeNumber("AntiAliasing", 0), s::Status::Ok);
  ASSERT_EQ(settingsKey.writeText("Name", fromUtf8("Карта")), s::Status::Ok);
  // An empty name is allowed for a key's value, unlike in saveSetting.
  ASSERT_EQ(settingsKey.writeText("", "default"), s::Status::Ok);
  EXPECT_TRUE(base.exists());
  EXPECT_EQ(settingsKey.readNumber("antialiasing", n), s::Status::Ok);
  // 0 is stored and read as a value of its own, distinct from NotFound.
  EXPECT_EQ(n, 0u);
  std::string t;
  EXPECT_EQ(settingsKey.readText("AntiAliasing", t), s::Status::WrongType);
  EXPECT_EQ(settingsKey.readNumber("Name", n), s::Status::WrongType);
  EXPECT_EQ(settingsKey.readText("NAME", t), s::Status::Ok);
  EXPECT_EQ(t, fromUtf8("Карта"));

  const auto values = settingsKey.values();
  // The order is that of the writes, with the unnamed value last because it was written last.
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "AntiAliasing");
  EXPECT_EQ(values[0].type, s::RegValue::Type::Number);
  EXPECT_EQ(values[1].name, "Name");
  EXPECT_EQ(values[2].name, "");
  EXPECT_EQ(values[2].text, "default");

  // "Settings" exists already, so create() must also answer Ok when there is nothing to make.
  // "Zed\Deep" makes Zed on the way.
  for (const char* k : {"PlugIns", "aliases", "Settings", "Zed\\Deep"}) ASSERT_EQ(base.subkey(k).create(), s::Status::Ok);
  // Sorted without regard to case; by plain byte order "aliases" would come last, after the names
  // in capitals.
  EXPECT_EQ(base.subkeys(), (std::vector<std::string>{"aliases", "PlugIns", "Settings", "Zed"}));
  EXPECT_TRUE(base.subkey("zed\\deep").exists());
  EXPECT_TRUE(base.subkey("aliases").values().empty());

  EXPECT_EQ(settingsKey.removeValue("name"), s::Status::Ok);
  EXPECT_EQ(settingsKey.removeValue("name"), s::Status::NotFound);

  // The two hives are apart.
  const s::RegKey classes(store(), s::Hive::ClassesRoot, "Software\\Mervale Team\\Sketchwell");
  EXPECT_FALSE(classes.exists());
  ASSERT_EQ(classes.subkey("x").create(), s::Status::Ok);

  const s::RegKey team(store(), s::Hive::CurrentUser, "Software\\Mervale Team");
  // A sibling of the tree about to be removed, to show that removeTree leaves the parent and its
  // other keys in place.
  ASSERT_EQ(team.subkey("Other").writeNumber("Keep", 1), s::Status::Ok);
  EXPECT_EQ(base.removeTree(), s::Status::Ok);
  EXPECT_EQ(base.removeTree(), s::Status::NotFound);
  EXPECT_FALSE(settingsKey.exists());
  EXPECT_EQ(team.subkeys(), std::vector<std::string>{"Other"});
  EXPECT_TRUE(classes.subkey("x").exists());

  // Paths the store cannot hold, and the hive itself, are refused.
  EXPECT_EQ(s::RegKey(store(), s::Hive::CurrentUser, "a\\\\b").writeNumber("v", 1), s::Status::BadName);
  // The second part is " b", with a leading space, which is not a valid key name.
  EXPECT_EQ(s::RegKey(store(), s::Hive::CurrentUser, "a\\ b").create(), s::Status::BadName);
  EXPECT_EQ(s::RegKey(store(), s::Hive::CurrentUser, "").removeTree(), s::Status::BadName);
  // Software is still there because "Other" lives under it, and the outer backslashes are ignored.
  EXPECT_TRUE(s::RegKey(store(), s::Hive::CurrentUser, "\\Software\\").exists());
}

TEST_F(SettingsStore, DamagedFileGivesWhatItCanAndIsKeptAsideBeforeTheFirstWrite) {
  fs::create_directories(file_.parent_path());
  const std::string damaged =
      "[Applications\\qelvarru\\torvel2009]\n"
      "Internet=0\n"
      "this line is not a setting\n"
      "\x01\x02\x03\xff garbage\n"
      "[Applications\\qelvarru\\torvel2009";  // cut short
  writeFile(file_, damaged);
  const auto st = store();
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Internet", "1"), "0");
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Missing", "d"), "d");
  EXPECT_TRUE(logged("line 3"));

  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "Running", "True"));
  // The copy must match the damaged bytes exactly, including the lines the parser skipped.
  EXPECT_EQ(readFile(file_.string() + ".bad"), damaged);
  EXPECT_TRUE(logged(".bad"));
  // The good value from the damaged file has to survive the rewrite next to the new one.
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Internet"), "0");
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Running"), "True");

  // The rewritten file is clean: the next write keeps nothing more aside.
  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "Running", "False"));
  EXPECT_FALSE(fs::exists(file_.string() + ".bad.1"));

  // A second damaged version gets its own copy.
  writeFile(file_, "oops\n");
  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "Running", "True"));
  EXPECT_EQ(readFile(file_.string() + ".bad.1"), "oops\n");
  // The first copy may be a hard link to the old file. It stays unchanged because the save put a
  // new file under the settings name, and it was that one the test then overwrote.
  EXPECT_EQ(readFile(file_.string() + ".bad"), damaged);
}

TEST_F(SettingsStore, EmptyOrUnreadableFiles) {
  fs::create_directories(file_.parent_path());
  writeFile(file_, "");
  const auto st = store();
  EXPECT_EQ(st.getSetting("a", "b", "c", "d"), "d");
  ASSERT_TRUE(st.saveSetting("a", "b", "c", "v"));
  // An empty file has no damaged lines, so there is nothing to keep aside.
  EXPECT_FALSE(fs::exists(file_.string() + ".bad"));

  // A folder where the file should be: reads give defaults, writes fail and replace nothing.
  fs::remove(file_);
  // The folder has content, so the check below would notice if a failed save had removed or
  // replaced it.
  fs::create_directories(file_ / "inside");
  EXPECT_EQ(st.getSetting("a", "b", "c", "d"), "d");
  // update() stops at the unreadable state, before the callback runs.
  EXPECT_FALSE(st.saveSetting("a", "b", "c", "v"));
  EXPECT_TRUE(fs::is_directory(file_ / "inside"));
  EXPECT_TRUE(logged("cannot be read"));
}

TEST_F(SettingsStore, WriteWaitsForTheLockThatAnotherProgramHolds) {
  const auto st = store();
  ASSERT_TRUE(st.saveSetting("a", "b", "first", "1"));
  // Opened separately from the store's own descriptor, as another program would do: flock treats
  // the two as rivals even for the same file.
  const int fd = ::open((file_.string() + ".lock").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const pid_t writer = spawnChild([&] {
    ::close(fd);  // the parent's copy alone holds the lock
    return store().saveSetting("a", "b", "second", "2") ? 0 : 1;
  });
  ::usleep(200 * 1000);
  // Reads take no lock, so this returns at once while the lock is held. The pause before it gives
  // the child time to reach the lock.
  EXPECT_EQ(st.getSetting("a", "b", "second", "not yet"), "not yet");  // the writer waits
  ::close(fd);
  // Exit code 0 means the save went through after the parent's close released the lock.
  EXPECT_EQ(waitChild(writer), 0);
  EXPECT_EQ(st.getSetting("a", "b", "second"), "2");
  // The waiting writer reads the file after it gets the lock, so the earlier value is kept.
  EXPECT_EQ(st.getSetting("a", "b", "first"), "1");
}

TEST_F(SettingsStore, AValueWrittenByOneProcessIsReadByTheNext) {
  // Writer and reader are separate children, so the value can pass between them through the file
  // alone and not through a cache in memory.
  const pid_t writer = spawnChild([&] {
    return store().saveSetting("qelvarsite", "main", "command", "please quit") ? 0 : 1;
  });
  ASSERT_EQ(waitChild(writer), 0);
  const pid_t reader = spawnChild([&] {
    return store().getSetting("qelvarsite", "main", "command") == "please quit" ? 0 : 1;
  });
  EXPECT_EQ(waitChild(reader), 0);
}

TEST_F(SettingsStore, ProcessesWritingAtTheSameTimeLoseNothing) {
  constexpr int kProcesses = 3, kKeys = 40;
  // The pipe is a starting gate: nothing is written to it, and a read returns 0 once all write
  // ends are closed. That is why a child first closes its inherited write end; otherwise it would
  // wait for itself.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(spawnChild([&, p] {
      char go;
      ::close(gate[1]);
      if (::read(gate[0], &go, 1) != 0) return 2;  // wait until the parent opens the gate
      const auto st = store();
      const std::string section = numbered("p", p);
      const s::RegKey key(st, s::Hive::CurrentUser, numbered("Software\\Race\\P", p));
      for (int k = 0; k < kKeys; ++k) {
        const std::string name = numbered("k", k);
        // Two changes per turn, one for each face of the store, make 3 × 40 × 2 = 240 locked
        // rewrites of one file. The value p * 1000 + k differs for each pair, for example 2039 for
        // p = 2 and k = 39, so a value stored in the wrong place would show.
        if (!st.saveSetting("race", section, name, std::to_string(p * 1000 + k))) return 1;
        if (key.writeNumber(name, static_cast<std::uint32_t>(k)) != s::Status::Ok) return 1;
      }
      return 0;
    }));
  }
  ::close(gate[0]);
  ::close(gate[1]);  // all children start at once
  for (pid_t c : children) EXPECT_EQ(waitChild(c), 0);

  const auto st = store();
  for (int p = 0; p < kProcesses; ++p) {
    const s::RegKey key(st, s::Hive::CurrentUser, numbered("Software\\Race\\P", p));
    // A writer that started from an outdated file would have wiped out keys of the others, and the
    // count would fall short of 40.
    EXPECT_EQ(key.values().size(), static_cast<std::size_t>(kKeys));
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(st.getSetting("race", numbered("p", p), numbered("k", k)), std::to_string(p * 1000 + k));
  }
  // Covers the parent's reads; trouble in a child shows as exit code 1 or 2 instead.
  EXPECT_TRUE(log_.empty());
}

TEST_F(SettingsStore, TheDocumentedScriptTalksToTheStore) {
  const char* source = std::getenv("QELVAR_SOURCE_DIR");
  // The test needs QELVAR_SOURCE_DIR to find the script and fails without it.
  ASSERT_NE(source, nullptr);
  const std::string script = std::string(source) + "/docs/kiosk_watchdog_example.py";
  ::setenv("QELVAR_SETTINGS_FILE", file_.c_str(), 1);

  // Uses the fixture's file directly, while the script finds the same file through
  // QELVAR_SETTINGS_FILE, which the started process inherits.
  const auto st = store();
  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "kioskwatchdog", "2024.05.06 17:08:09"));
  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "kioskaskforreload", "set blank screen please"));
  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "LastOpenCartID", "00ff00ff00ff00ff"));
  // Spaces at both ends must survive the file format in both directions; this is checked through
  // the script and again after it has written.
  ASSERT_TRUE(st.saveSetting("qelvarru", "torvel2009", "Spaced", "  kept  "));
  ASSERT_EQ(s::RegKey(st, s::Hive::CurrentUser, "Software\\X").writeNumber("N", 42), s::Status::Ok);

  std::string out;
  // The names are given in other case than they were saved, so the script has to ignore case as
  // the store does.
  ASSERT_EQ(run({"python3", script, "get", "QELVARRU", "torvel2009", "lastopencartid"}, &out), 0);
  EXPECT_EQ(out, "00ff00ff00ff00ff\n");
  ASSERT_EQ(run({"python3", script, "get", "qelvarru", "torvel2009", "Spaced"}, &out), 0);
  EXPECT_EQ(out, "  kept  \n");
  ASSERT_EQ(run({"python3", script, "watch", "--once"}, &out), 0);
  EXPECT_NE(out.find("heartbeat: 2024.05.06 17:08:09"), std::string::npos);
  ASSERT_EQ(run({"python3", script, "set", "qelvarru", "newsection", "Город", "Тальвинск"}), 0);

  // One round of "watch" has replaced the request text by "ok", and the store sees that change.
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "kioskaskforreload"), "ok");
  // The script was given UTF-8 arguments, yet the store finds them in Windows-1251. The key is
  // asked for in small letters, so case is ignored for Cyrillic too.
  EXPECT_EQ(st.getSetting("qelvarru", "newsection", fromUtf8("город")), fromUtf8("Тальвинск"));
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Spaced"), "  kept  ");
  std::uint32_t n = 0;
  EXPECT_EQ(s::RegKey(st, s::Hive::CurrentUser, "Software\\X").readNumber("N", n), s::Status::Ok);
  // The number must still be a number after the script has rewritten the file, or readNumber would
  // give WrongType.
  EXPECT_EQ(n, 42u);
  EXPECT_TRUE(log_.empty());
  ::unsetenv("QELVAR_SETTINGS_FILE");
}

TEST(SettingsFile, PlaceFollowsTheEnvironment) {
  ::setenv("QELVAR_SETTINGS_FILE", "/x/own.ini", 1);
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  ::setenv("HOME", "/home/u", 1);
  // All three variables are set, and the most specific wins. The steps below take them away one at
  // a time to show the next in line.
  EXPECT_EQ(s::userSettingsFile(), "/x/own.ini");
  ::unsetenv("QELVAR_SETTINGS_FILE");
  EXPECT_EQ(s::userSettingsFile(), "/xdg/qelvarru/settings.ini");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(s::userSettingsFile(), "/home/u/.config/qelvarru/settings.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(s::userSettingsFile(), "/home/u/.config/qelvarru/settings.ini");
}

// A file of 20,000 sections, in no order and with names in mixed case, reads like a small one and is
// parsed once; changes other processes make right one after the other, of the same size, and a
// person's edit in place are seen at the next read.
TEST_F(SettingsStore, TwentyThousandSectionsAndChangesInPlace) {
  std::string text;
  // Counts down from 19999 to 0, so the sections arrive in neither text nor number order reversed
  // neatly: the reader has to sort them itself.
  for (int i = 20'000; i-- > 0;) {
    text += "[Applications\\" + std::string(i % 2 ? "QELVARRU" : "qelvarru") + "\\s" + std::to_string(i) + "]\n";
    text += "k=v" + std::to_string(i) + "\n";
  }
  text += "[Applications\\qelvarru\\torvel2009]\nRunning=True\n";
  fs::create_directories(file_.parent_path());
  writeFile(file_, text);
  const auto st = store();
  EXPECT_EQ(st.getSetting("qelvarru", "s12345", "k"), "v12345");
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Running"), "True");
  const auto root = st.loadShared();
  const s::Node* app = root->find({"Applications", "qelvarru"});
  ASSERT_NE(app, nullptr);
  // The first line written is for 19999, an odd number, and so has the name in capitals; the later
  // spelling in small letters joins the same key.
  EXPECT_EQ(app->name, "QELVARRU");  // the spelling first written
  // 20,000 numbered sections and torvel2009.
  ASSERT_EQ(app->children.size(), 20'001u);
  EXPECT_EQ(app->children[0].name, "s0");
  EXPECT_EQ(app->children[1].name, "s1");
  // Names sort as text, not as numbers, so s10 comes before s2.
  EXPECT_EQ(app->children[2].name, "s10");
  // Compares pointers, not contents: the second call must return the very same tree.
  EXPECT_EQ(st.loadShared(), root);  // the same version is not parsed again

  // Values of four letters keep the file size equal from one write to the next, so size alone
  // cannot give the change away. The parent has the previous version cached and must still notice.
  for (const std::string value : {"Wait", "True", "Halt"}) {
    const pid_t child = spawnChild([&] { return s::Store(file_).saveSetting("qelvarru", "torvel2009", "Running", value) ? 0 : 1; });
    ASSERT_EQ(waitChild(child), 0);
    EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "Running"), value);
  }
  // Appended in place without the lock or the change count, so the file's size and times have to
  // reveal it. The line joins torvel2009, which sorts after the numbered sections and is therefore
  // last in the file.
  std::ofstream(file_, std::ios::binary | std::ios::app) << "By=hand\n";
  EXPECT_EQ(st.getSetting("qelvarru", "torvel2009", "By"), "hand");
  ASSERT_TRUE(st.saveSetting("qelvarru", "s7", "k", "new"));
  EXPECT_EQ(st.getSetting("qelvarru", "s7", "k"), "new");
  // The cached tree must equal a fresh parse of the bytes on disk.
  EXPECT_EQ(s::parseSettingsText(readFile(file_)).root, st.load());
  EXPECT_TRUE(log_.empty()) << log_.front();
}
