/*
 * Tests the editor window's mass action, comparison window and map colour entries through Form2's
 * menu methods. The base fixture replaces message boxes, questions and input boxes with recorders
 * and prepared answers, and puts the card files in a temporary folder; the derived one adds a map
 * document whose styles are read back. A test writes its cards or queues its answers, calls a menu
 * method, then compares the files, the styles and the recorded texts.
 */
#include "main/editor/Form2.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/cards/card_test_support.h"
#include "main/map/map_document_test.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

using cards_test::u8;
using namespace torvel_editor;
using platform::com::ComPtr;
namespace fs = std::filesystem;

// Read in binary, so comparisons of a card before and after a run see its line ends and encoding
// byte for byte.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Holds the environment a Form2 is built from and what its callbacks record. The callbacks capture
// this fixture, and form_ is declared last, so the window is destroyed before the lists and the
// card table it reaches through env.
class EditorTools : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    carts = fs::path(root.path()) / "carts";
    fs::create_directories(carts / "sub");
    env.editing.dataFolder = root.path();
    env.editing.carts = &table;
    env.editing.message = [this](const platform::sys::MessageBoxRequest& r) { messages.push_back(r.text); };
    env.editing.fatal = [this](const CardFault& f, const std::string& path) { fatal.push_back(path + " " + f.message); };
    // Every yes/no question gets the current value of answer, so a test switches between No and
    // Yes without building a new window.
    env.ask = [this](const platform::sys::MessageBoxRequest& r) {
      questions.push_back(r.text);
      return answer;
    };
    env.picker.loadRecent = [] { return std::string(); };
    env.picker.saveRecent = [](const std::string&) {};
    // Answers are taken in order. A nullopt in the queue is a cancelled question, and so is an
    // exhausted queue; an empty string is a real answer.
    env.inputBox = [this](const std::string& prompt) -> std::optional<std::string> {
      prompts.push_back(prompt);
      if (answers.empty()) return std::nullopt;
      std::optional<std::string> next = answers.front();
      answers.pop_front();
      return next;
    };
  }
  void write(const fs::path& relative, const std::string& text) {
    std::ofstream(carts / relative, std::ios::binary) << u8(text.c_str());
  }
  // The window is built at the first call, so changes a test or a derived SetUp makes to env
  // before then are in place when Form2 receives it.
  Form2& form() {
    if (!form_) form_ = std::make_unique<Form2>(env);
    return *form_;
  }

  cards_test::TempFolder root;
  fs::path carts;
  CartTable table;
  Form2Env env;
  platform::sys::MsgResult answer = platform::sys::MsgResult::Yes;
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> messages, fatal, questions, prompts;
  std::unique_ptr<Form2> form_;
};

// Kept as UTF-8 here; write() converts it, so comparisons with a file's bytes need
// u8(kResidential).
const char* const kResidential = "name=Дом\r\nmisc=тип~Жилое многоэтажное здание|этажей~9\r\n";

// Of the six cards three qualify: the kind and value match without regard to letter case, the "g"
// of the file name may be small, and subfolders are searched. The others drop out for the
// unfinished item, another building type, or a name that does not begin with G.
TEST_F(EditorTools, MassActionAddsTheProviderOnceToFinishedResidentialBuildings) {
  write("G00001.txt", kResidential);
  write("g00002.txt", "name=\r\nmisc=ТИП~жилое МНОГОЭТАЖНОЕ здание\r\n");
  write("sub/G00003.txt", kResidential);
  // The unfinished item has no value: its kind alone excludes the card.
  write("G00004.txt", "name=\r\nmisc=тип~Жилое многоэтажное здание|неоконченное строительством~\r\n");
  write("G00005.txt", "name=\r\nmisc=тип~Школа\r\n");
  write("CA0001.txt", kResidential);  // not a building card
  const std::string unchanged4 = slurp(carts / "G00004.txt"), unchanged5 = slurp(carts / "G00005.txt"),
                    unchangedC = slurp(carts / "CA0001.txt");

  // Answering No must leave the files alone and show no message, not even a count of 0.
  answer = platform::sys::MsgResult::No;
  form().mnMassAction();
  EXPECT_EQ(questions, std::vector<std::string>{u8("Добавить всем построеным многоэтажным жилым зданиям провайдер КТВ?")});
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(slurp(carts / "G00001.txt"), u8(kResidential));

  answer = platform::sys::MsgResult::Yes;
  form().mnMassAction();
  EXPECT_EQ(messages, std::vector<std::string>{"3"});
  for (const char* name : {"G00001.txt", "g00002.txt", "sub/G00003.txt"}) {
    const std::string text = slurp(carts / name);
    const std::size_t misc = text.find("misc=");
    ASSERT_NE(misc, std::string::npos) << name;
    // Cuts out the misc line without its line end, so the check below proves that the provider is
    // the last item and not merely present.
    const std::string line = text.substr(misc, text.find("\r\n", misc) - misc);
    EXPECT_EQ(line.substr(line.size() - std::string(u8("|провайдер~КТВ")).size()), u8("|провайдер~КТВ")) << name;
  }
  EXPECT_NE(slurp(carts / "G00001.txt").find(u8("этажей~9|провайдер~КТВ")), std::string::npos);
  EXPECT_EQ(slurp(carts / "G00004.txt"), unchanged4);
  EXPECT_EQ(slurp(carts / "G00005.txt"), unchanged5);
  EXPECT_EQ(slurp(carts / "CA0001.txt"), unchangedC);

  // The provider is now in the card, so a second run counts 0 and leaves the bytes as they were.
  const std::string once = slurp(carts / "G00001.txt");
  form().mnMassAction();
  EXPECT_EQ(messages.back(), "0");
  EXPECT_EQ(slurp(carts / "G00001.txt"), once);
  EXPECT_TRUE(fatal.empty());
}

