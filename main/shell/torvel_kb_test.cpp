// The on-screen keyboard on the main window: its keys' places and captions, the press cycle on the
// fake scheduler, the two layouts, what the keys do to the search box, when it is built, and
// ShowKeyboard with the keyboard button. Screenshots against goldens.

#include "main/cards/card_store.h"
#include "main/shell/Form1.h"
#include "main/shell/card_pane.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/screens_for_tests.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/sys/clock.h"
#include "platform/sys/exit.h"
#include "platform/text/cp1251.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>

#include <filesystem>

namespace fs = std::filesystem;
using platform::text::fromUtf8;

namespace {

// Notes each call and then lets the base class do the real work, so a test can check both the
// order of calls and their effect on the form.
class RecordingMapView : public MapViewServices {
 public:
  explicit RecordingMapView(std::vector<std::string>& calls) : calls_(calls) {}
  void ApplyMapButtons(Form1& f, bool show) override {
    calls_.push_back(std::string("ApplyMapButtons ") + (show ? "1" : "0"));
    MapViewServices::ApplyMapButtons(f, show);
  }

 private:
  std::vector<std::string>& calls_;
};

// Gives each test its own temporary folder, settings file and program state, and a scheduler whose
// time moves only when the test advances it.
class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    platform::gfx::setupFonts();
    char tmpl[] = "/tmp/torvel_kb_test_XXXXXX";
    // mkdtemp writes the folder's final name into the array it is given, so the template must be a
    // writable array and not a literal.
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "log");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root.string() + "/";
    torvel_main::State().StartWidth = 1280;
    torvel_main::State().StartHeight = 1024;
    torvel_main::State().MapControlsOn = true;
    torvel_main::ResetLog();
    mdlTime::SetClock(clock);
    // The first 27 characters of a log line are cut off, which leaves the event text for
    // comparison. A line shorter than that would make substr throw.
    torvel_main::SetLogWindowSink([this](const std::string& line) { lines.push_back(line.substr(27)); });
  }
  void TearDown() override {
    // The form goes first, because it was given pointers to the scheduler, exit, card store and
    // call list that live in this fixture.
    form.reset();
    // The sink captures the fixture and the clock is one of its members, so both are replaced
    // before the fixture is destroyed.
    torvel_main::SetLogWindowSink(nullptr);
    mdlTime::SetClock(platform::sys::systemClock());
    torvel_main::State() = torvel_main::ProgramState{};
    fs::remove_all(root);
  }

  Form1& load() {
    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    services.mapView = std::make_unique<RecordingMapView>(calls);
    services.cards = &store;
    services.availableScreen = [] { return QSize(1920, 1080); };
    form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    form->resize(1280, 1024);
    // Calls made during start-up are dropped, so a test sees only those it causes itself.
    calls.clear();
    return *form;
  }
  torvel_kb& kb() { return *form->ucKeyBoard; }
  // Gives system text, the same encoding that fromUtf8 produces for the expected values.
  std::string text() const { return platform::text::fromUtf16(form->tSearch->text().toStdU16String()); }

  fs::path root;
  CardStore store;
  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  std::unique_ptr<Form1> form;
};

TEST_F(Keyboard, KeysSitOnTheirGrid) {
  load();
  ASSERT_TRUE(kb().Built());
  EXPECT_EQ(kb().size(), QSize(746, 393));
  struct Place {
    int key, x, y;
    const char* caption;
  };
  // The samples are the row ends and starts where a wrong column count would show: key 11 closes
  // the first row at 20 + 64 * 10 = 660, keys 12 and 23 begin the next two, and key 44 is the
  // last.
  for (const Place& p : {Place{1, 20, 24, "1"}, Place{11, 660, 24, "-"}, Place{12, 20, 104, "А"},
                         Place{23, 20, 168, "К"}, Place{44, 660, 232, "Я"}}) {
    EXPECT_EQ(kb().Key(p.key)->geometry(), QRect(p.x, p.y, 64, 64)) << p.key;
    EXPECT_EQ(kb().Key(p.key)->GetKey(), fromUtf8(p.caption)) << p.key;
  }
  struct Bottom {
    torvel_kb_key_sm* key;
    int left, width;
    bool captionShown;
    const char* picture;
  };
  // The left edges follow from the widths: 20 + 128 = 148, 148 + 320 = 468, 468 + 96 = 564. The
  // picture names are the stem with the "0" of the normal state, so "KB128" gives "KB1280".
  for (const Bottom& b : {Bottom{kb().torvel_kb_key_ruseng, 20, 128, true, "KB1280"},
                          Bottom{kb().torvel_kb_key_space, 148, 320, true, "KB3200"},
                          Bottom{kb().torvel_kb_key_bs, 468, 96, false, "KBBS0"},
                          Bottom{kb().torvel_kb_key_clear, 564, 160, true, "KBR1600"}}) {
    EXPECT_EQ(b.key->geometry(), QRect(b.left, 312, b.width, 64)) << b.picture;
    // isHidden tells the label's own flag, so the result does not depend on whether the window is
    // on screen.
    EXPECT_EQ(!b.key->caption().isHidden(), b.captionShown) << b.picture;
    EXPECT_EQ(b.key->pictureName(), b.picture);
  }
}

