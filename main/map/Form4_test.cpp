/*
 * Drives the photo viewer, Form4, through its public handlers and widgets and checks what it
 * shows, stores and asks of its surroundings. A fixture gives each viewer a temporary picture
 * folder, a small catalogue, two cards and services that only note what reaches them; timers move
 * only when a test advances the fake scheduler. A test opens a viewer, plays pointer, dialog and
 * download events by hand, then reads widgets, files and notes. One test fetches over HTTP from a
 * local site instead, and the last uses the generated city. Program state is global, so it is
 * reset around the tests.
 */
#include "main/map/Form4.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/cards/card_store.h"
#include "main/map/builtinmapdata.h"
#include "main/map/photo_download.h"
#include "main/map/photo_viewer.h"
#include "tools/testsite/testsite.h"
#include "main/shell/Form1.h"
#include "main/shell/mdlMisc.h"
#include "platform/sys/exit.h"
#include "main/shell/torvel_main.h"
#include "platform/text/cp1251.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

namespace fs = std::filesystem;
using torvel_map::Form4;

// The literals in this source are UTF-8, so Russian text is converted first to the encoding the
// program's strings are compared in.
std::string cp(const char* utf8) { return platform::text::fromUtf8(utf8); }

// Encodes a plain picture in memory. The same helper supplies the files on disk and the replies of
// a download, so both are real JPEG data.
std::string jpeg(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes.toStdString();
}

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of this statement, so the bytes are in the file when
  // the function returns. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A download control that only notes what it is asked.
class NotedDownloads : public torvel_map::DownloadControl {
 public:
  // Owned by the test, not by the control, so the notes can still be read after the viewer has
  // dropped its control.
  std::vector<std::string>* starts;
  explicit NotedDownloads(std::vector<std::string>* s) : starts(s) {}
  // Fetches nothing: a test plays the outcome itself by calling Progress, Complete or Error. The
  // note is the path, one space and the tag.
  void Start(const std::string& path, const std::string& tag) override { starts->push_back(path + " " + tag); }
};