// Covers three ways a run can fall short: a card that cannot be read stops it before any writing,
// while a read-only card or a refused label is listed and the run goes on.
TEST_F(EditorTools, MassActionWritesNothingPastABrokenCardAndNamesUnwritableOnes) {
  write("G00001.txt", kResidential);
  // The extension does not matter; the leading G alone makes this file a candidate.
  write("sub/G1.bak", "name=\r\nadrs=idx 1\r\noffc=txt O|qqq 1\r\n");  // read as a card, and broken
  form().mnMassAction();
  ASSERT_EQ(fatal.size(), 1u);
  EXPECT_NE(fatal[0].find("G1.bak"), std::string::npos);
  EXPECT_TRUE(messages.empty());
  // G00001 qualifies, yet it stays as it was because writing starts only after every candidate has
  // been read.
  EXPECT_EQ(slurp(carts / "G00001.txt"), u8(kResidential));

  // A read-only card is named and kept; the others are written and counted.
  fs::remove(carts / "sub/G1.bak");
  write("G00002.txt", kResidential);
  fs::permissions(carts / "G00001.txt", fs::perms::owner_read | fs::perms::group_read);
  form().mnMassAction();
  // Two messages come in a fixed order: first the list of failed paths, then the count of written
  // cards.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], u8("Не удалось записать карточки:") + "\r\n\r\n" + (carts / "G00001.txt").string());
  EXPECT_EQ(messages[1], "1");
  EXPECT_EQ(slurp(carts / "G00001.txt"), u8(kResidential));
  EXPECT_NE(slurp(carts / "G00002.txt"), u8(kResidential));

  // A label the card writer refuses ("|" would split the item) names the card too.
  fs::permissions(carts / "G00001.txt", fs::perms::owner_all);
  messages.clear();
  env.providerLabel = "a|b";
  // The label is changed after the first window was made, so a new one is built from the altered
  // env.
  form_ = std::make_unique<Form2>(env);
  form().mnMassAction();
  // G00002 took the default provider in the run before, but the label is different now, so it
  // qualifies again and both cards are named.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find((carts / "G00001.txt").string()), std::string::npos);
  EXPECT_NE(messages[0].find((carts / "G00002.txt").string()), std::string::npos);
  EXPECT_EQ(messages[1], "0");
  EXPECT_EQ(slurp(carts / "G00001.txt"), u8(kResidential));
}

TEST_F(EditorTools, ComparisonListsTheLogotypesAfreshWhenItOpens) {
  int renewed = 0;
  env.renewLogoIds = [&renewed] { ++renewed; };
  form().mnCartsCompare();
  EXPECT_EQ(renewed, 1);
  form().mnCartsCompare();  // the open window is raised only
  EXPECT_EQ(renewed, 1);
  form().CompareWindow()->close();
  // No event loop runs here, so the deferred deletion of the closed window is delivered by hand;
  // until then the old window could still count as open.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  form().mnCartsCompare();
  EXPECT_EQ(renewed, 2);
}

// Adds a map to the editor fixture. The base SetUp must run first because it creates the widgets'
// application; env.map is filled before the first form() call.
class MapColours : public EditorTools {
 protected:
  void SetUp() override {
    EditorTools::SetUp();
    map = std::make_unique<torvel_map::MapDocument>();
    env.map.document = [this] { return map->doc; };
    env.map.templates = [this] { return &map->templates; };
  }
  // The type is used directly as the index into PolygonClasses, counted from 0.
  ComPtr<IStyles> styles(int type) {
    ComPtr<IStyles> s;
    map->templates.PolygonClasses[static_cast<std::size_t>(type)].as<IClass>()->get_Styles(s.put());
    return s;
  }
  OLE_COLOR fillOf(int type) {
    OLE_COLOR c = 0;
    styles(type)->get_Color(&c);
    return c;
  }
  OLE_COLOR contourOf(int type) {
    OLE_COLOR c = 0;
    styles(type)->get_ContourColor(&c);
    return c;
  }
  int kindOf(int type) {
    KvtContourKindEnum k{};
    styles(type)->get_ContourKind(&k);
    return static_cast<int>(k);
  }
  void give(std::initializer_list<std::optional<std::string>> texts) { answers.assign(texts.begin(), texts.end()); }
  std::unique_ptr<torvel_map::MapDocument> map;  // made after the widgets' application
};

