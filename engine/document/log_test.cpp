/*
 * Checks the log's limits, hook, clock and texts on lists of its own, then the application object
 * that joins a log to a host. Numbered messages show which entries survived trimming, and a fixed
 * clock makes times exact. The last test attaches a counting host to see that the log's hook and
 * the notify text reach it, and tries command lines that do or do not ask for automation.
 */
#include "engine/document/application.h"
#include "engine/document/log.h"
#include "engine/document/strings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VTXGlobalNS;

namespace {
// Each message is its own running number, so the text at an index tells how many older entries
// have gone.
void fill(CVTXLogs& logs, int n, int from = 0) {
  for (int i = 0; i < n; ++i) logs.Append(lmInfo, "VTX", std::to_string(from + i));
}
}  // namespace

TEST(EngineLog, TheMaximumBoundsTheListFromTheOldestEnd) {
  CVTXLogs logs;
  logs.SetMaxLines(64);
  fill(logs, 65);
  ASSERT_EQ(logs.GetCount(), 64u);
  EXPECT_EQ(logs.GetAt(0).GetMsg(), "1");
  EXPECT_EQ(logs.GetAt(63).GetMsg(), "64");

  // A maximum below 64 is raised to 64.
  logs.SetMaxLines(10);
  EXPECT_EQ(logs.GetMaxLines(), 64);

  CVTXLogs full;
  // Of the numbers 0 to 299 the default limit keeps 44 to 299; lowering it to 100 then leaves 200
  // to 299.
  fill(full, 300);
  ASSERT_EQ(full.GetCount(), 256u);  // the default maximum
  full.SetMaxLines(100);
  ASSERT_EQ(full.GetCount(), 100u);
  EXPECT_EQ(full.GetAt(0).GetMsg(), "200");  // 156 of the 256 dropped at once
}

TEST(EngineLog, HookClockCutLinesAndStringIds) {
  CVTXLogs logs;
  logs.SetClock([] { return 45000.5; });
  int seen = 0;
  logs.SetHook([&](CVTXLog& e) {
    ++seen;
    return e.GetMsg() == "drop";
  });
  logs.Append(lmWarning, "VTX", "keep");
  logs.Append(lmError, "VTX", "drop");
  logs.AppendCutline();
  logs.Append(lmError, IDS_VTX, FormatVTXString(IDS_BAD_ALIAS, {"@x"}));
  logs.Append(lmInfo, IDS_VTX, IDS_CREATING_DOCUMENT);
  // The hook is asked about all five entries, the cut line and the dropped one included, but only
  // four are stored.
  EXPECT_EQ(seen, 5);
  ASSERT_EQ(logs.GetCount(), 4u);
  EXPECT_EQ(logs.GetAt(0).GetTime(), 45000.5);
  EXPECT_TRUE(logs.HaveClass(lmCutline));
  // The dropped entry took no place, so index 1 is the cut line with its empty source.
  EXPECT_EQ(logs.GetAt(1).GetSrc(), "");
  EXPECT_EQ(logs.GetAt(2).GetSrc(), "VTX");
  EXPECT_EQ(logs.GetAt(2).GetMsg(), "Bad alias @x.");
  EXPECT_EQ(logs.GetAt(3).GetMsg(), "Creating new document...");
  EXPECT_FALSE(logs.HaveClass(lmQuestion));

  // A hook that refuses everything keeps the list as it is.
  logs.SetHook([](CVTXLog&) { return true; });
  fill(logs, 10);
  EXPECT_EQ(logs.GetCount(), 4u);
  logs.Clear();
  EXPECT_EQ(logs.GetCount(), 0u);
}

TEST(EngineLog, EntriesCarryTheLocalTimeAndFormattingNeverOverreads) {
  const CVTXLog entry;
  EXPECT_EQ(entry.GetClass(), lmCutline);
  EXPECT_GT(entry.GetTime(), 43000);  // after 2017
  // Days times 86400 gives seconds, but a fraction of a day is rarely exact in a double, hence the
  // small tolerance.
  EXPECT_NEAR(entry.GetTime() * 86400, std::floor(entry.GetTime() * 86400 + 0.5), 1e-3);  // whole seconds
  // The text has two places and gets one argument: the second stays empty between the brackets.
  EXPECT_EQ(FormatVTXString(IDS_LOAD_EXCEPTION, {"a.gdt"}), "Exception while loading file a.gdt ().");
  EXPECT_EQ(FormatVTXString(0x1234, {"x"}), "");
}

namespace {
// Counts notify texts and drops questions, leaving other kinds alone.
struct CountingHost : CVTXApplication {
  int notified = 0;
  void SetNotifyString(const std::string&) override { ++notified; }
  bool HookLogEvent(CVTXLog& e) override { return e.GetClass() == lmQuestion; }
};
}  // namespace

TEST(ApplicationObject, RegistryOrderHitToleranceHooksAndSwitches) {
  CVTXApplicationCOM app;
  // The set keeps the order of registration, which is not numeric, and refuses an id it already
  // has.
  const std::int32_t order[] = {1010, 1020, 1080, 1040, 1030, 1070, 1050, 1060};
  auto& set = app.GetMetaClassSet();
  ASSERT_EQ(set.GetCount(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(set.GetAt(i).GetClass(), order[i]);
  EXPECT_FALSE(set.Register(1010, 1, 1));
  EXPECT_EQ(set.GetCount(), 8u);
  EXPECT_EQ(set.Lookup(1080)->GetIconID(), 24012u);
  EXPECT_EQ(LoadVTXString(set.Lookup(1080)->GetNameID()), "Arc");
  EXPECT_EQ(set.Lookup(10), nullptr);
  EXPECT_EQ(app.GetMaxMiss(), (CSizeI{2, 2}));

  // Without a host every entry is stored; the host's hook sees each one.
  app.GetAllLogs().Append(lmQuestion, "VTX", "a");
  CountingHost host;
  app.SetAppPointer(&host);
  app.GetAllLogs().Append(lmQuestion, "VTX", "b");
  app.GetAllLogs().Append(lmInfo, "VTX", "c");
  app.SetNotifyString("Initializing...");
  // The question logged before the host came is kept, the one after is dropped, and the
  // information line is stored.
  EXPECT_EQ(app.GetAllLogs().GetCount(), 2u);
  EXPECT_EQ(host.notified, 1);
  // The host is declared after the application and destroyed before it, so the pointer has to be
  // cleared first.
  app.SetAppPointer(nullptr);

  struct Case { std::vector<std::string> args; bool automation; };
  // An argument must match whole: the word inside a path, or with two dashes, does not count.
  const Case cases[] = {
      {{"/opt/x/qelvarru", "-automation"}, true},
      {{"host", "/Embedding"}, true},
      {{"/home/u/-automation/bin/host"}, false},
      {{"host", "--automation"}, false},
  };
  for (const auto& c : cases) {
    CVTXApplicationCOM a;
    a.CheckCommandLine(c.args);
    EXPECT_EQ(a.GetCoRun(), c.automation) << c.args.back();
  }
}
