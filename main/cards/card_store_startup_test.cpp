// The card store inside a whole start-up: the program's folders and modes decide what is read,
// and the lines reach the run's log.
#include "main/cards/card_store_startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "main/cards/card_test_support.h"
#include "main/cards/zarchive.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/startup.h"
#include "main/shell/torvel_main.h"

namespace {

namespace fs = std::filesystem;
using namespace torvel_main;

class NoWindows final : public StartupUi {
 public:
  Size ScreenSize() const override { return {1920, 1080}; }
  void ShowLogWindow() override {}
  void LoadMainWindow() override {}
};

std::string sealed(const std::vector<ZArchive::Member>& members) {
  const ZArchive::Sealed s = ZArchive::Write(members);
  EXPECT_TRUE(s.ok()) << s.error;
  return {s.bytes.begin(), s.bytes.end()};
}

class CardStoreStart : public ::testing::Test {
 protected:
  // The settings path and windir point into the temporary root, so a run does not depend on the
  // machine it is on. The log is reset before the sink is set, so that lines starts with this
  // test's own output.
  void SetUp() override {
    ::setenv("QELVAR_SETTINGS_FILE", (root.path() + "settings.ini").c_str(), 1);
    ::setenv("windir", (root.path() + "windows").c_str(), 1);
    root.write("windows", "installed once");
    root.write("prog/logotypes/CA0001.gif", std::string(12, 'g'));
    clock.setUtc({2009, 3, 7, 11, 5, 9, 300});
    ResetLog();
    SetLogWindowSink([this](const std::string& line) { lines.push_back(line.substr(27)); });  // after the stamp
  }
  void TearDown() override {
    // The sink captures this fixture, so it must go before lines is destroyed; a later log line
    // would otherwise be pushed into a dead vector.
    SetLogWindowSink({});
    mdlTime::SetClock(platform::sys::systemClock());
  }

  // The hook lives only for this call, and the tests look at the store after Main has returned.
  // buildPage and showMessage stay empty, so the cards get no page and no message box is shown.
  void start() {
    CardStoreStartup hook(store);
    hook.map = &map;
    hook.photos = &catalogue;
    StartupHooks hooks;
    hooks.cardStore = &hook;
    Main({root.path() + "prog/qelvarru-cards-fixture", {"-log"}, clock, exit, ui, hooks});
  }

  std::vector<std::string> readLines() const {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : lines) {
      // The opening marker turns copying on before the push and the closing one turns it off after
      // the push, so both markers are in the result.
      if (l == "Main    Read    <") in = true;
      if (in) out.push_back(l);
      if (l == "Main    Read    >") in = false;
    }
    return out;
  }

  cards_test::TempFolder root;
  cards_test::TinyMap map;
  cards_test::CountingCatalogue catalogue{{"AAAA0001"}};
  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
  NoWindows ui;
  CardStore store;
  std::vector<std::string> lines;
};

// CA0002.z lies in the program folder as well, but with the data folder present it gives no card:
// the count stays 2.
TEST_F(CardStoreStart, EditorModeReadsTheTextFolders) {
  root.write("data/rub/01_a.txt", "101~b\r\n");
  root.write("data/carts/CA0001.txt", "name=a\r\nphot=AAAA0001\r\nadrs=idx 123\r\n");
  root.write("data/carts/more/G00123.txt", "name=g\r\nphot=aaaa0001\r\n");
  root.write("prog/carts/CA0002.z", sealed({{"CA0002.txt", "name=z\r\n"}}));
  start();

  ASSERT_EQ(store.carts.Count(), 2);
  EXPECT_EQ(store.carts[1].Addresses.at(0).AddressText, cards_test::u8("Садовая, 10"));
  // The size of the logotype file that SetUp wrote for CA0001.
  EXPECT_EQ(store.carts[1].LogoSize, 12);
  EXPECT_EQ(store.carts[2].CartId, "G00123");
  EXPECT_EQ(store.rubrics(101), "b");
  // Both cards hold the photo, one in capitals and one in small letters, yet its slot is marked
  // once.
  EXPECT_EQ(catalogue.linkCalls(0), 1);
  EXPECT_EQ(readLines(), (std::vector<std::string>{"Main    Read    <", "Carts    C    0.000", "Main    Read    >"}));
}

// G000001.z has seven characters before its extension, so it is no card archive and G00002 stays
// out.
TEST_F(CardStoreStart, WithoutDataFolderReadsTheArchives) {
  root.write("prog/rub/rub1.z", sealed({{"01_a.txt", "101~b\r\n"}}));
  root.write("prog/carts/CA0002.z", sealed({{"CA0002.txt", "name=z\r\n"}}));
  root.write("prog/carts/more/G00001.z", sealed({{"G00001.txt", "name=g\r\n"}}));
  root.write("prog/carts/G000001.z", sealed({{"G00002.txt", "name=no\r\n"}}));
  start();

  ASSERT_EQ(store.carts.Count(), 2);
  EXPECT_EQ(store.carts[1].CartId, "CA0002");
  EXPECT_EQ(store.carts[2].CartId, "G00001");
  // No line names group 1, so its name is what follows the underscore in the member name 01_a.txt.
  EXPECT_EQ(store.rubrics(1), "a.txt");
  EXPECT_EQ(readLines(), (std::vector<std::string>{"Main    Read    <", "Rub    Z    0.000", "Carts    Z    0.000",
                                                   "Main    Read    >"}));
}

}  // namespace
