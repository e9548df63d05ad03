/*
 * Checks the log and its message objects through their COM interfaces, on a real CVTXLogs with a
 * stubbed host application. The fixture registers the host and puts the log in the host's result,
 * because a message object is made only when the host's Log can be fetched. Tests add entries
 * through ILog, read them back as IMessage, and then remove entries or the whole list while still
 * holding the objects. A held object whose entry or list has gone must answer kDestroyed.
 */
#include "engine/automation/automation_testing.h"
#include "engine/automation/lineforge_foundation_stubs.h"
#include "engine/document/application.h"
#include "engine/document/log.h"
#include "platform/com/enumvariant.h"

#include <gtest/gtest.h>

#include <memory>

using namespace automation_testing;
using platform::com::Bstr;
using platform::com::ComObject;
using platform::com::Variant;

namespace {

// Takes over the BSTR and frees it, so each string a member returns can be passed here only once.
std::string text(BSTR b) {
  const std::string out = platform::com::bstrToCp1251(b);
  SysFreeString(b);
  return out;
}

// A log of its own with a fixed clock, and a host application object whose Log is that log's object
// (the host's side of message objects).
struct LogTest : ::testing::Test {
  std::unique_ptr<CVTXLogs> logs = std::make_unique<CVTXLogs>();
  ComPtr<ComObject<LineforgeFoundation::stubs::IApplicationStub>> host =
      ComObject<LineforgeFoundation::stubs::IApplicationStub>::create();
  // Declared after logs and host, so it is released before either of them.
  ComPtr<ILog> log;