// The save dialog as a person answers it.
class SaveAnswer : public torvel_map::DialogsBackend {
 public:
  std::string choice;  // empty: cancel
  // The request as the viewer filled it in, copied before the answer below overwrites its file
  // name.
  torvel_map::FileRequest seen;
  // Runs inside SaveFile, so it stands for events that reach the viewer while the dialog is still
  // open.
  std::function<void()> whileOpen;
  int saves = 0;
  int OpenFile(torvel_map::FileRequest&) override { return 0; }
  int SaveFile(torvel_map::FileRequest& r) override {
    ++saves;
    seen = r;
    if (whileOpen) whileOpen();
    if (choice.empty()) return 0;
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole choice is then the
    // name.
    const std::string name = choice.substr(choice.rfind('/') + 1);
    // Both names come back padded with NULs to 255 characters: a choice of 30 characters is
    // followed by 225 NULs. The choice must not be longer than 255, as the unsigned subtraction
    // would wrap.
    r.file = choice + std::string(255 - choice.size(), '\0');
    r.fileTitle = name + std::string(255 - name.size(), '\0');
    return 1;
  }
  bool ChooseColor(std::int32_t, std::int32_t, std::uint32_t&) override { return false; }
  bool ChooseFont(std::int32_t, torvel_map::FontChoice&) override { return false; }
  bool BrowseFolder(std::int32_t, const std::string&, const std::string&, std::int32_t, std::string&) override {
    return false;
  }
  bool PrintDialog(std::int32_t, std::int32_t, bool&, std::string&) override { return false; }
  void About(std::int32_t, const std::string&, const std::string&) override {}
  void Warning(const std::string&, const std::string&) override {}
};

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made.
    platform::ui::ensureWidgetsApp();
    char tmpl[] = "/tmp/form4_test_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a string literal.
    root = ::mkdtemp(tmpl);
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root.string() + "/";
    large = root / "photo" / "640x400";
    fs::create_directories(large);
    // Slot 3: a photo by a card; slot 5: by a person, with a description; slot 6: no large picture.
    photos.slot(3) = {"0a1b2c3d", "G00042", "", cp("4 июля 2005"), cp("61 кбайт")};
    // The fields are id, author, description, date and size. The slot number matters too, since
    // the main caption ends with it.
    photos.slot(5) = {"0a1b2c3e", cp("Ирина Белова"), cp("вид с моста"), cp("8 июля 2009"), cp("80 кбайт")};
    photos.slot(6) = {"6c81a4ef", "", "", "", cp("122 кбайт")};
    for (const char* id : {"0a1b2c3d", "0a1b2c3e"}) write(large / (std::string(id) + ".jpg"), jpeg(640, 400, Qt::green));
    // This card comes first so that the author's card is number 2; a lookup that just returned the
    // first card would be noticed.
    CartRecord other;
    other.CartId = "CA0001";
    other.Name = "other";
    carts.Append(other);
    CartRecord house;
    house.CartId = "G00042";
    house.Name = cp("ул. Школьная, 1");
    carts.Append(house);
  }
  void TearDown() override {
    // The viewer holds pointers to the fixture's catalogue, cards and scheduler, so it goes before
    // anything else is taken down.
    viewer.reset();
    torvel_main::State() = torvel_main::ProgramState{};
    // One test takes the write permission from this folder. Without getting it back, remove_all
    // could not delete the files inside.
    fs::permissions(large, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }
  std::unique_ptr<Form4> make(bool withDownloads = true) {
    torvel_map::Form4Services s;
    s.scheduler = &scheduler;
    s.photos = &photos;
    s.carts = &carts;
    s.SetMainCaption = [this](const std::string& c) { caption = c; };
    s.SetFoundCarts = [this](std::int32_t i) { found.push_back(i); };
    // A fixed clock lets the tests compare the whole main caption.
    s.Now = [] { return std::string("18.12.2026 7:00:00"); };
    // Without downloads the factory stays an empty function, which is how the viewer learns that
    // it has no control.
    if (withDownloads) s.MakeDownloadControl = [this] {
      auto c = std::make_unique<NotedDownloads>(&starts);
      // The viewer owns the control. This plain pointer is for playing replies and must not be
      // used once that viewer has closed or been replaced.
      control = c.get();
      return c;
    };
    s.dialogs = &dialogs;
    return std::make_unique<Form4>(std::move(s));
  }
  Form4& open(const std::string& list, const std::string& id, bool withDownloads = true) {
    // Replaces an earlier viewer, so a reference returned by a former call dangles from here on.
    viewer = make(withDownloads);
    // Qt reports a child widget as visible only while its window is shown, so the checks on
    // isVisible depend on this call.
    viewer->show();
    viewer->CurrentPhotoList = list;
    viewer->ShowPhoto(id);
    return *viewer;
  }
  std::vector<int> tops() {
    std::vector<int> out;
    // Thumbnails count from 1, and element 0 stands for no photo of the list.
    for (std::size_t i = 1; i < viewer->imgThumb.size(); ++i) out.push_back(viewer->imgThumb[i]->y());
    return out;
  }
  // Builds n distinct ids of eight characters, separated by spaces: ids(3) is "0a1b2ca0 0a1b2cb0
  // 0a1b2cc0". None of them is in the catalogue or on disk.
  static std::string ids(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + std::string("0a1b2c") + char('a' + i) + "0";
    return out;
  }
  // Collects the indexes of the lit cells in rising order, so a result can be compared directly
  // with a written list.
  std::vector<int> lit() {
    std::vector<int> out;
    for (int k = 0; k < Form4::kCells; ++k)
      if (viewer->PhtProgressPNG[k]->Tag == "1") out.push_back(k);
    return out;
  }
  bool prompting() { return viewer->lblPrompt->isVisible(); }

  fs::path root, large;
  torvel_data::PhotoCatalogue photos;
  CartTable carts;
  platform::ui::FakeScheduler scheduler;
  SaveAnswer dialogs;
  std::vector<std::string> starts;
  NotedDownloads* control = nullptr;
  std::string caption;
  std::vector<std::int32_t> found;
  // Declared last and so destroyed first, before the members its services point to.
  std::unique_ptr<Form4> viewer;
};

