/*
 * Exercises the two steps by which the updater replaces its own program file: the copy step
 * installs the staged file and starts it with "remove", and the remove step clears the leftovers
 * and reports the outcome. Each test builds a fresh folder through HandOver, alters it for its
 * case, runs one step, and then reads the files, the recorded starts, the captions and the end
 * code. No program is really started, because launch is replaced by a recorder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"
#include "updater/install_run.h"
#include "updater/updater_test_support.h"

using namespace updater_test;

namespace {

struct Face : updater::RunFace {
  std::vector<std::string> captions;
  // No test expects this value, so a step that never calls End is noticed.
  int code = -100;
  // Captions arrive in Windows-1251 and are kept as UTF-8, so they can be compared with the
  // literals in this source.
  void SetCaption(const std::string& cp1251) override { captions.push_back(platform::text::toUtf8(cp1251)); }
  void EnableStart(bool) override {}
  void OpenStatusWindow() override {}
  void End(int c) override { code = c; }
};

// A program folder in the middle of a hand-over: the old `updater`, the staged new one, and the
// hash the new one must have. No process runs the folder's updater, so the copy step goes on at
// once; every start is recorded and answered as the case says.
struct HandOver {
  TempFolder t;
  fs::path prog = t.path() / "prog";
  Face face;
  platform::ui::FakeScheduler scheduler;
  std::vector<std::vector<std::string>> started;
  // Answers to the starts in their order; a start beyond the end of the list succeeds.
  std::vector<bool> startResults;

  HandOver() {
    put(prog / "updater", "old program");
    fs::permissions(prog / "updater", fs::perms(0755));
    put(prog / "update" / "updater", "new program");
    // The announcement is the update hash of the staged content and a line end. A test that
    // changes either file alone breaks the match.
    put(prog / "update" / ".selfupdate", updater::GetUpdateHashForByteArray(std::string("new program")) + "\n");
  }
  updater::SelfReplacement make() {
    updater::InstallEnvironment env;
    env.unattended = true;
    env.windowPosition = [] { return std::pair<int, int>(1500, 3000); };
    // The function keeps a pointer to this object, so the HandOver must outlive the step made from
    // it; the tests declare it first for that reason.
    env.launch = [this](const std::vector<std::string>& argv, const std::string&) {
      started.push_back(argv);
      // The start is already recorded here, so the count includes it. With {false, true} the first
      // start reads element 0 and fails, the second reads element 1 and succeeds, and a third
      // would find the list too short and succeed.
      const bool ok = startResults.size() < started.size() || startResults[started.size() - 1];
      return ok;
    };
    return updater::SelfReplacement(prog.string(), face, scheduler, env);
  }
};

TEST(SelfReplacement, CopyStepPutsTheCheckedFileInPlaceAndStartsIt) {
  HandOver h;
  auto step = h.make();
  step.CopyStep();
  EXPECT_EQ(slurp(h.prog / "updater"), "new program");
  // The fixture sets a mode only on the old program, so this checks that the installed file can be
  // executed.
  EXPECT_EQ(::access((h.prog / "updater").c_str(), X_OK), 0);
  ASSERT_EQ(h.started.size(), 1u);
  EXPECT_EQ(h.started[0], (std::vector<std::string>{(h.prog / "updater").string(), "remove", "1500", "3000"}));
  EXPECT_EQ(h.face.code, 0);
  EXPECT_FALSE(step.busy());
}

// In the first case the file differs from the fixture's announcement. In the second the
// announcement is only the first 20 of the 32 right digits, so a matching beginning must not be
// enough. In the third it has full length but belongs to other content.
TEST(SelfReplacement, CopyStepReplacesNothingUnlessTheStagedFileIsTheOneAnnounced) {
  const struct {
    const char* name;
    std::string staged, selfupdate;
  } cases[] = {
      {"changed after the check", "new program, changed", ""},
      {"cut announcement", "new program", updater::GetUpdateHashForByteArray(std::string("new program")).substr(0, 20)},
      {"foreign announcement", "new program", std::string(32, 'F') + "\n"},
  };
  for (const auto& c : cases) {
    HandOver h;
    put(h.prog / "update" / "updater", c.staged);
    // An empty text keeps the announcement the fixture wrote.
    if (!c.selfupdate.empty()) put(h.prog / "update" / ".selfupdate", c.selfupdate);
    auto step = h.make();
    step.CopyStep();
    EXPECT_EQ(slurp(h.prog / "updater"), "old program") << c.name;
    EXPECT_EQ(h.face.captions.back(), "Невозможно применить обновление") << c.name;
    EXPECT_EQ(h.face.code, 1) << c.name;
    // The old program is started to clear the copies away.
    ASSERT_EQ(h.started.size(), 1u) << c.name;
    EXPECT_EQ(h.started[0][1], "remove");
  }
}

TEST(SelfReplacement, ANewProgramThatCannotStartGivesWayToTheOld) {
  HandOver h;
  // The new program's start fails and the old one's succeeds, so two starts are expected and the
  // old content must be back in place.
  h.startResults = {false, true};
  auto step = h.make();
  step.CopyStep();
  EXPECT_EQ(slurp(h.prog / "updater"), "old program");
  EXPECT_EQ(h.started.size(), 2u);
  EXPECT_EQ(h.face.captions.back(), "Невозможно применить обновление");
  EXPECT_FALSE(fs::exists(step.backupPath()));
}

// Of the dated copies, those ending in five or seven digits go. The one with four digits, the one
// with a further suffix and the notes file stay.
TEST(SelfReplacement, RemoveStepDeletesOnlyEndedCopiesAndJudgesByTheAnnouncedHash) {
  for (const bool replaced : {true, false}) {
    HandOver h;
    fs::remove(h.prog / "update" / "updater");
    // The announcement stays that of the new program, so the content put here alone decides
    // between success and failure.
    put(h.prog / "updater", replaced ? "new program" : "old program");
    put(h.prog / "update" / ".updater-previous", "old program");
    for (const char* name : {"updater_2024.03.05_10-00-00_12345", "updater_2024.03.05_10-00-00_1234567",
                             "updater_2024.03.05_10-00-00_1234", "updater_notes.txt", "updater_2024.03.05_10-00-00_12345.bak"})
      put(h.prog / name, "x");
    auto step = h.make();
    step.RemoveStep();
    EXPECT_FALSE(fs::exists(h.prog / "updater_2024.03.05_10-00-00_12345"));
    EXPECT_FALSE(fs::exists(h.prog / "updater_2024.03.05_10-00-00_1234567"));
    EXPECT_TRUE(fs::exists(h.prog / "updater_2024.03.05_10-00-00_1234"));
    EXPECT_TRUE(fs::exists(h.prog / "updater_notes.txt"));
    EXPECT_TRUE(fs::exists(h.prog / "updater_2024.03.05_10-00-00_12345.bak"));
    EXPECT_FALSE(fs::exists(h.prog / "update" / ".updater-previous"));
    EXPECT_FALSE(fs::exists(h.prog / "update" / ".selfupdate"));
    EXPECT_EQ(h.face.captions.back(), replaced ? "Обновление завершено успешно" : "Невозможно применить обновление");
    EXPECT_EQ(h.face.code, replaced ? 0 : 1);
  }
}

// The captions repeat every three counts: 20 leaves 2 and shows three dots, 21 leaves 0 and starts
// again with one.
TEST(WaitingCaptions, RunOnFromOneDot) {
  EXPECT_EQ(updater::WaitingCaption(0), "Ожидайте.");
  EXPECT_EQ(updater::WaitingCaption(1), "Ожидайте..");
  EXPECT_EQ(updater::WaitingCaption(2), "Ожидайте...");
  EXPECT_EQ(updater::WaitingCaption(20), "Ожидайте...");
  EXPECT_EQ(updater::WaitingCaption(21), "Ожидайте.");
}

}  // namespace