  void SetUp() override {
    logs->SetClock([] { return 46000.5; });
    GetCOMApplication().SetInterface(host.get());
    log = logs->GetInterface();
    ASSERT_TRUE(log);
    // What the host stub answers with when the log code asks it for Log.
    host->result = Variant(static_cast<IDispatch*>(log.get()));
  }
  void TearDown() override {
    // The host lets go of the log first and is then unregistered, so a later test cannot reach
    // this fixture's host.
    host->result = Variant();
    GetCOMApplication().SetInterface(nullptr);
  }
  void add(const std::string& message, KvtLogMessageTypeEnum type = lmInfo) {
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(log->Add(type, Bstr::fromCp1251("VTX").get(), Bstr::fromCp1251(message).get()), S_OK);
  }
  ComPtr<IMessage> item(LONG i) {
    ComPtr<IMessage> m;
    EXPECT_EQ(log->Item(i, m.put()), S_OK);
    return m;
  }
  LONG count() {
    // Starting at -1 keeps a call that writes nothing from passing for an empty log.
    LONG n = -1;
    EXPECT_EQ(log->get_Count(&n), S_OK);
    return n;
  }
};

TEST_F(LogTest, MessagesShowTheirEntries) {
  add("\xCA\xE0\xF0\xF2\xE0 \xE7\xE0\xE3\xF0\xF3\xE6\xE5\xED\xE0", lmWarning);  // "Карта загружена"
  logs->AppendCutline();
  ComPtr<IMessage> m = item(0);
  KvtLogMessageTypeEnum category{};
  DATE time = 0;
  BSTR b = nullptr;
  ASSERT_EQ(m->get_Category(&category), S_OK);
  EXPECT_EQ(category, lmWarning);
  ASSERT_EQ(m->get_Time(&time), S_OK);
  EXPECT_EQ(time, 46000.5);
  ASSERT_EQ(m->get_Source(&b), S_OK);
  EXPECT_EQ(text(b), "VTX");
  ASSERT_EQ(m->get_Message(&b), S_OK);
  EXPECT_EQ(text(b), "\xCA\xE0\xF0\xF2\xE0 \xE7\xE0\xE3\xF0\xF3\xE6\xE5\xED\xE0");
  // category still holds lmWarning here, so a call that failed to write it would show in the next
  // check.
  item(1)->get_Category(&category);
  EXPECT_EQ(category, lmCutline);
  EXPECT_EQ(static_cast<int>(category), -1);

  // One object per entry while held; its parent is the host's log, the log's the host.
  EXPECT_EQ(item(0).get(), m.get());
  ComPtr<ILog> parentLog;
  ASSERT_EQ(m->get_Parent(parentLog.put()), S_OK);
  EXPECT_EQ(parentLog.get(), log.get());
  ComPtr<IApplication> app, logParent;
  m->get_Application(app.put());
  log->get_Parent(logParent.put());
  // Both sides go through IApplication before becoming void pointers, since different base
  // interfaces of one object can have different addresses.
  EXPECT_EQ(static_cast<void*>(app.get()), static_cast<void*>(static_cast<IApplication*>(host.get())));
  EXPECT_EQ(logParent.get(), app.get());
  EXPECT_EQ(logs->GetInterface().get(), log.get());

  // Raw slots as early-bound clients call them.
  LONG n = 0;
  // Slots 0 to 2 belong to IUnknown and 3 to 6 to IDispatch, so slot 11 is the fifth member of
  // ILog itself, the count.
  EXPECT_EQ(callSlot(log.get(), 11, &n), S_OK);
  EXPECT_EQ(n, 2);
  BSTR raw = nullptr;
  EXPECT_EQ(callSlot(m.get(), 10, &raw), S_OK);
  // The text has 5 + 1 + 9 = 15 characters, and cp1251 uses one byte for each.
  EXPECT_EQ(text(raw).size(), 15u);
}

TEST_F(LogTest, AFullLogDropsTheOldestAndItsMessageObject) {
  // A limit of 3 is below the minimum and is raised to kMinLines.
  logs->SetMaxLines(3);
  EXPECT_EQ(logs->GetMaxLines(), CVTXLogs::kMinLines);
  for (int i = 1; i <= 64; ++i) add("m" + std::to_string(i));
  // Holds the object of m1. Adding m65 to the 64 entries pushes m1 out, so m2 moves to index 0 and
  // the held object is detached.
  ComPtr<IMessage> oldest = item(0);
  add("m65");
  EXPECT_EQ(count(), 64);
  BSTR b = nullptr;
  item(0)->get_Message(&b);
  EXPECT_EQ(text(b), "m2");
  EXPECT_EQ(oldest->get_Message(&b), kDestroyed);

  ComPtr<IMessage> kept = item(5);
  ASSERT_EQ(log->RemoveAll(), S_OK);
  EXPECT_EQ(count(), 0);
  ComPtr<IMessage> none;
  EXPECT_EQ(log->Item(0, none.put()), kInvalidIndex);
  EXPECT_FALSE(none);
  KvtLogMessageTypeEnum category{};
  EXPECT_EQ(kept->get_Category(&category), kDestroyed);
  ComPtr<ILog> parent;
  EXPECT_EQ(kept->get_Parent(parent.put()), kDestroyed);
}

TEST_F(LogTest, IndexesOutsideTheLogAreRefused) {
  add("one");
  // With one entry only index 0 is valid: -1 lies below it, and 1 is the first index past the end.
  for (LONG bad : {-1, 1, 100}) {
    ComPtr<IMessage> m;
    EXPECT_EQ(log->Item(bad, m.put()), kInvalidIndex) << bad;
  }
  EXPECT_EQ(takeError().description, "Invalid index.");
  EXPECT_EQ(log->Item(0, nullptr), E_POINTER);
  EXPECT_EQ(log->get_Count(nullptr), E_POINTER);
}

TEST_F(LogTest, TheEnumeratorKeepsItsSnapshot) {
  add("a");
  add("b");
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(log->get__NewEnum(unknown.put()), S_OK);
  // Added after the enumerator was made, so it must not turn up in the loop.
  add("c");
  auto enumerator = unknown.as<IEnumVARIANT>();
  ASSERT_TRUE(enumerator);
  std::vector<std::string> seen;
  Variant v;
  while (enumerator->Next(1, &v, nullptr) == S_OK) {
    ASSERT_EQ(v.vt, VT_DISPATCH);
    ComPtr<IMessage> m;
    v.pdispVal->QueryInterface(IMessage::iid, m.putVoid());
    BSTR b = nullptr;
    m->get_Message(&b);
    seen.push_back(text(b));
    // Next overwrites the VARIANT without releasing what it held, so each round has to clear it.
    v.clear();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST_F(LogTest, MessagesNeedTheHostsLog) {
  add("a");
  // Without a host application object, or with one whose Log fails, no message object is made.
  GetCOMApplication().SetInterface(nullptr);
  ComPtr<IMessage> m;
  EXPECT_EQ(log->Item(0, m.put()), E_POINTER);
  ComPtr<IUnknown> enumerator;
  EXPECT_EQ(log->get__NewEnum(enumerator.put()), E_POINTER);
  GetCOMApplication().SetInterface(host.get());
  // Only get_Log fails; other host calls still succeed. Item must pass that status on unchanged.
  host->onCall = [](const auto& call) { return call.member == "get_Log" ? E_NOTIMPL : S_OK; };
  EXPECT_EQ(log->Item(0, m.put()), E_NOTIMPL);
  EXPECT_FALSE(m);
  // The failure is not remembered: once the host answers again, the same Item call works.
  host->onCall = nullptr;
  EXPECT_EQ(log->Item(0, m.put()), S_OK);
}

TEST_F(LogTest, ACopiedEntryHasNoMessageObjectOfItsOwnAndTheLogGoesWithItsList) {
  add("a");
  ComPtr<IMessage> original = item(0);
  // The copied entry makes an object of its own instead of sharing the one cached for the
  // original.
  CVTXLog copy = logs->GetAt(0);
  ComPtr<IMessage> copied;
  ASSERT_EQ(copy.GetInterface(copied.put()), S_OK);
  EXPECT_NE(copied.get(), original.get());
  BSTR b = nullptr;
  copied->get_Message(&b);
  EXPECT_EQ(text(b), "a");

  host->result = Variant();
  // log and original are still held here and must answer kDestroyed instead of reaching the freed
  // list.
  logs.reset();
  LONG n = 0;
  EXPECT_EQ(log->get_Count(&n), kDestroyed);
  EXPECT_EQ(log->Add(lmInfo, nullptr, nullptr), kDestroyed);
  EXPECT_EQ(original->get_Message(&b), kDestroyed);
}

}  // namespace
