/*
 * Checks the system layer against the real machine: temporary folders, forked children, /proc,
 * environment variables and a pipe. Results that come from another process are polled every 10 ms
 * for up to 3000 rounds, about 30 seconds, so a slow machine delays a test rather than failing it.
 * The launcher and the environment belong to the whole process, so what one test leaves set is
 * seen by the tests after it. Literals here are UTF-8; fromUtf8 turns them into the code page text
 * that the calls take.
 */
#include "platform/sys/clock.h"
#include "platform/sys/display.h"
#include "platform/sys/exit.h"
#include "platform/sys/folder.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "platform/sys/shell.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace sys = platform::sys;
namespace fs = std::filesystem;
using platform::text::fromUtf8;

namespace {

// A fresh folder per test, deleted with its content at the end of the scope, also when an ASSERT
// returns early. A copy of the object would delete the same folder.
class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/sys_test_XXXXXX";
    // mkdtemp writes the unique name over the X's, so the template has to be a writable array and
    // not a string literal.
    path_ = ::mkdtemp(tmpl);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path touch(const fs::path& relative, const std::string& content = "") const {
    const fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    // The stream is a temporary: the file is flushed and closed by the end of this statement, so a
    // script can be executed straight afterwards.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  fs::path path_;
};

// A file that does not exist yet reads as empty text, which the polling loops rely on.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(SysPath, BackslashesBecomeSlashesAndTextBecomesUtf8) {
  EXPECT_EQ(sys::nativePath("log\\log 2024.txt"), "log/log 2024.txt");
  EXPECT_EQ(sys::nativePath("/opt/q\\photo\\96x60\\"), "/opt/q/photo/96x60/");
  EXPECT_EQ(sys::nativePath(fromUtf8("данные\\Город.txt")), "данные/Город.txt");
  bool lossless = true;
  // 中 takes three UTF-8 bytes but is one character, so a single '?' replaces it and the flag
  // reports the loss.
  EXPECT_EQ(sys::systemPath("a/中.txt", &lossless), "a/?.txt");
  EXPECT_FALSE(lossless);
}

TEST(SysFolder, ListingIsSortedWithoutRegardToCaseAndSkipsNamesTheCodePageCannotHold) {
  TempFolder t;
  // Ten entries are made with the folder and the link below, and eight are listed: 中.txt has no
  // code page form, and the name with a backslash is left out as well.
  for (const char* name : {"b.txt", "A.txt", "ё.txt", "е.txt", "Ж", ".hidden", "中.txt", "back\\slash"}) t.touch(name);
  fs::create_directory(t.path() / "Sub");
  fs::create_directory_symlink(t.path() / "Sub", t.path() / "link");

  std::vector<sys::FolderEntry> entries;
  ASSERT_TRUE(sys::listFolder(t.path().string(), entries));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(platform::text::toUtf8(e.name));
  // ё sorts between е and Ж, as in compareNoCase, where their weights are 458, 459 and 460. Plain
  // byte order would also put "Sub" before "link".
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A.txt", "b.txt", "link", "Sub", "е.txt", "ё.txt", "Ж"}));
  EXPECT_TRUE(entries[0].hidden);
  EXPECT_FALSE(entries[1].hidden);
  // A link to a folder counts as both a folder and a link.
  EXPECT_TRUE(entries[3].isFolder && entries[3].isLink);
  EXPECT_TRUE(entries[4].isFolder && !entries[4].isLink);
  EXPECT_FALSE(entries[1].isFolder);
  EXPECT_EQ(entries[5].nativeName, "е.txt");

  // The vector still holds the eight entries from before: a failed listing must clear it.
  EXPECT_FALSE(sys::listFolder((t.path() / "missing").string(), entries));
  EXPECT_TRUE(entries.empty());
}