TEST_F(Keyboard, EachKeyDeliversItsOwnPress300msLater) {
  load();
  // A tag that is not empty lets the test see that a delivered key clears it.
  form->SearchModeTag = "rubrika";
  kb().Key(12)->Press();  // А
  scheduler.advance(50);
  kb().Key(12)->Press();  // still pressed: dropped
  scheduler.advance(50);
  kb().Key(13)->Press();  // Б, 100 ms after А
  // The time is now 299 ms after the first press, one short of its delivery. The next step reaches
  // 300, and the key pressed at 100 follows at 400; the dropped press at 50 moves neither.
  scheduler.advance(199);
  EXPECT_EQ(text(), "");
  scheduler.advance(1);
  EXPECT_EQ(text(), fromUtf8("а"));
  EXPECT_EQ(form->SearchModeTag, "");
  scheduler.advance(99);
  EXPECT_EQ(text(), fromUtf8("а"));
  scheduler.advance(1);
  EXPECT_EQ(text(), fromUtf8("аб"));
  EXPECT_EQ(torvel_main::UserActionList().items.back().substr(27), fromUtf8("ScreenKeyboard    б"));

  struct Edit {
    torvel_kb_key_sm* key;
    const char* before;
    const char* after;
  };
  // The third case presses backspace with nothing to delete, which must leave the box empty and
  // still clear the tag.
  for (const Edit& e : {Edit{kb().torvel_kb_key_space, "аб", "аб "}, Edit{kb().torvel_kb_key_bs, "аб", "а"},
                        Edit{kb().torvel_kb_key_bs, "", ""}, Edit{kb().torvel_kb_key_clear, "аб", ""}}) {
    form->tSearch->setText(QString::fromUtf8(e.before));
    form->SearchModeTag = "adres";
    e.key->Press();
    scheduler.advance(300);
    EXPECT_EQ(text(), fromUtf8(e.after)) << e.before;
    EXPECT_EQ(form->SearchModeTag, "");
  }
  EXPECT_EQ(torvel_main::UserActionList().items.back().substr(27), "ScreenKeyboard    clear");
  const auto& actions = torvel_main::UserActionList().items;
  // The entry before the last comes from the backspace on an empty box, so that press is logged
  // although it changed no text.
  EXPECT_EQ(actions[actions.size() - 2].substr(27), "ScreenKeyboard    bs");
}

TEST_F(Keyboard, LayoutSwitchAndCaptionColours) {
  load();
  // The reference stays good through the layout changes below, as they rewrite the key and do not
  // replace it.
  torvel_kb_key_sm& a = *kb().Key(12);
  EXPECT_EQ(a.captionColour(), 0xF5F9F6u);            // a vowel
  EXPECT_EQ(kb().Key(13)->captionColour(), 0xE0E0E0u);  // Б
  a.Press();
  EXPECT_EQ(a.captionColour(), 0x7FFFA6u);
  // A press lowers the caption by one pixel from its top of 12, and the delivery brings it back.
  EXPECT_EQ(a.caption().y(), 13);
  EXPECT_EQ(a.pictureName(), "KB1");
  scheduler.advance(300);
  EXPECT_EQ(a.captionColour(), 0xE6E6E6u);
  EXPECT_EQ(a.caption().y(), 12);
  EXPECT_EQ(a.pictureName(), "KB0");
  // Removes the letter just delivered, so that the empty box checked below speaks for the switch
  // key alone.
  form->tSearch->clear();

  EXPECT_EQ(kb().torvel_kb_key_ruseng->GetKey(), "EN");
  kb().torvel_kb_key_ruseng->Press();
  scheduler.advance(300);
  EXPECT_EQ(kb().torvel_kb_key_ruseng->GetKey(), "RU");
  EXPECT_EQ(text(), "");  // the switch types nothing
  EXPECT_EQ(a.GetKey(), "A");
  // The delivery had left 0xE6E6E6 on this key; setting the layout gives the vowel its own colour
  // again.
  EXPECT_EQ(a.captionColour(), 0xF5F9F6u);
  // In the Latin table index 39 is "%" and index 43 is ")". Both presses fall due at the same
  // moment and must arrive in the order they were made.
  kb().Key(40)->Press();  // the place of Ы
  kb().Key(44)->Press();  // the place of Я
  scheduler.advance(300);
  EXPECT_EQ(text(), "%)");
  kb().Key(12)->Press();
  scheduler.advance(300);
  EXPECT_EQ(text(), "%)a");  // lower-cased
  kb().torvel_kb_key_ruseng->Press();
  scheduler.advance(300);
  EXPECT_EQ(kb().torvel_kb_key_ruseng->GetKey(), "EN");
  EXPECT_EQ(a.GetKey(), fromUtf8("А"));
}

