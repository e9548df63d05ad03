// The program itself in kiosk mode: its info pane reads the nine weather reports and the rates of
// our test site, and with the hosts on a closed port it runs on and logs one error per read.

#include "main/shell/web_services.h"
#include "main/testing/program_logs.h"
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

extern char** environ;

namespace {

std::string readLogs(const fs::path& folder) { return qelvar_testing::readProgramLogs(folder); }

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class KioskProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pane_program_test_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::copy(QELVAR_CITY_FOLDER, root_ / "prog", fs::copy_options::recursive);
    fs::remove_all(root_ / "prog" / "log");
    settings_ = root_ / "settings.ini";
    ::setenv("QELVAR_SETTINGS_FILE", settings_.c_str(), 1);
    ASSERT_TRUE(qelvar_testing::registerMapControl(settings_));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  void pointAt(const std::string& base) {
    web_services::WebServices services;
    services.weatherUrl = services.ratesUrl = base;
    ASSERT_TRUE(web_services::saveWebServices(platform::settings::Store(settings_), services));
  }

  // Runs the program until its log holds `lines` lines containing `marker` (or a minute passed);
  // returns the log.
  std::string runUntil(const std::string& marker, std::size_t lines) {
    pid_t pid = 0;
    const std::string program = (root_ / "prog" / "qelvarru").string();
    char* argv[] = {const_cast<char*>("qelvarru"), const_cast<char*>("-kiosk"), const_cast<char*>("-log"), nullptr};
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string log;
    while (std::chrono::steady_clock::now() < deadline) {
      log = readLogs(root_ / "prog" / "log");
      if (count(log, marker) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended on its own";
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    return readLogs(root_ / "prog" / "log");
  }

  fs::path root_;
  fs::path settings_;
};

TEST_F(KioskProgram, ReadsTheNineReportsAndTheRates) {
  testsite::Site site;
  pointAt(site.url(""));
  const std::string log = runUntil("    Weather    ", 9);
  for (const char* code : {"XTAL", "USDD", "USTR", "UUWW", "UUDD", "UUEE", "ULLI", "UWWW", "UWUU"})
    EXPECT_EQ(count(log, std::string("    Weather    ") + code + "    "), 1u) << code;
  EXPECT_NE(log.find("    Weather    XTAL    " + (root_ / "prog").string() + "/html/weather/snow1_d.png"),
            std::string::npos);
  EXPECT_EQ(site.requests("/dataserver_current/httpparam").size(), 9u);
  EXPECT_EQ(site.requests("/scripts/XML_daily.asp").size(), 1u);
}

TEST_F(KioskProgram, ClosedHostsLogOneErrorPerRead) {
  pointAt("http://127.0.0.1:" + std::to_string(testsite::Site::closedPort()));
  const std::string log = runUntil("Error    ", 12);
  EXPECT_EQ(count(log, "    Rates    Error    "), 1u);
  EXPECT_EQ(count(log, "    News    RegNum    Error    "), 1u);
  EXPECT_EQ(count(log, "    News    NewsProm    Error    "), 1u);
  // The site's feeds ask a second after the load and may join before the program is stopped.
  EXPECT_GE(count(log, "    Error    "), 12u);
  EXPECT_EQ(count(log, "    Weather    XTAL    Error    "), 1u);
}

}  // namespace