TEST(SysFolder, Wildcards) {
  struct Case { const char* name; const char* pattern; bool match; };
  const Case cases[] = {
      {"ca0001.txt", "*.txt", true},     {"CA0001.TXT", "*.txt", true},   {"ca0001.txt", "ca????.txt", true},
      {"ca001.txt", "ca????.txt", false}, {"readme", "*.*", true},         {"a.txt.bak", "*.txt", false},
      {"abcabc", "*abc", true},           {"", "*", true},                 {"x", "", false},
      {"rub1.z", "rub*.z", true},         {"rub1.zz", "rub*.z", false},    {"a*b", "a*b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::matchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
  // Case is ignored for Cyrillic letters too, not just ASCII.
  EXPECT_TRUE(sys::matchesWildcard(fromUtf8("ГОРОД.TXT"), fromUtf8("город.*")));
}

TEST(SysPath, CaseInsensitiveLookup) {
  TempFolder t;
  t.touch("Data/Carts/CA0001.TXT", "x");
  const std::string root = t.path().string() + "/";
  EXPECT_EQ(sys::resolveNoCase(root + "data/carts/ca0001.txt"), root + "Data/Carts/CA0001.TXT");
  // The last part does not exist, so it stays as written while the folders before it get their
  // real case.
  EXPECT_EQ(sys::resolveNoCase(root + "DATA/carts/new.txt"), root + "Data/Carts/new.txt");
  // After the first missing folder there is nothing to compare with, and the rest is kept
  // unchanged.
  EXPECT_EQ(sys::resolveNoCase(root + "data/nope/x.txt"), root + "Data/nope/x.txt");
  EXPECT_EQ(sys::resolveNoCase(root + "data/carts/"), root + "Data/Carts/");
  t.touch("Data/Carts/ca0001.txt", "y");  // the exact name wins over another case
  EXPECT_EQ(sys::resolveNoCase(root + "Data/Carts/ca0001.txt"), root + "Data/Carts/ca0001.txt");
}

TEST(SysProcess, CountsByProgramFileNameEvenAfterTheFileIsReplaced) {
  TempFolder t;
  const fs::path probe = t.path() / "qelvar-probe";
  // A private copy of sleep gives the children a program name that other processes are unlikely to
  // have. Their 30 second run also limits how long they linger if the test stops early.
  fs::copy_file("/bin/sleep", probe);
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = ::fork();
    // The child must never return from this block: if exec fails, _exit ends it without running
    // the rest of the test or deleting the parent's folder.
    if (pid == 0) {
      ::execl(probe.c_str(), "qelvar-probe", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(pid);
  }
  // Wait until both have exec'd.
  for (int i = 0; i < 3000 && sys::countProcesses("qelvar-probe") < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sys::countProcesses("qelvar-probe"), 2);
  // Case and any folder part, with either kind of slash, are ignored; only the file name counts.
  EXPECT_EQ(sys::countProcesses("QELVAR-PROBE"), 2);
  EXPECT_EQ(sys::countProcesses("/elsewhere/qelvar-probe"), 2);
  EXPECT_EQ(sys::countProcesses("C:\\bin\\qelvar-probe"), 2);
  // Linux then adds " (deleted)" to the target of /proc/<pid>/exe, and the count has to see past
  // that.
  fs::remove(probe);  // as when the updater replaces a running program
  EXPECT_EQ(sys::countProcesses("qelvar-probe"), 2);
  EXPECT_EQ(sys::countProcesses("qelvar-prob"), 0);
  EXPECT_EQ(sys::countProcesses(""), 0);
  for (pid_t c : children) {
    ::kill(c, SIGKILL);
    ::waitpid(c, nullptr, 0);
  }
  // Killed children stay in /proc as zombies until waited for, hence the waitpid before this
  // count.
  EXPECT_EQ(sys::countProcesses("qelvar-probe"), 0);
}

// Starts `file` with the given first argument, as `uid` when it is not ours (that needs root).
pid_t startAs(const fs::path& file, const std::string& argv0, const std::string& arg, uid_t uid) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group changes first: once the process has given up root it may no longer change it. Exit
    // code 126 tells this failure from a failed exec, 127.
    if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
    ::execl(file.c_str(), argv0.c_str(), arg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Whether the process runs the file `name` yet (as root, another user's link is readable too).
bool runs(pid_t pid, const std::string& name) {
  std::error_code ec;
  // Between fork and exec the link still names the test program, so the answer is false until exec
  // is done. The error code form keeps a vanished process from throwing.
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return !ec && exe.filename() == name;
}

TEST(SysProcess, CountsOnlyThisUsersRunsOfTheProgramFile) {
  TempFolder t;
  // mkdtemp makes the folder accessible to its owner alone; another user needs read and search
  // rights to run the copy inside.
  fs::permissions(t.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  // The process id keeps test runs going on at the same time from counting each other's children.
  const std::string name = "qpc-" + std::to_string(::getpid());
  std::vector<std::pair<pid_t, std::string>> started;  // (pid, the file it should run)
  for (const char* folder : {"one", "two"}) {
    const fs::path copy = t.path() / folder / name;
    fs::create_directories(copy.parent_path());
    fs::copy_file("/bin/sleep", copy);
    started.push_back({startAs(copy, name, "30", ::geteuid()), name});
  }
  // Only its command line names the program: the file it runs is sleep.
  started.push_back({startAs("/bin/sleep", (t.path() / "one" / name).string(), "30", ::geteuid()), "sleep"});
  const bool asRoot = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (asRoot) started.push_back({startAs(t.path() / "two" / name, name, "30", kNobody), name});

  for (const auto& [pid, file] : started)
    for (int i = 0; i < 3000 && !runs(pid, file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Counting makes sense only once every child runs its expected file; a failed exec would
  // otherwise look like a wrong count.
  for (const auto& [pid, file] : started) ASSERT_TRUE(runs(pid, file)) << pid;

  // The copies in "one" and "two" count. The sleep that merely carries the name in its command
  // line does not, nor does the other user's run.
  EXPECT_EQ(sys::countProcesses(name), 2);
  EXPECT_EQ(sys::countProcesses("/elsewhere/" + name), 2);
  for (const auto& [pid, file] : started) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(sys::countProcesses(name), 0);
  // Skips last, so the checks above have already run without root.
  if (!asRoot) GTEST_SKIP() << "another user's run needs root to start";
}

TEST(SysDisplay, ToolsFallBackToOffscreenUnlessAPlatformWasChosen) {
  struct Case {
    const char* platform;  // nullptr: unset
    const char* display;
    const char* wayland;
    const char* expected;
  };
  // Qt tries a list separated by semicolons from left to right: with DISPLAY at ":0" it takes xcb
  // and falls to offscreen if that fails. A platform already chosen leaves nothing to suggest.
  const Case cases[] = {{nullptr, nullptr, nullptr, "offscreen"},    {nullptr, "", "", "offscreen"},
                        {nullptr, ":0", nullptr, "xcb;offscreen"},   {nullptr, nullptr, "wayland-0", "wayland;offscreen"},
                        {"xcb", nullptr, nullptr, ""},               {"offscreen", ":0", nullptr, ""}};
  const auto set = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  };
  for (const Case& c : cases) {
    set("QT_QPA_PLATFORM", c.platform);
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(sys::headlessFallbackPlatform(), c.expected) << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
    sys::fallBackToOffscreenWithoutDisplay();
    const char* now = std::getenv("QT_QPA_PLATFORM");
    // With no suggestion the variable must keep the value it had before the call.
    EXPECT_STREQ(now, *c.expected ? c.expected : c.platform);
  }
  ::unsetenv("QT_QPA_PLATFORM");
  EXPECT_FALSE(sys::platformShowsWindows("offscreen"));
  EXPECT_FALSE(sys::platformShowsWindows("minimal"));
  EXPECT_TRUE(sys::platformShowsWindows("xcb"));
}

TEST(SysShell, OnlyAllowedSchemesAndExistingPathsAreOpenedWithoutAShell) {
  TempFolder t;
  const fs::path doc = t.touch("Docs/Card.TXT", "x");
  const fs::path prog = t.touch("run.sh", "#!/bin/sh\n");
  // The execute bit is set on purpose: shellOpen must still hand the script to the opener.
  fs::permissions(prog, fs::perms::owner_all);
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> folders;
  // Records each launch instead of starting anything, and reports success.
  sys::setLauncher([&](const std::vector<std::string>& argv, const std::string& folder) {
    started.push_back(argv);
    folders.push_back(folder);
    return true;
  });

  struct Case { std::string target; sys::ShellResult result; std::vector<std::string> argv; };
  const std::string root = t.path().string();
  // Schemes match in any case, and the space in the first address does not split it. The card path
  // has wrong slashes and wrong case, yet resolves to the real file. "c:" is taken as part of a
  // path and not as a scheme, so that case is Failed and not Refused.
  const Case cases[] = {
      {"http://example.org/a b", sys::ShellResult::Started, {"xdg-open", "http://example.org/a b"}},
      {"HTTPS://example.org", sys::ShellResult::Started, {"xdg-open", "HTTPS://example.org"}},
      {"mailto:info@example.org", sys::ShellResult::Started, {"xdg-open", "mailto:info@example.org"}},
      {"javascript:alert(1)", sys::ShellResult::Refused, {}},
      {"file:///etc/passwd", sys::ShellResult::Refused, {}},
      {"ftp://example.org", sys::ShellResult::Refused, {}},
      {root + "\\docs\\card.txt", sys::ShellResult::Started, {"xdg-open", doc.string()}},
      {root + "/Docs", sys::ShellResult::Started, {"xdg-open", root + "/Docs"}},
      {root + "/run.sh", sys::ShellResult::Started, {"xdg-open", prog.string()}},  // shown, never run
      {root + "/missing.txt", sys::ShellResult::Failed, {}},
      {"c:\\missing.txt", sys::ShellResult::Failed, {}},
      {"", sys::ShellResult::Failed, {}},
  };
  for (const auto& c : cases) {
    started.clear();
    // The extra argument must not show up in argv, as shellOpen takes the target alone.
    EXPECT_EQ(sys::shellOpen({c.target, {"ignored"}, ""}), c.result) << c.target;
    if (c.argv.empty()) {
      EXPECT_TRUE(started.empty()) << c.target;
    } else {
      ASSERT_EQ(started.size(), 1u) << c.target;
      EXPECT_EQ(started[0], c.argv);
    }
  }

  // Only startProgram starts a program: it gets its arguments as they are; a relative path counts
  // from the folder given. Documents, folders and addresses are no programs.
  started.clear();
  folders.clear();
  // Characters a shell would act on; they arrive unchanged only if no shell reads them.
  const std::string odd = "; rm -rf / $(x) \"'";
  EXPECT_EQ(sys::startProgram({"run.sh", {"-x", odd, fromUtf8("Город")}, root}), sys::ShellResult::Started);
  ASSERT_EQ(started.size(), 1u);
  // The relative name has become a full path under root, and the code page argument arrives as
  // UTF-8.
  EXPECT_EQ(started[0], (std::vector<std::string>{prog.string(), "-x", odd, "Город"}));
  EXPECT_EQ(folders[0], root);
  started.clear();
  // The card lacks the execute bit. The folder has it, but is no regular file.
  EXPECT_EQ(sys::startProgram({doc.string(), {}, ""}), sys::ShellResult::Failed);
  EXPECT_EQ(sys::startProgram({root + "/Docs", {}, ""}), sys::ShellResult::Failed);
  EXPECT_EQ(sys::startProgram({"http://example.org/run.sh", {}, ""}), sys::ShellResult::Refused);
  EXPECT_TRUE(started.empty());
  // The launcher refers to this test's local vectors, so the real one must be back before they go.
  sys::setLauncher(nullptr);
}

// Really launched: an executable file and a script with the execute bit are handed to the desktop's
// opener (here a stand-in on PATH that notes what it got), and never run themselves.
TEST(SysShell, AnExecutableDocumentGoesToTheOpenerAndIsNotRun) {
  TempFolder t;
  const fs::path noted = t.path() / "opened.txt";
  const fs::path opener = t.touch("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + noted.string() + "\"\n");
  fs::permissions(opener, fs::perms::owner_all);
  // The trace of a wrong run: the script would create this file, and so would the copy of touch if
  // it were started with its argument.
  const fs::path ran = t.path() / "ran.txt";
  const fs::path script = t.touch("card.txt", "#!/bin/sh\ntouch \"" + ran.string() + "\"\n");
  const fs::path binary = t.path() / "tool";
  fs::copy_file("/bin/touch", binary);
  fs::permissions(script, fs::perms::owner_all);
  fs::permissions(binary, fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string savedPath = oldPath ? oldPath : "";
  ::setenv("PATH", ((t.path() / "bin").string() + ":" + savedPath).c_str(), 1);
  EXPECT_EQ(sys::shellOpen({script.string(), {}, ""}), sys::ShellResult::Started);
  EXPECT_EQ(sys::shellOpen({binary.string(), {ran.string()}, ""}), sys::ShellResult::Started);
  ::setenv("PATH", savedPath.c_str(), 1);
  // Waits for both paths plus their two line ends.
  for (int i = 0; i < 3000 && readFile(noted).size() < script.string().size() + binary.string().size() + 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Gives a wrongly started program time to leave its trace before the check that there is none.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(readFile(noted), script.string() + "\n" + binary.string() + "\n");
  EXPECT_FALSE(fs::exists(ran));
}

TEST(SysShell, RealLaunchRunsTheProgramDetachedWithItsArgumentsAndFolder) {
  TempFolder t;
  const fs::path out = t.path() / "out.txt";
  // Writes to a .tmp file and renames it at the end, so the wait below never sees half the output.
  const fs::path script = t.touch("write.sh", "#!/bin/sh\npwd > \"$1.tmp\"\nprintf '%s\\n' \"$2\" >> \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n");
  fs::permissions(script, fs::perms::owner_all);
  fs::create_directory(t.path() / "work");
  ASSERT_TRUE(sys::launchDetached({script.string(), out.string(), "a b;c"}, (t.path() / "work").string()));
  for (int i = 0; i < 3000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(readFile(out), (t.path() / "work").string() + "\na b;c\n");
  // A failed exec must come back as false, not just a failed fork.
  EXPECT_FALSE(sys::launchDetached({(t.path() / "no-such-program").string()}, ""));
}

TEST(SysClock, CalendarFields) {
  struct Case { std::int64_t ms; sys::DateTime t; };
  // Weekdays count from Sunday as 0, so 1 January 1970, a Thursday, is 4. One millisecond before
  // it must round down to the previous day, not toward zero. In the third case 1236434709 s is
  // 14310 days and 50709 s, which is 14:05:09. The year 2000 is a leap year because 400 divides
  // it.
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0, 4}},
      {-1, {1969, 12, 31, 23, 59, 59, 999, 3}},
      {1236434709300, {2009, 3, 7, 14, 5, 9, 300, 6}},
      {951782400000, {2000, 2, 29, 0, 0, 0, 0, 2}},
      {4102444799999, {2099, 12, 31, 23, 59, 59, 999, 4}},
  };
  for (const auto& c : cases) {
    const sys::DateTime t = sys::civilFromMs(c.ms);
    EXPECT_EQ(std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, t.dayOfWeek),
              std::tie(c.t.year, c.t.month, c.t.day, c.t.hour, c.t.minute, c.t.second, c.t.millisecond, c.t.dayOfWeek))
        << c.ms;
    EXPECT_EQ(sys::msFromCivil(t), c.ms);
  }
}

TEST(SysClock, ManualClockAndSystemClock) {
  sys::ManualClock clock;
  clock.setUtc({2023, 12, 31, 23, 59, 59, 999});
  // 180 minutes after 23:59:59.999 is 02:59:59.999 on 1 January.
  clock.setLocalOffsetMinutes(180);
  EXPECT_EQ(clock.localNow().hour, 2);
  EXPECT_EQ(clock.localNow().day, 1);
  clock.advance(1);
  EXPECT_EQ(clock.utcNow().year, 2024);
  EXPECT_EQ(clock.utcNow().millisecond, 0);
  // Only advance moves the monotonic time; setting the date left it at 0.
  EXPECT_EQ(clock.monotonicMs(), 1);

  const sys::Clock& real = sys::systemClock();
  const auto before = real.monotonicMs();
  EXPECT_GE(real.utcNow().year, 2024);
  // Both readings may fall in the same millisecond, so equal is allowed.
  EXPECT_GE(real.monotonicMs(), before);
  const auto u = real.utcMs();
  EXPECT_LE(std::abs(real.localOffsetMs(u)), 14 * 3600 * 1000);
}

TEST(SysExit, EndNowEndsAtOnceWithTheCodeAndFlushedOutput) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    // Output to a pipe is fully buffered, so the text is still in memory here and reaches the
    // parent only if endNow flushes it.
    std::printf("unflushed");
    sys::SystemExit().endNow(7);
  }
  ::close(out[1]);
  char buf[64] = {};
  // The parent has closed its own write end, so a child that wrote nothing gives end of file here
  // instead of a read that blocks forever.
  const auto n = ::read(out[0], buf, sizeof buf - 1);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "unflushed");
  // The exit code has meaning only after a normal exit, not after death by a signal.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}
