/*
 * Drives the dialog object through a scripted backend that answers in place of a person and logs
 * each call as text, so the tests can check both what reached the backend and what came back into
 * the properties. One scripted choice decides between confirming and cancelling. The fixture
 * resets the shared program state around each test, since the default folder of a file request is
 * read from it. The last test leaves the script aside and runs the toolkit backend's help opening
 * with a replaced launcher.
 */
#include "main/map/Dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/shell/torvel_main.h"
#include "platform/sys/shell.h"

namespace {

using torvel_map::Dialogs;
using torvel_map::FileRequest;
using ::testing::ElementsAre;

// A person at the dialogs: answers with `choice` (a full path) or cancels when it is empty, and
// keeps the last request.
class Person : public torvel_map::DialogsBackend {
 public:
  std::string choice;
  FileRequest seen;
  // Each method logs before it answers, so a cancelled dialog is logged too and an empty list
  // proves that the backend was not reached.
  std::vector<std::string> calls;
  int answer(FileRequest& r) {
    seen = r;
    if (choice.empty()) return 0;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole choice is the name.
    const std::string name = choice.substr(choice.rfind('/') + 1);
    // The choice must be shorter than 255 bytes: the subtraction is unsigned, and takeChoice needs
    // a NUL to stop at. "/srv/in.txt" has 11 bytes and gets 244 NULs.
    r.file = choice + std::string(FileRequest::kBufferLength - choice.size(), '\0');
    r.fileTitle = name + std::string(FileRequest::kBufferLength - name.size(), '\0');
    return 1;
  }
  int OpenFile(FileRequest& r) override {
    calls.push_back("open");
    return answer(r);
  }
  int SaveFile(FileRequest& r) override {
    calls.push_back("save");
    return answer(r);
  }
  bool ChooseColor(std::int32_t, std::int32_t flags, std::uint32_t& colour) override {
    // The flags are logged as they arrive, after ShowColor has masked them.
    calls.push_back("color " + std::to_string(flags));
    if (choice.empty()) return false;
    colour = 0x123456;
    return true;
  }
  bool ChooseFont(std::int32_t, torvel_map::FontChoice& f) override {
    calls.push_back("font " + f.name + " " + std::to_string(f.tenthsOfPoint));
    if (choice.empty()) return false;
    f.name = "Liberation Sans";
    // Not a whole number of points, so the tests see how ShowFont rounds.
    f.tenthsOfPoint = 125;
    f.bold = true;
    return true;
  }
  bool BrowseFolder(std::int32_t, const std::string& top, const std::string&, std::int32_t options,
                    std::string& path) override {
    calls.push_back("folder " + top + " " + std::to_string(options));
    if (choice.empty()) return false;
    path = choice;
    return true;
  }
  // False makes the print dialog fail with an error text; when true, an empty choice is a cancel.
  bool printers = false;
  bool PrintDialog(std::int32_t, std::int32_t, bool& confirmed, std::string& error) override {
    calls.push_back("print");
    if (!printers) {
      error = "no printer";
      return false;
    }
    confirmed = !choice.empty();
    return true;
  }
  void About(std::int32_t, const std::string& app, const std::string&) override {
    // The length is logged because a lone NUL would not show in the text: 1 means the NUL came
    // through, 0 an empty name.
    calls.push_back("about " + std::to_string(app.size()));
  }
  void Warning(const std::string& text, const std::string& title) override {
    calls.push_back("warning " + title + ": " + text);
  }
  bool OpenHelp(const std::string& helpFile) override {
    calls.push_back("help " + helpFile);
    // A page with "missing" in its name plays one that cannot be opened.
    return helpFile.find("missing") == std::string::npos;
  }
};

class DialogsTest : public ::testing::Test {
 protected:
  // The state is global to the program; a known folder is set here and cleared in TearDown so that
  // it does not leak into other tests.
  void SetUp() override {
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = "/opt/qelvarru/";
  }
  void TearDown() override { torvel_main::State() = torvel_main::ProgramState{}; }
  Person person;
};

TEST_F(DialogsTest, TheFileRequestIsLaidOutAsTheRecordWants) {
  Dialogs d(&person);
  d.Filter = "JPEG|*.jpg;*.jpeg;|All|*.*";
  // 0x20 is one of the hook and template bits and must be dropped: 0x32 becomes 0x12.
  d.flags = 0x20 | 0x10 | 0x2;
  d.FileName = "photo.jpg";
  FileRequest r = d.PrepareFileRequest();
  EXPECT_EQ(r.flags, 0x12);
  EXPECT_EQ(r.initialDir, "/opt/qelvarru/");
  // The length is given because the text holds NULs and would otherwise end after "JPEG". The 26
  // bytes of the filter keep their count when the bars turn into NULs, and two more NULs make 28.
  EXPECT_EQ(r.filter, std::string("JPEG\0*.jpg;*.jpeg;\0All\0*.*\0\0", 28));
  ASSERT_EQ(r.file.size(), 255u);
  // 9 bytes of name and 246 NULs fill the 255.
  EXPECT_EQ(r.file, "photo.jpg" + std::string(246, '\0'));
  EXPECT_EQ(r.fileTitle, std::string(255, '\0'));
  d.InitDir = "/home/x";
  EXPECT_EQ(d.PrepareFileRequest().initialDir, "/home/x");
}

TEST_F(DialogsTest, SaveTakesTheChoiceOrReportsACancelThroughCancelError) {
  Dialogs d(&person);
  person.choice = "/home/x/pictures/a.jpg";
  d.ShowSave();
  EXPECT_FALSE(d.CancelError);
  EXPECT_EQ(d.FileName, "/home/x/pictures/a.jpg");
  EXPECT_EQ(d.FileTitle, "a.jpg");

  person.choice.clear();
  d.ShowSave();
  EXPECT_TRUE(d.CancelError);
  // A cancel returns before takeChoice, so the earlier name stays.
  EXPECT_EQ(d.FileName, "/home/x/pictures/a.jpg");
  // The next save starts clear again.
  person.choice = "/tmp/b.jpg";
  d.ShowSave();
  EXPECT_FALSE(d.CancelError);
  EXPECT_EQ(d.FileTitle, "b.jpg");

  // A name the buffer cannot hold never reaches the dialog.
  d.FileName = std::string(256, 'n');
  // Earlier saves are in the log; it has to be empty for the check below to mean anything.
  person.calls.clear();
  d.ShowSave();
  EXPECT_TRUE(d.CancelError);
  EXPECT_TRUE(person.calls.empty());
  EXPECT_EQ(d.FileName, std::string(256, 'n'));
}

TEST_F(DialogsTest, OpenColourAndFontThrowOnACancelOnlyWhenAsked) {
  Dialogs d(&person);
  d.FileName = "keep";
  // The scripted choice starts empty, which is a cancel.
  d.ShowOpen();  // cancelled, not asked to report it
  EXPECT_EQ(d.FileName, "keep");
  EXPECT_EQ(d.FileTitle, "");
  d.CancelError = true;
  EXPECT_THROW(d.ShowOpen(), torvel_map::DialogCancelled);
  // ShowOpen reads CancelError but does not change it, unlike ShowSave, so the colour and font
  // dialogs below throw as well.
  EXPECT_TRUE(d.CancelError);
  EXPECT_EQ(d.FileName, "keep");
  EXPECT_THROW(d.ShowColor(), torvel_map::DialogCancelled);
  EXPECT_THROW(d.ShowFont(), torvel_map::DialogCancelled);

  person.choice = "/srv/in.txt";
  d.ShowOpen();
  EXPECT_EQ(d.FileName, "/srv/in.txt");
  EXPECT_EQ(d.FileTitle, "in.txt");
  // Only the low four bits pass: 0x1F becomes 15.
  d.flags = 0x1F;
  d.ShowColor();
  EXPECT_EQ(d.RGBResult, 0x123456u);
  EXPECT_EQ(person.calls.back(), "color 15");
  d.FontName = "Arial";
  d.FontSize = 14;
  d.ShowFont();
  EXPECT_EQ(person.calls.back(), "font Arial 140");
  EXPECT_EQ(d.FontName, "Liberation Sans");
  // 125 tenths divided by 10 in whole numbers is 12; the half point is lost.
  EXPECT_EQ(d.FontSize, 12);
  EXPECT_TRUE(d.Bold);
}

TEST_F(DialogsTest, FolderPrinterHelpAboutAndTheShellDialogs) {
  Dialogs d(&person);
  d.InitDir = "/old";
  EXPECT_EQ(d.ShowFolder("/", "pick"), "/old");
  // With no flags set the options fall back to 1, file-system folders only.
  EXPECT_EQ(person.calls.back(), "folder / 1");
  person.choice = "/new";
  // At 0x1000 or more the masked flags go through unchanged: 0x3001 is 12289.
  d.flags = 0x3001;
  EXPECT_EQ(d.ShowFolder("/", "pick"), "/new");
  EXPECT_EQ(d.InitDir, "/new");
  EXPECT_EQ(person.calls.back(), "folder / 12289");

  d.CancelError = true;
  // The missing printer is handled before CancelError is looked at, so no exception comes even
  // though it is set.
  d.ShowPrinter();  // no printer: a warning, no dialog, nothing thrown
  EXPECT_EQ(person.calls.back(), "warning Printer Error: no printer");
  person.printers = true;
  person.choice.clear();
  EXPECT_THROW(d.ShowPrinter(), torvel_map::DialogCancelled);

  person.calls.clear();
  d.ShowHelp();  // no help file: nothing opens
  // The key is set before the check for an empty help file.
  EXPECT_EQ(d.HelpKey, 257);
  EXPECT_TRUE(person.calls.empty());
  d.HelpFile = "/usr/share/doc/qelvarru/index.html";
  d.ShowHelp();
  d.HelpFile = "/missing/help.html";
  d.ShowHelp();
  EXPECT_THAT(person.calls, ElementsAre("help /usr/share/doc/qelvarru/index.html", "help /missing/help.html",
                                        "warning Help: The help page cannot be opened: /missing/help.html"));
  d.ShowAbout();
  EXPECT_EQ(person.calls.back(), "about 1");  // an empty name goes as one NUL
  person.calls.clear();
  EXPECT_EQ(d.ShowFormat(0, 0, 0), -2);
  d.ShowShutDown();
  d.ShowRestart();
  d.ShowRun();
  d.ShowIcon(true);
  d.ShowObjectProp("x", "");
  // The log was cleared after the about box, so this shows that none of the shell dialogs calls
  // the backend.
  EXPECT_TRUE(person.calls.empty());
}

// The toolkit's backend hands a help page to the desktop's opener: an address as it is, a local
// page by its absolute path; a page that is not there opens nothing.
TEST(QtDialogs, HelpGoesToTheDesktopsOpener) {
  std::vector<std::vector<std::string>> started;
  // Records the command line instead of starting a program, and reports success.
  platform::sys::setLauncher([&started](const std::vector<std::string>& argv, const std::string&) {
    started.push_back(argv);
    return true;
  });
  const std::filesystem::path page = std::filesystem::temp_directory_path() / "qelvar_dialogs_help.html";
  // The file must exist, as a local page that is not there is refused; the temporary stream closes
  // at the end of the statement.
  std::ofstream(page) << "<html></html>";
  const auto backend = torvel_map::QtDialogsBackend();
  EXPECT_TRUE(backend->OpenHelp("https://help.example/index.html"));
  EXPECT_TRUE(backend->OpenHelp(page.string()));
  EXPECT_FALSE(backend->OpenHelp("/no/such/help.html"));
  // The launcher refers to a local list, so it must be taken out before the test ends.
  platform::sys::setLauncher({});
  std::filesystem::remove(page);
  // Two entries for three calls: the absent page never reached the launcher. The assertion also
  // guards the indexing below.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_THAT(started[0], ElementsAre("xdg-open", "https://help.example/index.html"));
  EXPECT_THAT(started[1], ElementsAre("xdg-open", page.string()));
}

}  // namespace
