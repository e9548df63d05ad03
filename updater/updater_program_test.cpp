// The updater program itself, run as a real process with QELVAR_UNATTENDED=1: the tool word `gen`,
// the command lines it refuses, and runs against our test site.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "updater/update_list.h"
#include "updater/updater_test_support.h"

using namespace updater_test;

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `program` with the arguments (each quoted) in an unattended session with its own settings;
// `attended` runs it as a person would start it, on a machine with no display at all.
Outcome runUpdater(const TempFolder& t, const std::string& program, const std::vector<std::string>& args,
                   bool attended = false) {
  const std::string session = attended ? "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QELVAR_UNATTENDED "
                                       : "env QELVAR_UNATTENDED=1 QT_QPA_PLATFORM=offscreen ";
  std::string command = session + "QELVAR_SETTINGS_FILE=" + quoted((t.path() / "settings.ini").string()) + " " +
                        quoted(program);
  for (const auto& a : args) command += " " + quoted(a);
  command += " >" + quoted((t.path() / "out.txt").string()) + " 2>" + quoted((t.path() / "err.txt").string());
  const int status = std::system(command.c_str());
  Outcome o;
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = slurp(t.path() / "out.txt");
  o.err = slurp(t.path() / "err.txt");
  return o;
}

TEST(UpdaterProgram, GenWritesTheListOfAFolder) {
  // Unattended, and started by hand where there is no display: the closing message goes to
  // standard output and the program ends instead of waiting with a window nobody sees.
  for (const bool attended : {false, true}) {
    TempFolder t;
    put(t.path() / "my release" / "carts" / "CA0001.z", "abc");
    const Outcome o = runUpdater(t, UPDATER_PROGRAM, {"gen", (t.path() / "my release").string()}, attended);
    EXPECT_EQ(o.code, 0) << attended << " " << o.err;
    EXPECT_EQ(o.out, "0 seconds\n") << attended;
    updater::UpdateList list;
    ASSERT_EQ(updater::ReadUpdateList(slurp(t.path() / "my release" / "update.z"), list), "");
    ASSERT_EQ(list.lines.size(), 1u);
    EXPECT_EQ(list.lines[0].path, "carts\\CA0001.z");
  }
}

TEST(UpdaterProgram, RefusedCommandLines) {
  TempFolder t;
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"server", "ftp://x/"}, 2},
      {{"server"}, 2},
      {{"gen"}, 2},
      {{"gen", (t.path() / "missing").string()}, 1},
  };
  for (const auto& c : cases) {
    const Outcome o = runUpdater(t, UPDATER_PROGRAM, c.args);
    EXPECT_EQ(o.code, c.code) << c.args[0];
    EXPECT_FALSE(o.err.empty()) << "a refusal says why";
  }
  EXPECT_FALSE(fs::exists(t.path() / "missing"));
}

}  // namespace
