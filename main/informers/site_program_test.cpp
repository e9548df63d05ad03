// The program itself talking to our test site: the two feeds at load, the usage upload when the
// updater's command channel asks it to quit; and with the site down, an exit that keeps the log.

#include "main/shell/web_services.h"
#include "platform/settings/store.h"
#include "control/testing/register_map_control.h"
#include "tools/testsite/testsite.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// setenv in SetUp changes this process's environment, and passing environ to posix_spawn is how
// the program receives the settings file and the platform name.
extern char** environ;

namespace {

// A missing folder gives an empty list, since the log is looked for before the program may have
// written one.
std::vector<fs::path> filesStarting(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  if (!fs::is_directory(folder)) return found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  return found;
}

// Files are joined in directory order, which is unspecified, so callers search for text and do not
// rely on the order between files.
std::string readLogs(const fs::path& folder) {
  std::string all;
  for (const fs::path& p : filesStarting(folder, "log ")) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  return all;
}

class SiteProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/site_program_test_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::copy(QELVAR_CITY_FOLDER, root_ / "prog", fs::copy_options::recursive);
    // Old logs in the copied folder could already hold the lines that runAndQuit waits for.
    fs::remove_all(root_ / "prog" / "log");
    settings_ = root_ / "settings.ini";
    ::setenv("QELVAR_SETTINGS_FILE", settings_.c_str(), 1);
    ASSERT_TRUE(qelvar_testing::registerMapControl(settings_));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  platform::settings::Store store() const { return platform::settings::Store(settings_); }

  void pointAt(std::uint16_t port) {
    web_services::WebServices services;
    services.siteHost = "127.0.0.1";
    services.sitePort = port;
    ASSERT_TRUE(web_services::saveWebServices(store(), services));
  }

  // Starts the program, waits until both feeds logged their outcome, asks it to quit through the
  // command channel and waits for its end; returns the log.
  std::string runAndQuit() {
    pid_t pid = 0;
    const std::string program = (root_ / "prog" / "qelvarru").string();
    char* argv[] = {const_cast<char*>("qelvarru"), const_cast<char*>("-log"), nullptr};
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string log;
    while (std::chrono::steady_clock::now() < deadline) {
      log = readLogs(root_ / "prog" / "log");
      // Any outcome counts, so the same wait serves a working site and a closed port. If the
      // minute passes, the program is still asked to quit and the caller's checks judge the log.
      if (log.find("    Site    otu    ") != std::string::npos && log.find("    Site    pit    ") != std::string::npos)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(store().saveSetting("qelvarsite", "main", "command", "please quit"));
    int status = 0;
    bool ended = false;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      // With WNOHANG the call returns 0 while the program runs and its pid once it has ended,
      // which also reaps it.
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended) << "the program did not end";
    // Without this the program would outlive the test, and TearDown would remove its folder while
    // it runs.
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    // Read again, because the program can log more between the wait and its end.
    return readLogs(root_ / "prog" / "log");
  }

  fs::path root_;
  fs::path settings_;
};

TEST_F(SiteProgram, FetchesBothFeedsAndUploadsItsUsageLogAtExit) {
  testsite::Site site;
  pointAt(site.port());
  const std::string log = runAndQuit();
  // No number is given for otu: its count depends on which ids the copied program's cards hold,
  // while pit applies each well-formed item.
  EXPECT_NE(log.find("    Site    otu    Applied    "), std::string::npos) << log;
  EXPECT_NE(log.find("    Site    pit    Applied    2"), std::string::npos);
  EXPECT_EQ(site.requests("/map/otuget-1.php").size(), 1u);
  EXPECT_EQ(site.requests("/map/pitget-1.php").size(), 1u);
  EXPECT_EQ(site.usageTexts().size(), 1u);
  // After the upload no "aus " file is left; the next test finds it kept.
  EXPECT_TRUE(filesStarting(root_ / "prog" / "log", "aus ").empty());
  EXPECT_EQ(store().getSetting("qelvarru", "torvel2009", "Running", ""), "False");
}

TEST_F(SiteProgram, ExitsWithTheSiteDownAndKeepsTheLog) {
  pointAt(testsite::Site::closedPort());
  const std::string log = runAndQuit();
  EXPECT_NE(log.find("    Site    otu    Error    "), std::string::npos) << log;
  // With no site to take the upload, the one "aus " file stays in the folder.
  EXPECT_EQ(filesStarting(root_ / "prog" / "log", "aus ").size(), 1u);
  EXPECT_EQ(store().getSetting("qelvarru", "torvel2009", "Running", ""), "False");
}

}  // namespace