TEST_F(Viewer, AFramelessCentredWindowWithItsColumnAtRest) {
  Form4& v = open(ids(3), "nothing");
  EXPECT_EQ(v.size(), QSize(860, 540));
  EXPECT_TRUE(v.windowFlags() & Qt::FramelessWindowHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(v.geometry().center(), screen.center());
  // Thumbnails stand 68 pixels apart, starting at 25: 25, 93, 161.
  EXPECT_EQ(tops(), (std::vector<int>{25, 93, 161}));
  // Three steps of 68 less the 8 pixels that would follow the last thumbnail: 3 * 68 - 8 = 196.
  EXPECT_EQ(v.ThumbColumnHeight, 196);
  EXPECT_FALSE(v.picThumbTop->isVisible());
  EXPECT_FALSE(v.picThumbBottom->isVisible());
  // An id not in the list leaves the photo area as the load left it.
  EXPECT_EQ(v.CurrentPhotoId, "12");
  EXPECT_TRUE(starts.empty());
}

TEST_F(Viewer, EightThumbnailsScrollToTheirEndAndSevenNeverMove) {
  Form4& v = open(ids(8), "nothing");
  // 8 * 68 - 8 = 536. From a top of 25 the column would end at 561, below the window's 540, so it
  // has to scroll.
  EXPECT_EQ(v.ThumbColumnHeight, 536);
  EXPECT_FALSE(v.picThumbTop->isVisible());
  EXPECT_TRUE(v.picThumbBottom->isVisible());
  v.ScrollThumbs(540);  // a step of 11
  // The first step is taken at once, without waiting for the timer: 25 - 11 = 14.
  EXPECT_EQ(v.ThumbColumnTop, 14);
  scheduler.advance(30 * 10);
  // Steps of 11 from 14 give 3, -8, -19 and then -30, so the last one is cut short. At -21 the
  // column ends at -21 + 536 = 515, leaving the same 25 pixels below as it had above at rest.
  EXPECT_EQ(v.ThumbColumnTop, -21);
  // The eighth thumbnail lies seven steps under the column's top: -21 + 7 * 68 = 455.
  EXPECT_EQ(tops().back(), 455);
  EXPECT_TRUE(v.picThumbTop->isVisible());
  EXPECT_FALSE(v.picThumbBottom->isVisible());
  v.Surface_MouseMove(400, 300);  // the stop value ends the scroll
  EXPECT_EQ(v.ThumbScrollDirection, "");

  // Over the strips: six pixels a step either way.
  v.picThumbTop->onMouseMove({});
  // One step at once, -21 + 6, and the next only after the timer's 30 ms.
  EXPECT_EQ(v.ThumbColumnTop, -15);
  scheduler.advance(30);
  EXPECT_EQ(v.ThumbColumnTop, -9);
  v.picThumbBottom->onMouseMove({});
  EXPECT_EQ(v.ThumbColumnTop, -15);
  // Stops the strip's scroll, so the column rests at -15 for the edge checks that follow.
  v.ScrollThumbs(100);

  // Near the top edge: no movement until the pointer comes closer.
  v.Surface_MouseMove(50, 85);
  // The direction is already set here although the step is still zero: three timer periods leave
  // the column where it was.
  EXPECT_EQ(v.ThumbScrollDirection, "down");
  scheduler.advance(90);
  EXPECT_EQ(v.ThumbColumnTop, -15);
  v.Surface_MouseMove(50, 60);
  scheduler.advance(30);
  // Closer to the edge one period moves three pixels, half of what the strips do: -15 + 3 = -12.
  EXPECT_EQ(v.ThumbColumnTop, -12);
  // Outside the column's band the pointer only stops the scroll.
  v.Surface_MouseMove(300, 60);
  EXPECT_EQ(v.ThumbScrollDirection, "");

  // This destroys the viewer behind v, so the checks below go through the fixture's pointer. Seven
  // thumbnails end at 25 + 468 = 493 and fit in the window.
  open(ids(7), "nothing");
  viewer->ScrollThumbs(540);
  scheduler.advance(300);
  EXPECT_EQ(viewer->ThumbColumnTop, 25);
  EXPECT_FALSE(viewer->picThumbBottom->isVisible());
}

TEST_F(Viewer, ProgressLightsTheCellsOfItsShare) {
  Form4& v = open("6c81a4ef", "6c81a4ef");
  v.PhtDwnldPNG_Click();
  ASSERT_EQ(starts.size(), 1u);
  struct Case {
    int percent;
    std::vector<int> cells;
  } cases[] = {{0, {0}},  {4, {0}}, {5, {0, 1}}, {50, {0, 1, 2, 3, 4, 5, 6}},
               {100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {120, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
               {-5, {0}}};
  // The highest lit cell is 0 at 4 percent, 1 at 5, 6 at 50 and 11 at 100. Values outside 0 to 100
  // are held to the ends: 120 lights what 100 does, and -5 what 0 does.
  for (const auto& c : cases) {
    // Without the restart, cells lit by an earlier, larger share could still be lit when a smaller
    // one is checked.
    v.PhtDwnldPNG_Click();  // a new download: every cell grey again
    control->Progress("6c81a4ef", c.percent, 0, 0);
    EXPECT_EQ(lit(), c.cells) << c.percent;
  }
  // A tag that was never started lights nothing.
  v.PhtDwnldPNG_Click();
  control->Progress("ffffffff", 100, 0, 0);
  EXPECT_TRUE(lit().empty());
}

TEST_F(Viewer, TitleAuthorAndTheAuthorsCard) {
  Form4& v = open("0a1b2c3d 0a1b2c3e", "0a1b2c3d");
  // This photo has no description, so its title is the date alone, with no comma after it.
  EXPECT_EQ(v.TitleText(), cp("4 июля 2005"));
  EXPECT_EQ(v.lblAuthor->text().toStdU16String(), platform::text::toUtf16(cp("ул. Школьная, 1")));
  // The author field holds a card number found among the cards, so the label shows the card's name
  // and acts as a link.
  EXPECT_TRUE(v.AuthorIsLink());
  EXPECT_TRUE(v.lblAuthor->font().underline());
  EXPECT_TRUE(v.lblAuthorS->font().underline());
  EXPECT_EQ(v.lblAuthor->palette().color(QPalette::WindowText), QColor(150, 181, 227));
  EXPECT_EQ(caption, "18.12.2026 7:00:00 - 3");
  EXPECT_TRUE(v.imgPhoto->isVisible());
  v.lblAuthor_Click();
  // Cards are reported by position counted from 1, and the author's card was appended second.
  EXPECT_EQ(found, (std::vector<std::int32_t>{2}));

  // Thumbnails are chosen by their place in the list, so 2 is the second id, whose author is a
  // person without a card.
  v.Thumb_MouseDown(2);
  EXPECT_EQ(v.TitleText(), cp("8 июля 2009, вид с моста"));
  EXPECT_FALSE(v.AuthorIsLink());
  EXPECT_FALSE(v.lblAuthor->font().underline());
  EXPECT_EQ(v.lblAuthor->palette().color(QPalette::WindowText), QColor(191, 193, 198));
  EXPECT_EQ(caption, "18.12.2026 7:00:00 - 5");
  v.lblAuthor_Click();
  // The single entry is the one from the first click: a plain name reports no card.
  EXPECT_EQ(found.size(), 1u);
  // The title sits centred on y 36 and its shadow one pixel lower.
  EXPECT_EQ(v.lblTitle->y() + v.lblTitle->height() / 2, 36);
  EXPECT_EQ(v.lblTitleS->y(), v.lblTitle->y() + 1);
}

TEST_F(Viewer, AMissingPictureIsOfferedFetchedStoredAndShown) {
  Form4& v = open("6c81a4ef", "6c81a4ef");
  EXPECT_TRUE(prompting());
  EXPECT_EQ(v.PromptText(), cp("Для просмотра фотографии необходимо загрузить её из Интернет.\r\n\r\nРазмер файла: 122 кбайт"));
  EXPECT_TRUE(v.PhtDwnldPNG->isVisible());
  // Automatic download is off by default, so nothing is asked for before the button is pressed.
  EXPECT_TRUE(starts.empty());
  v.PhtDwnldPNG_Click();
  // The photo id serves as the tag, by which later replies are matched to the download that was
  // started.
  EXPECT_EQ(starts, (std::vector<std::string>{"/downloads/photo/640x400/6c81a4ef.jpg 6c81a4ef"}));
  EXPECT_FALSE(prompting());
  EXPECT_TRUE(v.PhtProgressPNG[0]->isVisible());
  control->Complete("6c81a4ef", jpeg(640, 400, Qt::red));
  EXPECT_TRUE(fs::exists(large / "6c81a4ef.jpg"));
  // No partial file may remain beside the finished picture.
  EXPECT_FALSE(fs::exists(large / "6c81a4ef.jpg.part"));
  EXPECT_TRUE(v.imgPhoto->isVisible());
  EXPECT_FALSE(v.PhtProgressPNG[0]->isVisible());
  // A completion nobody started is ignored.
  control->Complete("0a1b2c3d", jpeg(640, 400, Qt::blue));
  // The picture on disk is green and the ignored reply was blue. JPEG is lossy, so the check is
  // for a strong green and not an exact colour.
  EXPECT_EQ(QImage(QString::fromStdString((large / "0a1b2c3d.jpg").string())).pixelColor(5, 5).green() > 200, true);
}

TEST_F(Viewer, BrokenRepliesWriteNothingAndLeaveThePrompt) {
  const std::string good = jpeg(640, 400, Qt::red);
  // Three ways to fail: a page that is no JPEG at all, a JPEG without the two bytes of its end
  // marker, and an empty reply.
  const std::string replies[] = {"<html><body>Not found</body></html>", good.substr(0, good.size() - 2), ""};
  Form4& v = open("6c81a4ef", "6c81a4ef");
  for (const std::string& reply : replies) {
    // Each failed reply must leave the viewer able to start the same photo again, so every round
    // begins with a new click.
    v.PhtDwnldPNG_Click();
    control->Complete("6c81a4ef", reply);
    EXPECT_TRUE(prompting());
    EXPECT_FALSE(fs::exists(large / "6c81a4ef.jpg"));
    EXPECT_FALSE(fs::exists(large / "6c81a4ef.jpg.part"));
  }
  v.PhtDwnldPNG_Click();
  control->Error("6c81a4ef");
  EXPECT_TRUE(prompting());
  EXPECT_TRUE(v.PhtDwnldPNG->isVisible());  // the button tries again
  v.PhtDwnldPNG_Click();
  // Three broken replies, one error and this last retry make five starts.
  EXPECT_EQ(starts.size(), 5u);

  // Closed, the window drops its control and its downloads.
  v.imgClose_MouseUp();
  EXPECT_TRUE(v.Closed());
  EXPECT_FALSE(v.HasDownloadControl());
}

TEST_F(Viewer, AutomaticDownloadStartsAtOnceButNotAgainAfterAFailedStore) {
  // Set before the viewer is opened, so the photo shown while loading is covered by the check on
  // starts as well.
  torvel_main::State().PhotoAutoDownloadOn = true;
  Form4& v = open("6c81a4ef", "6c81a4ef");
  // The load's own placeholder id started nothing; the chosen photo started at once.
  EXPECT_EQ(starts, (std::vector<std::string>{"/downloads/photo/640x400/6c81a4ef.jpg 6c81a4ef"}));
  // Missing write permission does not stop root, so the store has to be made to fail in another
  // way under that account.
  if (::geteuid() != 0) {
    fs::permissions(large, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  } else {
    // Root writes into read-only folders: a file in the folder's place stops the store instead.
    fs::remove_all(large);
    write(large, "not a folder");
  }
  // The picture itself is good here; only storing it can fail.
  control->Complete("6c81a4ef", jpeg(640, 400, Qt::red));
  EXPECT_TRUE(prompting());
  EXPECT_EQ(starts.size(), 1u);
  v.Thumb_MouseDown(1);
  // Choosing the photo again must not fetch it again by itself, or a folder that cannot be written
  // would cost a download at every click.
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_TRUE(prompting());
  v.PhtDwnldPNG_Click();  // the visitor may still ask
  EXPECT_EQ(starts.size(), 2u);
}

TEST_F(Viewer, WithoutADownloadControlThePromptHasNoButton) {
  // Even with automatic download on there is nothing to start, so the viewer falls back to the
  // prompt.
  torvel_main::State().PhotoAutoDownloadOn = true;
  Form4& v = open("6c81a4ef", "6c81a4ef", false);
  EXPECT_TRUE(prompting());
  EXPECT_FALSE(v.PhtDwnldPNG->isVisible());
}

TEST_F(Viewer, OddIdsFormNoPathAndLeaveTheViewAsItWas) {
  // The leading, doubled and trailing spaces must not produce empty ids. The odd ones are a
  // relative path and ids of two, seven and nine characters, where a real id has eight.
  Form4& v = open(" 0a1b2c3d  ../../x 12 0a1b2c3 0a1b2c3d9 ", "0a1b2c3d");
  EXPECT_EQ(v.ThumbIds, (std::vector<std::string>{"0a1b2c3d", "../../x", "12", "0a1b2c3", "0a1b2c3d9"}));
  // Odd ids still take a place in the column, so the numbers passed to Thumb_MouseDown match the
  // list.
  EXPECT_EQ(tops(), (std::vector<int>{25, 93, 161, 229, 297}));
  ASSERT_TRUE(v.imgPhoto->isVisible());
  // Switched on so that an odd id taken for a real one would show up as a started download.
  torvel_main::State().PhotoAutoDownloadOn = true;
  for (int i = 2; i <= 5; ++i) {
    v.Thumb_MouseDown(i);
    EXPECT_TRUE(v.imgPhoto->isVisible()) << i;
    EXPECT_FALSE(prompting()) << i;
  }
  EXPECT_TRUE(starts.empty());
  // The current id follows the click although the picture stays the one shown before.
  EXPECT_EQ(v.CurrentPhotoId, "0a1b2c3d9");
  // An empty list gives an empty column.
  open("", "");
  EXPECT_TRUE(tops().empty());
}

TEST_F(Viewer, APictureThatDoesNotDecodeKeepsItsTitleAndBorder) {
  // Overwrites the good picture that SetUp stored under this id.
  write(large / "0a1b2c3e.jpg", "not a jpeg");
  Form4& v = open("0a1b2c3e", "0a1b2c3e");
  EXPECT_FALSE(v.imgPhoto->isVisible());
  EXPECT_TRUE(v.lblTitle->isVisible());
  EXPECT_TRUE(v.lblAuthor->isVisible());
  EXPECT_TRUE(v.imgBorder->isVisible());
  EXPECT_TRUE(fs::exists(large / "0a1b2c3e.jpg"));
}

TEST_F(Viewer, TheAutomaticDownloadBoxWritesItsSetting) {
  Form4& v = open("0a1b2c3d", "0a1b2c3d");
  EXPECT_EQ(v.PhtAutoPNG->Tag, "0");
  v.PhtAutoPNG_Click();
  EXPECT_TRUE(torvel_main::State().PhotoAutoDownloadOn);
  // Read back from the settings file that SetUp named in the environment. The empty default tells
  // a stored "0" from a setting that was never written.
  EXPECT_EQ(mdlMisc::GetAppSetting("PhotoAutoDownload", ""), "1");
  EXPECT_EQ(v.PhtAutoPNG->Tag, "1");
  v.PhtAutoPNG_Click();
  EXPECT_EQ(mdlMisc::GetAppSetting("PhotoAutoDownload", ""), "0");
  EXPECT_EQ(v.PhtAutoPNG->Tag, "0");
}

TEST_F(Viewer, TheSaveHintFollowsThePointer) {
  Form4& v = open("0a1b2c3d", "0a1b2c3d");
  const std::string title = v.TitleText();
  v.Photo_MouseMove(300, 200);
  EXPECT_TRUE(v.pSave->isVisible());
  v.Photo_MouseMove(30, 30);  // on the button
  EXPECT_EQ(v.TitleText(), cp("Сохранить фотографию"));
  v.Photo_MouseMove(300, 200);
  EXPECT_EQ(v.TitleText(), title);
  EXPECT_TRUE(v.pSave->isVisible());
  v.Photo_MouseMove(30, 30);
  // The pointer goes straight from the button to outside the photo, so leaving must both hide the
  // button and bring the title back.
  v.Photo_MouseMove(-5, 200);  // off the photo
  EXPECT_FALSE(v.pSave->isVisible());
  EXPECT_EQ(v.TitleText(), title);
}

TEST_F(Viewer, SavingAsksWhereAndBeforeReplacing) {
  Form4& v = open("0a1b2c3d", "0a1b2c3d");
  bool shownMeanwhile = false;
  dialogs.whileOpen = [&] {
    // The dialog takes the focus: the viewer stays.
    QEvent deactivated(QEvent::ActivationChange);
    // sendEvent delivers the event before it returns, so the next line already sees what the
    // viewer made of it.
    QCoreApplication::sendEvent(&v, &deactivated);
    shownMeanwhile = v.isVisible();
  };
  v.pSave_MouseDown();
  EXPECT_TRUE(shownMeanwhile);
  // The file field may carry NULs after the name, so only the part before the first one is
  // compared.
  EXPECT_EQ(dialogs.seen.file.substr(0, dialogs.seen.file.find('\0')), "qelvarru.example 0a1b2c3d.jpg");
  // The filter holds pairs of description and pattern, each part ended by a NUL, with one more NUL
  // closing the list. The lengths 15 and 6 are given because a string made from a bare literal
  // would stop at its first NUL.
  EXPECT_EQ(dialogs.seen.filter, cp("JPEG (JPG) файлы") + std::string("\0*.jpg;*.jpeg;\0", 15) + cp("Все файлы") +
                                     std::string("\0*.*\0\0", 6));
  EXPECT_EQ(dialogs.seen.title, cp("Укажите место сохранения фотографии"));
  EXPECT_EQ(dialogs.seen.flags, 0x2);
  EXPECT_FALSE(dialogs.seen.initialDir.empty());
  EXPECT_FALSE(fs::exists(root / "copy.jpg"));  // cancelled: nothing copied

  dialogs.choice = (root / "copy.jpg").string();
  // The hook refers to locals of this test and has done its work, so the second save runs without
  // a lost focus.
  dialogs.whileOpen = nullptr;
  v.pSave_MouseDown();
  EXPECT_EQ(fs::file_size(root / "copy.jpg"), fs::file_size(large / "0a1b2c3d.jpg"));

  // Outside the dialog a lost focus hides the window, which keeps its state.
  QEvent deactivated(QEvent::ActivationChange);
  // The same event as during the dialog now hides the window; hidden is not closed, so the current
  // photo is kept.
  QCoreApplication::sendEvent(&v, &deactivated);
  EXPECT_FALSE(v.isVisible());
  EXPECT_EQ(v.CurrentPhotoId, "0a1b2c3d");
}

TEST_F(Viewer, TheMainWindowsLinkLoadsTheWindowAgainAfterItWasClosed) {
  platform::sys::RecordingExit exit;
  CardStore store;
  store.carts = carts;
  Form1Services fs1;
  fs1.scheduler = &scheduler;
  fs1.exit = &exit;
  fs1.cards = &store;
  fs1.mapData.photos = &photos;
  fs1.availableScreen = [] { return QSize(1920, 1080); };
  Form1 main(std::move(fs1));
  torvel_map::Form4Link link([this] { return std::make_unique<NotedDownloads>(&starts); }, &dialogs);
  link.Show(main, "0a1b2c3e 0a1b2c3d", "0a1b2c3d");
  Form4* first = link.Viewer();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->ThumbIds.size(), 2u);
  EXPECT_TRUE(main.windowTitle().endsWith(" - 3"));
  first->lblAuthor_Click();
  EXPECT_EQ(main.FoundCarts.items, (std::vector<std::int32_t>{2}));
  // Hidden by a lost focus, the same window comes back; closed, a new one is loaded.
  first->hide();
  link.Show(main, "0a1b2c3e", "0a1b2c3e");
  // The same pointer proves that a hidden window was reused and not loaded anew.
  EXPECT_EQ(link.Viewer(), first);
  first->imgClose_MouseUp();
  link.Show(main, "0a1b2c3e", "0a1b2c3e");
  EXPECT_NE(link.Viewer(), nullptr);
  // A fresh window is recognised by its state, since a new object may be given the address of a
  // freed one.
  EXPECT_FALSE(link.Viewer()->Closed());
  EXPECT_TRUE(link.Viewer()->HasDownloadControl());
  // Closed by the main window (the kiosk's idle reset) as by its close mark; a second close is nothing.
  link.Close();
  // After Close the link still returns the window, now marked as closed.
  EXPECT_TRUE(link.Viewer()->Closed());
  EXPECT_FALSE(link.Viewer()->isVisible());
  link.Close();
}

// Downloads from a real site of ours through the informers' HTTP control.
TEST_F(Viewer, DownloadsFromTheSiteAreStoredOnlyWhenTheyAreJpegs) {
  testsite::Site site;
  site.putFile("/downloads/photo/640x400/6c81a4ef.jpg", jpeg(640, 400, Qt::red), "image/jpeg");
  site.putFile("/downloads/photo/640x400/6c81a4f0.jpg", "<html>moved</html>", "text/html");
  photos.slot(7) = {"6c81a4f0", "", "", "", cp("5 кбайт")};
  web_services::WebServices address;
  address.siteHost = "127.0.0.1";
  // The site's port is known only once it is running, so it is asked for here.
  address.sitePort = site.port();
  torvel_map::Form4Services s;
  s.photos = &photos;
  s.MakeDownloadControl = [address] { return torvel_map::SiteDownloadControl(nullptr, address); };
  viewer = std::make_unique<Form4>(std::move(s));
  viewer->show();
  viewer->CurrentPhotoList = "6c81a4ef 6c81a4f0";
  // The photo with the bad reply is started first and the good one right after it, so both
  // downloads can be under way together and have to be told apart by tag.
  viewer->ShowPhoto("6c81a4f0");
  viewer->PhtDwnldPNG_Click();
  viewer->Thumb_MouseDown(1);
  viewer->PhtDwnldPNG_Click();
  QElapsedTimer t;
  // One clock bounds both waiting loops, so together they give up after 20 seconds. The loops run
  // Qt events because the replies arrive through them.
  t.start();
  while (!fs::exists(large / "6c81a4ef.jpg") && t.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(fs::exists(large / "6c81a4ef.jpg"));
  EXPECT_TRUE(viewer->imgPhoto->isVisible());
  ASSERT_TRUE(site.waitForRequests(2, std::chrono::seconds(20)));
  while (site.requests("/downloads/photo/640x400/6c81a4f0.jpg").empty() && t.elapsed() < 20'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The site having seen the request does not mean the viewer has seen the reply. These rounds let
  // the reply be handled before the file's absence is taken as proof.
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(fs::exists(large / "6c81a4f0.jpg"));
}

// The sample city's catalogue, cards and pictures as the build generated them.
TEST(ViewerOnTheSampleCity, CatalogueCardsAndMissingPictures) {
  platform::ui::ensureWidgetsApp();
  torvel_main::State() = torvel_main::ProgramState{};
  torvel_main::State().AppFolder = std::string(QELVAR_CITY_FOLDER) + "/";
  torvel_data::PhotoCatalogue photos;
  const auto& seeds = torvel_data::fullMapData().catalogue;
  // Seeds count from 0 and slots from 1, so seeds[0] fills slot 1.
  for (std::size_t i = 0; i < seeds.size(); ++i)
    photos.slot(static_cast<int>(i) + 1) = {torvel_data::orEmpty(seeds[i].photoId), torvel_data::orEmpty(seeds[i].author),
                                            torvel_data::orEmpty(seeds[i].description), torvel_data::orEmpty(seeds[i].date),
                                            torvel_data::orEmpty(seeds[i].size)};
  // The first photo by a card with a date, the first by a person with a date, the first without
  // its large picture.
  int byCard = 0, byPerson = 0, missing = 0;
  // Slots start at 1, so 0 in the three variables means that none was found yet, and the first
  // match is kept.
  for (int s = 1; s <= torvel_data::PhotoCatalogue::kSlots; ++s) {
    const auto& r = photos.slot(s);
    if (r.photoId.empty()) continue;
    // An author of six characters beginning with G is taken as a card number, anything else as a
    // person's name.
    const bool card = r.author.size() == 6 && r.author[0] == 'G';
    const bool there = fs::exists(std::string(QELVAR_CITY_FOLDER) + "/photo/640x400/" + r.photoId + ".jpg");
    if (!byCard && card && there && !r.date.empty()) byCard = s;
    if (!byPerson && !card && there && !r.author.empty() && !r.date.empty()) byPerson = s;
    if (!missing && !there) missing = s;
  }
  ASSERT_TRUE(byCard && byPerson && missing) << QELVAR_CITY_FOLDER;
  // The author's card from its text, as the card reader names it.
  CartTable carts;
  const std::string authorId = photos.slot(byCard).author;
  std::ifstream card(std::string(QELVAR_CITY_DATA) + "/carts/" + authorId + ".txt", std::ios::binary);
  std::string line, name;
  // The file is read as binary, so a carriage return may end the line. For "name=abc\r" the last
  // other character is at index 7, and 7 - 4 = 3 characters are taken from index 5.
  while (std::getline(card, line))
    if (line.rfind("name=", 0) == 0) name = line.substr(5, line.find_last_not_of("\r") - 4);
  ASSERT_FALSE(name.empty());
  CartRecord record;
  record.CartId = authorId;
  record.Name = name;
  carts.Append(record);

  platform::ui::FakeScheduler scheduler;
  std::string caption;
  std::vector<std::int32_t> found;
  std::vector<std::string> starts;
  torvel_map::Form4Services s;
  s.scheduler = &scheduler;
  s.photos = &photos;
  s.carts = &carts;
  s.SetMainCaption = [&](const std::string& c) { caption = c; };
  s.SetFoundCarts = [&](std::int32_t i) { found.push_back(i); };
  s.MakeDownloadControl = [&] { return std::make_unique<NotedDownloads>(&starts); };
  // Declared after everything its services refer to, so it is destroyed first.
  Form4 v(std::move(s));
  v.show();
  // The order fixes the thumbnail numbers used below: 1 by a card, 2 by a person, 3 without its
  // large picture.
  v.CurrentPhotoList = photos.slot(byCard).photoId + " " + photos.slot(byPerson).photoId + " " + photos.slot(missing).photoId;
  v.ShowPhoto(photos.slot(byCard).photoId);
  EXPECT_EQ(v.TitleText(), photos.slot(byCard).date);
  EXPECT_TRUE(v.AuthorIsLink());
  EXPECT_EQ(platform::text::fromUtf16(v.lblAuthor->text().toStdU16String()), name);
  // No clock was supplied here, so only the end of the caption, the slot number, can be foretold.
  EXPECT_TRUE(caption.ends_with(" - " + std::to_string(byCard)));
  EXPECT_TRUE(v.imgPhoto->isVisible());
  v.lblAuthor_Click();
  EXPECT_EQ(found, (std::vector<std::int32_t>{1}));
  v.Thumb_MouseDown(2);
  EXPECT_FALSE(v.AuthorIsLink());
  EXPECT_EQ(platform::text::fromUtf16(v.lblAuthor->text().toStdU16String()), photos.slot(byPerson).author);
  v.Thumb_MouseDown(3);
  EXPECT_EQ(v.PromptText(), platform::text::fromUtf8("Для просмотра фотографии необходимо загрузить её из Интернет.\r\n\r\nРазмер файла: ") +
                                photos.slot(missing).size);
  EXPECT_TRUE(starts.empty());
  // Every entry must have a thumbnail, including the photo whose large picture is missing.
  for (std::size_t i = 1; i < v.imgThumb.size(); ++i) EXPECT_FALSE(v.imgThumb[i]->image().isNull()) << i;
  torvel_main::State() = torvel_main::ProgramState{};
}

}  // namespace
