// The installation as real processes: the built updater in a program folder under a temporary
// tree, a release on our test site, and stand-ins for qelvarru that watch the command channel.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "control/testing/register_map_control.h"
#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "tools/testsite/testsite.h"
#include "updater/install.h"
#include "updater/update_hash.h"
#include "updater/update_list.h"
#include "updater/updater_test_support.h"

// Needed to pass the inherited environment on to the real program in the last test.
extern char** environ;

using namespace updater_test;

namespace {

// The code stays -1 when the program did not exit by itself, for example when a signal ended it.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Makes one shell word of any text: inside single quotes only the quote itself is special, so it's
// becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Only lines closed by a newline are returned. Text after the last newline is dropped, so a line
// still being written by another process is not taken for a whole one.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

// Permission bits only; 0 also stands for a path that cannot be read.
mode_t modeOf(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A program folder with the built updater, a release on the site, and stand-ins.
struct Release {
  // The order of the members matters: the paths and the store are built from the ones above them,
  // and the temporary folder, declared first, is removed last.
  TempFolder t;
  fs::path release = t.path() / "site" / "update1";
  fs::path prog = t.path() / "prog";
  fs::path markers = t.path() / "markers";
  fs::path settingsFile = t.path() / "settings.ini";
  platform::settings::Store store{settingsFile};
  testsite::Site site;
  std::vector<pid_t> children;

  // The site serves the folder above the release, so that base() with its "update1" part leads to
  // the files put into `release`.
  Release() {
    site.setFiles(t.path() / "site");
    fs::create_directories(prog);
    fs::create_directories(markers);
    fs::copy_file(UPDATER_PROGRAM, prog / "updater");
    fs::copy_file(STANDIN_PROGRAM, prog / "qelvarru");
  }
  // Runs before the members are destroyed, so no child is still using the temporary folder when it
  // is removed. Children that ended() collected are no longer in the list.
  ~Release() {
    for (const pid_t id : children) {
      ::kill(id, SIGKILL);
      ::waitpid(id, nullptr, 0);
    }
  }
  std::string base() const { return site.url("/downloads/update1/"); }
  // Call it after the last serve(), since the list describes the release folder as it stands now.
  // A failed ASSERT leaves only this function, not the test.
  void gen() {
    const updater::GenResult r = updater::GenUpdateTxt(release.string(), platform::sys::systemClock());
    ASSERT_EQ(r.error, "");
  }
  // The same bytes in the release and already staged, so the run goes straight to the install.
  void serve(const std::string& path, const std::string& bytes, bool prestage = true) {
    put(release / path, bytes);
    if (prestage) put(prog / "update" / path, bytes);
  }

  // Blocks until the updater itself exits. Processes it leaves running keep the redirected files
  // open, so out.txt may still grow after this returns.
  Outcome run(const std::vector<std::string>& args = {}) {
    std::string command = "env QELVAR_UNATTENDED=1 QT_QPA_PLATFORM=offscreen QELVAR_SETTINGS_FILE=" +
                          quoted(settingsFile.string()) + " " + quoted((prog / "updater").string());
    for (const auto& a : args.empty() ? std::vector<std::string>{"server", base()} : args) command += " " + quoted(a);
    command += " >" + quoted((t.path() / "out.txt").string()) + " 2>" + quoted((t.path() / "err.txt").string());
    const int status = std::system(command.c_str());
    Outcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = slurp(t.path() / "out.txt");
    o.err = slurp(t.path() / "err.txt");
    return o;
  }

  // Starts a stand-in and waits until it watches the channel.
  pid_t standIn(const fs::path& program, bool ignore) {
    std::vector<std::string> args = {program.string(), markers.string()};
    if (ignore) args.push_back("--ignore");
    // These pointers lead into the strings of `args`, which must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string settingsEnv = "QELVAR_SETTINGS_FILE=" + settingsFile.string();
    // The child gets this one variable and nothing of the test's own environment.
    std::vector<char*> env = {settingsEnv.data(), nullptr};
    pid_t id = 0;
    EXPECT_EQ(::posix_spawn(&id, argv[0], nullptr, nullptr, argv.data(), env.data()), 0);
    children.push_back(id);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Without this wait the updater could send its command before the program is watching. After
    // 20 s the id is returned all the same, and the test's expectations have to show the failure.
    while (!fs::exists(markers / ("ready-" + std::to_string(id))) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return id;
  }
  // How a child ended: its exit code, 128 + the signal that killed it, or -1 while it runs.
  int ended(pid_t id) {
    // A child killed by SIGKILL gives 128 + 9 = 137, which cannot be mistaken for the 0 of an
    // orderly exit.
    int status = 0;
    if (::waitpid(id, &status, WNOHANG) != id) return -1;
    // Once collected, the id may be given to another process, so the destructor must no longer
    // signal it.
    std::erase(children, id);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string versionOf(const fs::path& program) {
    const std::string out = (t.path() / "version.txt").string();
    std::system((quoted(program.string()) + " --version >" + quoted(out)).c_str());
    return slurp(out);
  }
};

// Picks out the lines that begin with the waiting caption, in the order they were printed.
std::vector<std::string> waitingCaptions(const std::string& out) {
  std::vector<std::string> found;
  for (const std::string& line : lines(out))
    if (line.rfind("Ожидайте", 0) == 0) found.push_back(line);
  return found;
}

void expectHandShakeCaptions(const std::string& out) {
  const std::vector<std::string> captions = waitingCaptions(out);
  // An ASSERT, so that a run with the wrong number of captions stops here with the whole output
  // shown.
  ASSERT_EQ(captions.size(), 24u) << out;
  // The dots go round in threes: caption 0 has one, 1 has two, 2 has three, and 3 starts again
  // with one.
  for (std::size_t i = 0; i < captions.size(); ++i)
    EXPECT_EQ(captions[i], "Ожидайте" + std::string(1 + i % 3, '.')) << i;
}

TEST(InstallRun, HandShakeEndsThisFolderProgramOnlyAndInstalls) {
  Release r;
  const std::string standIn = slurp(STANDIN_PROGRAM);
  // Bytes after the end of an executable do not keep it from running, but they change its hash, so
  // it counts as a new version.
  r.serve("qelvarru", standIn + std::string(16, 'N'));
  r.serve("carts/CA0001.z", "new cards");
  r.serve("html/new.html", "new page");
  r.gen();
  put(r.prog / "carts" / "CA0001.z", "old cards");
  // Neither of the modes NewFileMode gives, so finding 0640 afterwards proves that it came from
  // the replaced file.
  fs::permissions(r.prog / "carts" / "CA0001.z", fs::perms(0640));
  // This archive is not in the release, and the run is expected to delete it.
  put(r.prog / "carts" / "CA0399.z", "ghost archive");
  const fs::path other = r.t.path() / "other";
  fs::create_directories(other);
  fs::copy_file(STANDIN_PROGRAM, other / "qelvarru");

  const pid_t obeying = r.standIn(r.prog / "qelvarru", false);
  const pid_t ignoring = r.standIn(r.prog / "qelvarru", true);
  // Has the same file name but runs from another folder, and it ignores the command, so only a
  // kill could end it. It must still be running afterwards.
  const pid_t elsewhere = r.standIn(other / "qelvarru", true);
  const Outcome o = r.run();

  EXPECT_EQ(o.code, 0) << o.out << o.err;
  expectHandShakeCaptions(o.out);
  EXPECT_NE(o.out.find("Применено обновлений 100%"), std::string::npos) << o.out;
  ASSERT_FALSE(lines(o.out).empty());
  EXPECT_EQ(lines(o.out).back(), "Обновление завершено успешно");
  // The marker and the exit code 0 together show that this one left on request, while the ignoring
  // one had to be killed.
  EXPECT_TRUE(fs::exists(r.markers / ("quit-" + std::to_string(obeying))));
  EXPECT_EQ(r.ended(obeying), 0);
  EXPECT_EQ(r.ended(ignoring), 128 + SIGKILL);
  EXPECT_EQ(r.ended(elsewhere), -1) << "another folder's program is left alone";
  // The default "missing" would come back if the setting did not exist; the empty string means it
  // was written and then cleared.
  EXPECT_EQ(r.store.getSetting("qelvarsite", "main", "command", "missing"), "");

  EXPECT_EQ(slurp(r.prog / "qelvarru"), standIn + std::string(16, 'N'));
  EXPECT_EQ(slurp(r.prog / "carts" / "CA0001.z"), "new cards");
  EXPECT_EQ(slurp(r.prog / "html" / "new.html"), "new page");
  // Three cases of the mode rule: the program and the archive keep what the replaced files had,
  // and the page, which replaced nothing, gets 0644.
  EXPECT_EQ(modeOf(r.prog / "qelvarru"), modeOf(STANDIN_PROGRAM));
  EXPECT_EQ(modeOf(r.prog / "carts" / "CA0001.z"), 0640u);
  EXPECT_EQ(modeOf(r.prog / "html" / "new.html"), 0644u);
  EXPECT_FALSE(fs::exists(r.prog / "carts" / "CA0399.z"));
  EXPECT_FALSE(fs::exists(r.prog / "update" / ".install"));
  EXPECT_TRUE(std::regex_match(r.store.getSetting("qelvarru", "torvel2009", "Updater.LastWeeklyUpdate"),
                               std::regex(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d)")));
}

TEST(InstallRun, WithoutTheMainProgramStillWaitsThenNothingToDoRecordsNothing) {
  Release r;
  r.serve("carts/CA0001.z", "new cards");
  // Only the exact name is the program's own: "Updater" is moved like any file (over the
  // installed program, found without regard to case), and no hand-over follows.
  const std::string moved = slurp(UPDATER_PROGRAM) + std::string(16, 'V');
  r.serve("Updater", moved);
  r.gen();
  const auto started = std::chrono::steady_clock::now();
  const Outcome o = r.run();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  expectHandShakeCaptions(o.out);
  // 24 captions at 250 ms each make at least 6 s, even though no program is running to wait for.
  EXPECT_GE(took, std::chrono::milliseconds(24 * 250));  // the waits are real, not skipped
  EXPECT_EQ(slurp(r.prog / "carts" / "CA0001.z"), "new cards");
  EXPECT_EQ(slurp(r.prog / "updater"), moved);
  // The file is new but takes the mode of the one it replaced, so the program can still be
  // started.
  EXPECT_EQ(::access((r.prog / "updater").c_str(), X_OK), 0);
  ASSERT_FALSE(lines(o.out).empty());
  EXPECT_EQ(lines(o.out).back(), "Обновление завершено успешно");
  // A hand-over would run from a copy whose name starts with "updater_"; none may be here.
  for (const auto& [path, bytes] : snapshot(r.prog)) EXPECT_EQ(path.rfind("updater_", 0), std::string::npos) << path;

  // An old time that the updater would not write itself: finding it unchanged shows that a run
  // with nothing to do leaves the record alone.
  r.store.saveSetting("qelvarru", "torvel2009", "Updater.LastWeeklyUpdate", "2001.01.01 01:01:01");
  const Outcome again = r.run();
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_NE(again.out.find("Приложение не требует обновления"), std::string::npos) << again.out;
  EXPECT_EQ(r.store.getSetting("qelvarru", "torvel2009", "Updater.LastWeeklyUpdate"), "2001.01.01 01:01:01");
}

TEST(InstallRun, AFileThatCannotBeReplacedStopsBeforeTheHandShake) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root; the seam's write test covers it";
  Release r;
  r.serve("carts/CA0001.z", "new cards");
  r.gen();
  put(r.prog / "carts" / "CA0001.z", "old cards");
  fs::permissions(r.prog / "carts" / "CA0001.z", fs::perms(0444));
  // Started so that a hand-shake, if one took place by mistake, would have a program to end.
  const pid_t running = r.standIn(r.prog / "qelvarru", false);
  // Taken before the run and compared at the end: a refused update must leave the program folder
  // as it was.
  const auto before = snapshot(r.prog);
  const Outcome o = r.run();
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("Невозможно применить обновление"), std::string::npos) << o.out;
  EXPECT_TRUE(waitingCaptions(o.out).empty()) << o.out;
  EXPECT_EQ(r.ended(running), -1);
  // The default comes back, so no command was ever written to the channel.
  EXPECT_EQ(r.store.getSetting("qelvarsite", "main", "command", "never"), "never");
  EXPECT_EQ(r.store.getSetting("qelvarru", "torvel2009", "Updater.LastWeeklyUpdate"), "");
  auto after = snapshot(r.prog);
  EXPECT_EQ(after, before);
}

// A kill between two renames leaves a journal; the next start of the updater, whatever it goes on
// to do, puts the previous version back first.
TEST(InstallRun, NextStartRestoresThePreviousVersionAfterAKill) {
  Release r;
  // Asked of the program before it is replaced, to compare with what the restored one answers.
  const std::string oldVersion = r.versionOf(r.prog / "qelvarru");
  const std::string newProgram = slurp(STANDIN_PROGRAM) + std::string(16, 'N');
  put(r.prog / "update" / "qelvarru", newProgram);
  put(r.prog / "update" / "carts" / "CA0001.z", "new cards");
  put(r.prog / "carts" / "CA0001.z", "old cards");
  fs::permissions(r.prog / "update" / "qelvarru", fs::perms(0755));

  // The first file renamed, then the process "dies": a throwing seam skips every clean-up.
  struct Killed {};
  struct KillAfterFirstRename : updater::InstallFs {
    int renames = 0;
    int rename(const std::string& f, const std::string& t) override {
      // The journal's own rename starts from "update/.install.new" and is not counted. The first
      // counted rename puts the program in place, and the second, for the archive, throws instead.
      if (f.find("/update/.") == std::string::npos && ++renames == 2) throw Killed{};
      return InstallFs::rename(f, t);
    }
  } seam;
  // The order decides which file is replaced before the stop: the program must come first for the
  // checks below.
  std::vector<updater::InstallItem> items = {
      {"qelvarru", "update/qelvarru", updater::GetUpdateHashForByteArray(newProgram), false},
      {"carts/CA0001.z", "update/carts/CA0001.z", updater::GetUpdateHashForByteArray(std::string("new cards")), false}};
  EXPECT_THROW(updater::Installation(r.prog.string(), seam).Install(items), Killed);
  // The mix a kill can leave: the new program beside the old archive. Without it the recovery
  // below would have nothing to prove.
  ASSERT_EQ(slurp(r.prog / "qelvarru"), newProgram);
  ASSERT_EQ(slurp(r.prog / "carts" / "CA0001.z"), "old cards");

  const Outcome o = r.run();  // the site serves no list: the run itself fails, after the recovery
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_EQ(r.versionOf(r.prog / "qelvarru"), oldVersion);
  EXPECT_EQ(slurp(r.prog / "carts" / "CA0001.z"), "old cards");
  // Rolling back also returns the new file to its staged place, so it is not lost.
  EXPECT_EQ(slurp(r.prog / "update" / "qelvarru"), newProgram);
  EXPECT_FALSE(fs::exists(r.prog / "update" / ".install"));
  EXPECT_FALSE(fs::exists(r.prog / "update" / ".previous"));
}

// The served updater is the built one plus 16 bytes: the running program hands over to a copy,
// which puts the new file in place and starts it; the new program clears up.
TEST(InstallRun, SelfReplacementHandsOverThroughACopy) {
  Release r;
  // A different hash from the running updater, yet still a program that can be started.
  const std::string served = slurp(UPDATER_PROGRAM) + std::string(16, 'U');
  r.serve("updater", served);
  r.serve("carts/CA0001.z", "new cards");
  r.gen();
  const Outcome first = r.run();
  EXPECT_EQ(first.code, 0) << first.out << first.err;
  // The first process exits before the work is over, so its own exit code says only that the
  // hand-over went well.
  EXPECT_EQ(first.out.find("Обновление завершено успешно"), std::string::npos) << "the last process says it";

  // The copy and the new program run detached and write to the same output.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string out;
  while (std::chrono::steady_clock::now() < until) {
    // Read again on each round, because the later processes add to the file. Either closing
    // message ends the wait, so a failed update does not take the full 60 s.
    out = slurp(r.t.path() / "out.txt");
    if (out.find("Обновление завершено успешно") != std::string::npos ||
        out.find("Невозможно применить обновление") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(lines(out).empty());
  EXPECT_EQ(lines(out).back(), "Обновление завершено успешно") << out << slurp(r.t.path() / "err.txt");
  // Shows that the served bytes, and not the running copy's, ended up under the installed name.
  EXPECT_EQ(updater::GetUpdateHashForFile((r.prog / "updater").string()), updater::GetUpdateHashForByteArray(served));
  EXPECT_EQ(::access((r.prog / "updater").c_str(), X_OK), 0);
  EXPECT_EQ(slurp(r.prog / "carts" / "CA0001.z"), "new cards");
  for (const auto& [path, bytes] : snapshot(r.prog)) {
    EXPECT_EQ(path.rfind("updater_", 0), std::string::npos) << path;
    // Under update/ only folders, whose paths end in "/", and the lock file may remain; a staged
    // file left there would mean the clean-up did not finish.
    EXPECT_TRUE(path.rfind("update/", 0) != 0 || path.back() == '/' || path.find(".updater.lock") != std::string::npos) << path;
  }
}

// The real main program, started offscreen from the program folder, sees "please quit" at its
// next check tick and closes; the update is then installed.
TEST(InstallRun, TheRealProgramIsEndedThroughTheCommandChannel) {
  Release r;
  fs::remove(r.prog / "qelvarru");
  fs::copy_file(QELVARRU_PROGRAM, r.prog / "qelvarru");
  fs::copy_file(QELVARRU_COMPONENT_LIBRARY, r.prog / fs::path(QELVARRU_COMPONENT_LIBRARY).filename());
  r.serve("carts/CA0001.z", "new cards");
  r.gen();
  put(r.prog / "carts" / "CA0001.z", "old cards");
  r.store.saveSetting("qelvarru", "torvel2009", "HelpMouseScroll_v1", "Yes");  // no one-time hint
  ASSERT_TRUE(qelvar_testing::registerMapControl(r.settingsFile));

  std::string settingsEnv = "QELVAR_SETTINGS_FILE=" + r.settingsFile.string();
  std::string platformEnv = "QT_QPA_PLATFORM=offscreen";
  std::vector<char*> env = {settingsEnv.data(), platformEnv.data(), nullptr};
  // Adds the inherited variables in front of the closing null, leaving out the two set above so
  // that neither appears twice with different values.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("QELVAR_SETTINGS_FILE=", 0) != 0 && std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
      env.insert(env.end() - 1, *e);
  std::string program = (r.prog / "qelvarru").string();
  char log[] = "-log";
  char* argv[] = {program.data(), log, nullptr};
  pid_t id = 0;
  ASSERT_EQ(::posix_spawn(&id, program.c_str(), nullptr, nullptr, argv, env.data()), 0);
  // Noted before the next ASSERT, so that the program is ended even when the test stops early.
  r.children.push_back(id);
  // Started once its settings say it runs.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (r.store.getSetting("qelvarru", "torvel2009", "Running") != "True" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(r.store.getSetting("qelvarru", "torvel2009", "Running"), "True");
  // Its check timers run once the load, map included, is done; a sanitizer build loads slowly.
  const auto loaded = [&] {
    // The program may not have made its log folder yet, and listing a missing folder would throw.
    if (fs::is_directory(r.prog / "log"))
      for (const auto& e : fs::directory_iterator(r.prog / "log"))
        if (slurp(e.path()).find("Main    Read    >\r\n") != std::string::npos) return true;
    return false;
  };
  while (!loaded() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Asked once more because the wait may have ended by running out of time; both waits share the
  // same 60 s.
  ASSERT_TRUE(loaded()) << "the program's load did not finish";

  const Outcome o = r.run();
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  ASSERT_FALSE(lines(o.out).empty());
  EXPECT_EQ(lines(o.out).back(), "Обновление завершено успешно");
  EXPECT_EQ(r.ended(id), 0) << "closed by its own hand, not killed";
  EXPECT_EQ(r.store.getSetting("qelvarru", "torvel2009", "Running"), "False");
  EXPECT_EQ(slurp(r.prog / "carts" / "CA0001.z"), "new cards");
}

}  // namespace
