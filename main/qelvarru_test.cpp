// The program itself: started as a process from a program folder of its own.

#include "platform/settings/store.h"
#include "control/testing/register_map_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// Handed to posix_spawn, so the variables set with setenv below reach the started program.
extern char** environ;

namespace {

// Keeps the bytes as they are, CR LF included, because the log marks searched for end in that
// pair. A file that cannot be opened reads as empty.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The text of the first log file of the folder once it holds `last`; empty after the time-out.
std::string waitForLog(const fs::path& logFolder, const std::string& last) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(60);  // a sanitizer build starts slowly
  // Another process writes the log, so the folder may not exist yet and a file may be half
  // written; each pass therefore lists and reads everything again.
  while (steady_clock::now() < deadline) {
    if (fs::is_directory(logFolder))
      for (const auto& e : fs::directory_iterator(logFolder)) {
        // Searching backwards from position 0 matches only names that begin with the prefix.
        if (e.path().filename().string().rfind("log ", 0) != 0) continue;
        const std::string text = readFile(e.path());
        if (text.find(last) != std::string::npos) return text;
      }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return {};
}

}  // namespace

TEST(Program, StartsInLogModeAndRunsUntilEnded) {
  // mkdtemp writes the folder's name over the X characters, so this has to be a writable array.
  char tmpl[] = "/tmp/qelvarru_test_XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  fs::create_directories(root / "prog");
  const fs::path program = root / "prog" / "qelvarru";
  // The program takes its path from its running file, so a copy gives it a folder, and a log, of
  // its own.
  fs::copy_file(QELVARRU_PROGRAM, program);
  // The component library the program links lies beside it, as in a program folder.
  fs::copy_file(QELVARRU_COMPONENT_LIBRARY, root / "prog" / fs::path(QELVARRU_COMPONENT_LIBRARY).filename());
  const fs::path settings = root / "settings.ini";
  ::setenv("QELVAR_SETTINGS_FILE", settings.c_str(), 1);
  // Must come before the start: without a registered map control the main window's load fails.
  ASSERT_TRUE(qelvar_testing::registerMapControl(settings));
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("qelvarru"), const_cast<char*>("-log"), const_cast<char*>("-w=1024"), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

  const std::string log = waitForLog(root / "prog" / "log", "Main    Read    >\r\n");
  int status = 0;
  // With WNOHANG a result of 0 means the child is still running.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended on its own";
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);

  // Checked only after the program was killed and reaped, so a time-out here leaves no process
  // behind.
  ASSERT_FALSE(log.empty()) << "no complete start-up log";
  EXPECT_NE(log.find("    Main    Start    Version    "), std::string::npos);
  EXPECT_LT(log.find("Main    Load    Form1    >"), log.find("Main    Read    <"));
  const platform::settings::Store store(settings);
  EXPECT_EQ(store.getSetting("qelvarru", "torvel2009", "Running"), "True");  // it was ended, not closed
  EXPECT_EQ(store.getSetting("qelvarru", "torvel2009", "LastOpenCartID").size(), 16u);
  fs::remove_all(root);
}

// The updater's quit command, written by another process, closes a running program at its next
// check tick; the run ends cleanly.
TEST(Program, QuitCommandClosesTheRunningProgram) {
  char tmpl[] = "/tmp/qelvarru_test_XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  fs::create_directories(root / "prog");
  const fs::path program = root / "prog" / "qelvarru";
  fs::copy_file(QELVARRU_PROGRAM, program);
  fs::copy_file(QELVARRU_COMPONENT_LIBRARY, root / "prog" / fs::path(QELVARRU_COMPONENT_LIBRARY).filename());
  const fs::path settings = root / "settings.ini";
  ::setenv("QELVAR_SETTINGS_FILE", settings.c_str(), 1);
  ASSERT_TRUE(qelvar_testing::registerMapControl(settings));
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const platform::settings::Store store(settings);
  store.saveSetting("qelvarru", "torvel2009", "HelpMouseScroll_v1", "Yes");

  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("qelvarru"), const_cast<char*>("-log"), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Start-up has to be complete before the quit command is sent, and Running is read only after
  // that.
  ASSERT_FALSE(waitForLog(root / "prog" / "log", "Main    Read    >\r\n").empty()) << "no complete start-up";
  EXPECT_EQ(store.getSetting("qelvarru", "torvel2009", "Running"), "True");

  // The test's environment must name the source folder, since the command script is run from
  // there.
  const char* source = std::getenv("QELVAR_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  // Single quotes keep a path with spaces in one piece for the shell. The script inherits
  // QELVAR_SETTINGS_FILE from this process.
  const std::string quit = "python3 '" + std::string(source) +
                           "/docs/kiosk_watchdog_example.py' set qelvarsite main command 'please quit'";
  ASSERT_EQ(std::system(quit.c_str()), 0);

  // The check timer ticks every 2 s; a sanitizer build is slow.
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // waitpid gives 0 while the program runs and its pid once it has ended, which also reaps it;
  // ended is still 0 afterwards only if the deadline passed.
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Kills and reaps the program first, because FAIL returns from the test at once.
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the program did not end";
  }
  // Death by a signal fails WIFEXITED, so this accepts only a normal exit with code 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(store.getSetting("qelvarru", "torvel2009", "Running"), "False");
  // The program has ended, so its log no longer grows: the mark is found on the first pass, or the
  // wait runs out and the empty text fails the next check.
  const std::string log = waitForLog(root / "prog" / "log", "FormUnload    Aus    >");
  EXPECT_NE(log.find("FormUnload    <"), std::string::npos);
  fs::remove_all(root);
}
