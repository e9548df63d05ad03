// The README's command, end to end: qelvarru started in the archive folder the build leaves reads
// its rubricator and cards from the archives and keeps running. It runs alone (a second qelvarru
// would put other tests' start-ups into log mode).

#include "control/testing/register_map_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgramFolders, TheArchiveFolderStartsTheProgram) {
  const fs::path folder = fs::path(CITY_ROOT) / "city/qelvarru";
  const fs::path logs = folder / "log";
  const bool hadLogs = fs::exists(logs);
  const fs::path settings = fs::temp_directory_path() / ("citydata_start_" + std::to_string(::getpid()) + ".ini");
  ASSERT_TRUE(qelvar_testing::registerMapControl(settings));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QELVAR_SETTINGS_FILE", settings.c_str(), 1);
    const std::string program = (folder / "qelvarru").string();
    ::execl(program.c_str(), program.c_str(), "-log", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The run's log shows the archives read; the program keeps running until it is closed.
  std::string log;
  for (int waited = 0; waited < 300 && log.find("Carts    Z") == std::string::npos; ++waited) {
    ::usleep(100 * 1000);
    if (fs::exists(logs))
      for (const auto& e : fs::directory_iterator(logs)) log = slurp(e.path());
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the program ended by itself";
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  EXPECT_THAT(log, testing::HasSubstr("Rub    Z"));
  EXPECT_THAT(log, testing::HasSubstr("Carts    Z"));
  std::error_code ec;
  if (!hadLogs) fs::remove_all(logs, ec);
  fs::remove(settings, ec);
  fs::remove(settings.string() + ".lock", ec);
}

}  // namespace