TEST_F(MapColours, BackgroundReadsTheColourText) {
  // Pairs are read at fixed places: "eeeed7" is 238, 238, 215, or 238 + 238 × 256 + 215 × 65536 =
  // 14151406. With "#" in front the pairs shift to "#e", "ee", "ed", which read 0, 238, 237.
  // "eeeed" leaves a single "d", read as 13.
  const std::vector<std::pair<std::string, OLE_COLOR>> cases = {
      {"eeeed7", 14151406}, {"#eeeed7", 15592960}, {"eeeed", 913134}, {"", 0}, {"zz", 0}};
  for (const auto& [text, colour] : cases) {
    // Starting from 123 each time shows that a result of 0 was really set and not left from the
    // case before.
    map->doc->put_BackColor(123);
    give({text});
    form().mnInterfaceMapBackColor();
    OLE_COLOR back = 0;
    map->doc->get_BackColor(&back);
    EXPECT_EQ(back, colour) << text;
  }
  EXPECT_EQ(prompts.back(), u8("Укажите цвет"));
  map->doc->put_BackColor(123);
  give({std::nullopt});
  form().mnInterfaceMapBackColor();
  OLE_COLOR back = 0;
  map->doc->get_BackColor(&back);
  EXPECT_EQ(back, 123u);
}

TEST_F(MapColours, TradeBuildingsAskBothBeforeChanging) {
  styles(20)->put_Color(1);
  styles(20)->put_ContourColor(2);
  // The fill is answered and the contour cancelled; the fill must not have been applied in
  // between.
  give({"eeeed7", std::nullopt});
  form().mnInterfaceBuilding21Color();
  EXPECT_EQ(prompts, (std::vector<std::string>{u8("Укажите цвет заливки"), u8("Укажите цвет контура")}));
  EXPECT_EQ(fillOf(20), 1u);
  EXPECT_EQ(contourOf(20), 2u);

  // An empty contour text is an answer, not a cancellation, and gives black.
  give({"eeeed7", ""});
  form().mnInterfaceBuilding21Color();
  EXPECT_EQ(fillOf(20), 14151406u);
  EXPECT_EQ(contourOf(20), 0u);
}

TEST_F(MapColours, ForestNeedsANumberAndKeepsKindsTheEngineRefuses) {
  styles(24)->put_ContourKind(static_cast<KvtContourKindEnum>(1));
  styles(25)->put_ContourKind(static_cast<KvtContourKindEnum>(1));
  styles(24)->put_Color(7);
  styles(25)->put_Color(7);
  // "abc" is no number, so the entry ends before the fills are touched and both stay 7.
  give({"ff0000", "00ff00", "abc"});
  form().mnInterfaceForest();
  EXPECT_EQ(prompts.back(), u8("Укажите сглаживание (1, 2, 0)"));
  EXPECT_EQ(fillOf(24), 7u);
  EXPECT_EQ(fillOf(25), 7u);

  // "3" is a number, so the call reaches the engine: the fills change (red 255, green 255 × 256 =
  // 65280), and the refused kind leaves both contours at 1.
  give({"ff0000", "00ff00", "3"});
  form().mnInterfaceForest();
  EXPECT_EQ(fillOf(24), 255u);
  EXPECT_EQ(fillOf(25), 65280u);
  EXPECT_EQ(kindOf(24), 1);
  EXPECT_EQ(kindOf(25), 1);

  // The last pair is blue, the third byte: "000001" gives 65536 and "000002" twice that. The
  // blanks around the 2 are accepted.
  give({"000001", "000002", " 2 "});
  form().mnInterfaceForest();
  EXPECT_EQ(fillOf(24), 65536u);
  EXPECT_EQ(fillOf(25), 131072u);
  EXPECT_EQ(kindOf(24), 2);
  EXPECT_EQ(kindOf(25), 2);

  give({"ffffff", "ffffff", std::nullopt});
  form().mnInterfaceForest();
  EXPECT_EQ(fillOf(24), 65536u);
}

TEST_F(MapColours, TheMapClickShowsThePickerThroughTheLink) {
  Form2Link link(&form());
  link.SetGCart("G00042");
  EXPECT_EQ(form().cmdGButton()->text(), "G00042");
  link.FindColor(0xFFFFFF);
  ASSERT_NE(form().ColourPicker(), nullptr);
  EXPECT_TRUE(form().ColourPicker()->isVisible());
  EXPECT_EQ(form().ColourPicker()->CurrentColour(), 0xFFFFFFu);
  // The second click must reuse the picker that is already open, so the pointer is compared, not
  // just the colour.
  Form7* first = form().ColourPicker();
  link.FindColor(0);
  EXPECT_EQ(form().ColourPicker(), first);
}

}  // namespace