TEST_F(Keyboard, BuiltWithMapControlsOrInAKiosk) {
  struct Case {
    bool mapControls, kiosk, builtAtOnce;
  };
  // Either flag alone is enough for a build during loading; with neither, the keys wait until map
  // controls are switched on.
  for (const Case& c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true}}) {
    torvel_main::State().MapControlsOn = c.mapControls;
    torvel_main::State().KioskModeOn = c.kiosk;
    load();
    EXPECT_EQ(kb().Built(), c.builtAtOnce) << c.mapControls << c.kiosk;
    EXPECT_EQ(kb().Key(1) != nullptr, c.builtAtOnce);
    torvel_main::State().MapControlsOn = true;  // switched on in the settings pane
    // For the first case this is where the keys get built; for the other two it must leave a
    // finished keyboard in place.
    form->MapView().ApplyMapButtons(*form, true);
    EXPECT_TRUE(kb().Built());
    EXPECT_EQ(kb().Key(44)->GetKey(), fromUtf8("Я"));
    // load constructs the new form before it lets go of the old one, so without this two forms
    // would exist at once in the next round.
    form.reset();
  }
}

TEST_F(Keyboard, ShowKeyboardActsOnChangesAndOnItsFirstCall) {
  torvel_main::State().LogModeOn = true;
  Form1& f = load();
  f.ShowKeyboard(0);  // the first call acts although hidden
  EXPECT_EQ(f.OrgKBPNG->Tag, "0");
  // The map buttons go the opposite way to the keyboard: hiding it asks for 1, and showing it
  // below asks for 0.
  EXPECT_EQ(calls, (std::vector<std::string>{"ApplyMapButtons 1"}));
  calls.clear();
  f.ShowKeyboard(0);
  EXPECT_TRUE(calls.empty());

  // Text and tag are filled in so that the opening can be seen to clear them.
  f.tSearch->setText(QString::fromUtf8("кафе"));
  f.SearchModeTag = "adres";
  f.ShowKeyboard(1);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(f.SearchModeTag, "");
  EXPECT_EQ(f.OrgKBPNG->Tag, "1");
  EXPECT_FALSE(f.ucKeyBoard->isHidden());
  EXPECT_EQ(calls, (std::vector<std::string>{"ApplyMapButtons 0"}));
  // The text is put back because a repeated call that acted again would clear it.
  f.tSearch->setText(QString::fromUtf8("кафе"));
  f.ShowKeyboard(1);  // no change
  EXPECT_EQ(text(), fromUtf8("кафе"));

  kb().HideMe();
  EXPECT_TRUE(f.ucKeyBoard->isHidden());
  // Only lines logged by the button clicks should count from here on.
  lines.clear();
  auto* pane = dynamic_cast<CardPane*>(&f.CardPane());
  // The button turns the keyboard over: it is hidden now, so the first click logs 1 and shows it,
  // and the second logs 0 and hides it.
  pane->KeyboardButtonClick(f);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "KeyboardButton    1"), lines.end());
  EXPECT_FALSE(f.ucKeyBoard->isHidden());
  pane->KeyboardButtonClick(f);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "KeyboardButton    0"), lines.end());
  EXPECT_TRUE(f.ucKeyBoard->isHidden());
}

TEST_F(Keyboard, Screens) {
  load();
  expectMatchesGolden(kb().grab().toImage(), "keyboard_cyrillic");
  kb().Key(14)->Press();
  // Taken with no time advanced, while the key still has its pressed picture and lowered caption.
  expectMatchesGolden(kb().grab().toImage(), "keyboard_pressed");
  scheduler.advance(300);
  form->tSearch->clear();
  // Setting the layout also resets the colour that the delivery left on key 14, so no trace of the
  // press gets into the last picture.
  kb().SetLatinLayout();
  expectMatchesGolden(kb().grab().toImage(), "keyboard_latin");
}

}  // namespace
