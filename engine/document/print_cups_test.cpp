// Printing to a real printer of the system: a CUPS scheduler of the test's own (its socket in a
// temporary folder, a queue whose backend writes each job to a file) stands in for the user's, so
// the whole path runs: the printer dialog's list, the toolkit's print support, the scheduler and
// the backend. Skipped where the CUPS scheduler is not installed.

#include "engine/document/print_prev_dlg.h"

#include "engine/document/document_testing.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

using namespace document_testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kCupsBin = "/usr/lib/cups";

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A CUPS scheduler listening on a socket of its own folder. Its queues' backend "qelvarfile"
// writes job n to jobs/job-n.out.
class PrivateCups {
 public:
  // Only chooses the folder name; nothing is created before start(). The process id keeps test
  // runs going on at the same time apart.
  PrivateCups() : root_(fs::temp_directory_path() / ("qelvar_cups_" + std::to_string(::getpid()))) {}
  ~PrivateCups() { stop(); }

  // Empty when it runs; else why not.
  std::string start() {
    // The reasons to skip are checked before anything is written to disk.
    if (!fs::exists(kCupsd) || !fs::exists(std::string(kCupsBin) + "/backend")) return "the CUPS scheduler is not installed";
    if (::geteuid() != 0) return "a private CUPS scheduler needs the superuser (it runs backends as user lp)";
    fs::remove_all(root_);
    for (const char* sub : {"conf", "spool", "cache", "state", "log", "tmp", "jobs", "bin/backend"})
      fs::create_directories(root_ / sub);
    // The backend runs as user lp, not as the owner of these folders, so they must be open to all.
    fs::permissions(root_ / "jobs", fs::perms::all);
    fs::permissions(root_ / "tmp", fs::perms::all);
    // ServerBin will point at this folder, so the installed helpers are linked in, except the
    // backends: the only one there is the script written below.
    for (const auto& entry : fs::directory_iterator(kCupsBin))
      if (entry.path().filename() != "backend") fs::create_symlink(entry.path(), root_ / "bin" / entry.path().filename());
    const fs::path backend = root_ / "bin/backend/qelvarfile";
    // Called without arguments the script describes its device. For a job, $1 is the job number,
    // $6 the file if there is one (otherwise the data comes on standard input), and the target
    // folder is what follows the scheme in DEVICE_URI. Writing to .tmp and renaming to .out keeps
    // jobs() from reading a half-written file.
    std::ofstream(backend) << "#!/bin/sh\n"
                              "if [ $# -eq 0 ]; then echo 'direct qelvarfile \"Unknown\" \"Test file printer\"'; exit 0; fi\n"
                              "folder=\"${DEVICE_URI#qelvarfile:}\"\n"
                              "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$folder/job-$1.tmp\" &&\n"
                              "mv \"$folder/job-$1.tmp\" \"$folder/job-$1.out\"\n";
    // Others need read and execute because the script runs as lp; only the owner may write.
    fs::permissions(backend, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    socket_ = (root_ / "cups.sock").string();
    // Listens only on the socket in the private folder, and the open policy lets lpadmin work
    // without a password.
    std::ofstream(root_ / "conf/cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
        "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n";
    // Sends the spool, cache, state, temporary files and logs to the private folder, away from the
    // system's own queues.
    std::ofstream(root_ / "conf/cups-files.conf")
        << "ServerRoot " << (root_ / "conf").string() << "\nRequestRoot " << (root_ / "spool").string()
        << "\nCacheDir " << (root_ / "cache").string() << "\nStateDir " << (root_ / "state").string()
        << "\nTempDir " << (root_ / "tmp").string() << "\nErrorLog " << (root_ / "log/error_log").string()
        << "\nAccessLog " << (root_ / "log/access_log").string() << "\nPageLog " << (root_ / "log/page_log").string()
        << "\nPrintcap " << (root_ / "state/printcap").string() << "\nServerBin " << (root_ / "bin").string()
        << "\nDataDir /usr/share/cups\n";
    // With -f the scheduler stays in the foreground, so pid_ is the scheduler itself and stop()
    // can signal it and wait for it.
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string conf = (root_ / "conf/cupsd.conf").string(), files = (root_ / "conf/cups-files.conf").string();
      ::execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) return "cannot start the CUPS scheduler";
    // Waits up to 100 × 50 ms = 5 s. If the program could not be executed no socket appears, and
    // the check below reports it.
    for (int i = 0; i < 100 && !fs::exists(socket_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(socket_)) return "the CUPS scheduler did not open its socket: " + slurp(root_ / "log/error_log");
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    return {};
  }

  // The arguments go to the shell as written, so a caller must quote anything special to it. True
  // means that lpadmin exited with 0.
  bool admin(const std::string& arguments) const {
    return std::system(("CUPS_SERVER='" + socket_ + "' lpadmin " + arguments + " >/dev/null 2>&1").c_str()) == 0;
  }
  // After -p, the -E option enables the queue and lets it accept jobs. The scheme of the -v
  // address picks the backend, and the rest tells it the folder.
  bool addPrinter(const std::string& name) const {
    return admin("-p " + name + " -E -v qelvarfile:" + (root_ / "jobs").string());
  }

  // The jobs written so far, waiting up to `seconds` for `count` of them.
  std::vector<std::string> jobs(std::size_t count, int seconds = 20) const {
    std::vector<std::string> found;
    // Looks every 100 ms, 201 times for the default 20 s. On timeout it returns what there is, so
    // callers must check the size. The order is that of the directory, not of job numbers.
    for (int i = 0; i <= seconds * 10; ++i) {
      found.clear();
      for (const auto& entry : fs::directory_iterator(root_ / "jobs"))
        if (entry.path().extension() == ".out") found.push_back(slurp(entry.path()));
      if (found.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
  }

  // Can be called again, since pid_ is reset. Waiting for the scheduler to end before deleting
  // keeps it from writing into a folder being removed.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    // The error-code overload does not throw on a file-system error, which matters because the
    // destructor calls this.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
  std::string socket_;
  pid_t pid_ = -1;
};

class CupsPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cups_ = new PrivateCups;
    why_ = cups_->start();
    // why_ keeps the first failure, and any text in it makes SetUp skip each test of the suite.
    if (why_.empty() && !cups_->addPrinter("QelvarTest")) why_ = "lpadmin could not add the test printer";
    platform::ui::ensureWidgetsApp();
  }
  static void TearDownTestSuite() {
    // The destructor stops the scheduler and removes its folder.
    delete cups_;
    cups_ = nullptr;
  }
  void SetUp() override {
    if (!why_.empty()) GTEST_SKIP() << "no CUPS printer for the test: " << why_;
    f.doc->Reset();
    dlg = std::make_unique<CPrintPrevDlg>(f.doc.get());
    dlg->SetMessageSink([this](const std::string& m) { messages.push_back(m); });
    dlg->SetTitleSource([] { return std::string("Map"); });
    // Accepts the dialog at once in place of showing it, so no test waits for a user.
    dlg->SetRunner([](CPrintPrevDlg& d) {
      d.accept();
      return d.result();
    });
  }

  static PrivateCups* cups_;
  static std::string why_;
  Fixture f;
  std::unique_ptr<CPrintPrevDlg> dlg;
  std::vector<std::string> messages;
};

PrivateCups* CupsPrint::cups_ = nullptr;
std::string CupsPrint::why_;

TEST_F(CupsPrint, ThePrinterDialogListsTheSystemsPrintersAndChoosesOne) {
  // An exact match: a printer from any other scheduler, or a queue left by another test, would
  // fail it.
  EXPECT_EQ(SystemPrinters(), std::vector<std::string>{"QelvarTest"});
  PrinterChoice current;
  current.file = "/tmp/print.pdf";
  QStringList listed;
  // Starts as true so that the check below fails if the callback never ran.
  bool fileEnabledForPrinter = true;
  // Must be queued before ChoosePrinter, which blocks in the modal dialog's own event loop; the
  // callback runs inside that loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* printers = dialog->findChild<QComboBox*>("printer");
    ASSERT_NE(printers, nullptr);
    for (int i = 0; i < printers->count(); ++i) listed << printers->itemText(i);
    // Entry 0 is the file printer, so 1 is the first system printer.
    printers->setCurrentIndex(1);
    fileEnabledForPrinter = dialog->findChild<QLineEdit*>("file")->isEnabled();
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  const std::optional<PrinterChoice> chosen = ChoosePrinter(nullptr, current);
  EXPECT_EQ(listed, (QStringList{"File (PDF or PNG)", "QelvarTest"}));
  EXPECT_FALSE(fileEnabledForPrinter) << "the file is only for the file printer";
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->printer, "QelvarTest");
  // The file name from the current choice is kept although a real printer was chosen.
  EXPECT_EQ(chosen->file, "/tmp/print.pdf");
}

TEST_F(CupsPrint, APosterGoesToThePrinterAsOneJobOfOnePagePerSheet) {
  PrinterChoice choice;
  choice.printer = "QelvarTest";
  choice.dpi = 150;
  dlg->SetPrinterChoice(choice);
  const PrinterProperties p = MakePrintTarget(choice)->Properties();
  EXPECT_EQ(p.name, "QelvarTest");
  EXPECT_GT(p.printableWidth, 0);
  EXPECT_GT(p.pageHeight, p.pageWidth) << "portrait";
  dlg->SetSheets(2, 1);
  ASSERT_TRUE(dlg->PrintRect({0, 0, 0.4, 0.3})) << (messages.empty() ? "" : messages.back());
  // Printing returns before the backend has written its file, so this waits for the first finished
  // job.
  const std::vector<std::string> jobs = cups_->jobs(1);
  ASSERT_EQ(jobs.size(), 1u) << "the scheduler's backend wrote no job";
  const QString text = QString::fromLatin1(jobs[0].data(), static_cast<int>(jobs[0].size()));
  EXPECT_TRUE(text.startsWith("%PDF")) << text.left(20).toStdString();
  // Counts page objects and leaves out the /Pages tree node. Two sheets by one must give 2 pages
  // in the one job.
  EXPECT_EQ(text.count(QRegularExpression("/Type\\s*/Page\\b(?!s)")), 2);
}

TEST_F(CupsPrint, APrinterThatIsGoneIsNoPrint) {
  // Uses a queue of its own, so that QelvarTest stays in place for the other tests.
  ASSERT_TRUE(cups_->addPrinter("QelvarGone"));
  PrinterChoice choice;
  choice.printer = "QelvarGone";
  dlg->SetPrinterChoice(choice);
  // Removed only after the dialog has taken the choice, so the loss has to be noticed when
  // printing starts.
  ASSERT_TRUE(cups_->admin("-x QelvarGone"));
  EXPECT_FALSE(dlg->PrintRect({0, 0, 0.4, 0.3}));
}

}  // namespace
