// The update program. The first word of the command line decides what it does: "gen <folder>"
// writes the update list of a release folder (signed with "-key <private key file>" after it), "pack" rebuilds the card and rubricator archives,
// "copy" and "remove" belong to the installation, "server <base>" runs an update from another
// base; anything else runs an update from the program's web site.
//
// With QELVAR_UNATTENDED=1 (build steps, scripts) captions and messages go to standard output, the
// offer starts the downloads by itself, and a run that would wait for "Закрыть" ends: 0 after
// success, 1 after a failure. Where no display can show a message box, the message goes to the
// standard streams as well.

#include <QApplication>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "main/codecs/fixed_values.h"
#include "main/shell/web_services.h"
#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/sys/display.h"
#include "platform/sys/messagebox.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"
#include "updater/ArchivePacker.h"
#include "updater/UpdateRun.h"
#include "updater/UpdaterWindow.h"
#include "updater/install.h"
#include "updater/install_run.h"
#include "updater/list_signature.h"
#include "updater/rubricator_pages.h"
#include "updater/update_list.h"
#include "updater/url_source.h"

namespace {

// Exit codes: the packer, `gen` or the run failed (the message says why), or the command line
// cannot be used.
constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;

std::filesystem::path programFolder(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  const std::filesystem::path self =
      n > 0 ? std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n))) : std::filesystem::path(argv0);
  return std::filesystem::absolute(self).parent_path();
}

bool unattended() {
  const char* value = std::getenv("QELVAR_UNATTENDED");
  return value && std::string(value) == "1";
}

void tell(int& argc, char** argv, const std::string& utf8, bool failure, bool withTitle = false) {
  if (unattended()) {
    (failure ? std::cerr : std::cout) << utf8 << std::endl;
    return;
  }
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) {
    platform::sys::fallBackToOffscreenWithoutDisplay();
    app = std::make_unique<QApplication>(argc, argv);
  }
  // A box nobody can see would wait for ever.
  if (!platform::sys::platformShowsWindows(QGuiApplication::platformName().toStdString())) {
    (failure ? std::cerr : std::cout) << utf8 << std::endl;
    return;
  }
  platform::sys::MessageBoxRequest request;
  request.text = platform::text::fromUtf8(utf8);
  if (!withTitle) request.title.assign(1, ' ');  // these boxes have no title of their own
  request.icon = failure ? platform::sys::MsgIcon::Critical : platform::sys::MsgIcon::Information;
  platform::sys::messageBox(request);
}

int pack(int argc, char** argv) {
  const platform::settings::Store settings = platform::settings::Store::user();
  const ArchivePacker::PackRoots roots =
      ArchivePacker::RootsFromSettings(settings, programFolder(argc > 0 ? argv[0] : "updater"));
  const ArchivePacker::PackOutcome outcome =
      ArchivePacker::PackRun(roots, fixed_values::archivePasswords(settings), platform::sys::systemClock());
  if (!outcome.ok()) {
    tell(argc, argv, "updater pack: " + outcome.error, true);
    return kFailed;
  }
  tell(argc, argv, ArchivePacker::ClosingMessage(outcome.seconds), false);
  return 0;
}

int gen(int argc, char** argv, const std::string& folderUtf8, const std::string& keyFile) {
  bool lossless = true;
  const std::string folder = platform::text::fromUtf8(folderUtf8, &lossless);
  updater::GenResult result;
  if (lossless) result = updater::GenUpdateTxt(folder, platform::sys::systemClock(), keyFile);
  else result.error = "a name Windows-1251 cannot hold: " + folderUtf8;
  if (unattended()) {
    tell(argc, argv, result.error.empty() ? updater::GenMessage(result.seconds) : "updater gen: " + result.error,
         !result.error.empty());
    return result.error.empty() ? 0 : kFailed;
  }
  platform::sys::fallBackToOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  if (!result.error.empty()) {
    tell(argc, argv, "updater gen: " + result.error, true);
    return kFailed;
  }
  tell(argc, argv, updater::GenMessage(result.seconds), false);
  // A window nobody can see would wait for ever for its close.
  if (!platform::sys::platformShowsWindows(QGuiApplication::platformName().toStdString())) return 0;
  // The window opens with its row unset; nothing else runs.
  UpdaterWindow window(platform::ui::eventLoopScheduler(), false);
  window.ShowListText(result.text);
  window.onEnd = [](int code) { QCoreApplication::exit(code); };
  window.show();
  return QApplication::exec();
}

// The rubricator page generator: writes the 17 pages and ends.
int rubpages(int argc, char** argv) {
  const platform::settings::Store settings = platform::settings::Store::user();
  const updater::RubPagesFolders folders = updater::RubPagesFoldersFromSettings(
      settings.getSetting("qelvarru", "torvel2009", "Updater.RubPages.IconFolder"),
      settings.getSetting("qelvarru", "torvel2009", "Updater.RubPages.PageFolder"),
      programFolder(argc > 0 ? argv[0] : "updater"));
  const std::string error = updater::RubricatorPageWindow(folders);
  if (!error.empty()) {
    std::cerr << "updater rubpages: " << platform::text::toUtf8(error) << std::endl;
    return kFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The words are compared at the start of the whole argument text, with case.
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  const updater::CommandLine command = updater::ParseCommandLine(arguments);
  if (!command.error.empty()) {
    std::cerr << "updater: " << command.error << std::endl;
    return kBadCommandLine;
  }
  if (command.word == updater::CommandLine::Pack) return pack(argc, argv);
  if (command.word == updater::CommandLine::Gen) return gen(argc, argv, command.rest, command.key);
  if (command.word == updater::CommandLine::RubPages) return rubpages(argc, argv);

  const bool quiet = unattended();
  if (quiet) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::ui::Scheduler& scheduler = platform::ui::eventLoopScheduler();
  const platform::settings::Store settings = platform::settings::Store::user();

  UpdaterWindow window(scheduler, quiet);
  int exitCode = 0;
  bool ended = false;
  window.onEnd = [&exitCode, &ended](int code) {
    exitCode = code;
    ended = true;
    QCoreApplication::exit(code);
  };
  const updater::StartupSettings startup = updater::TakeStartupSettings(settings);

  updater::RunSetup setup;
  const std::filesystem::path folder = programFolder(argv[0]);
  setup.programFolder = platform::sys::systemPath(folder.string()) + platform::sys::kSeparator;
  std::error_code ec;
  setup.developerMachine = std::filesystem::is_directory(folder.parent_path() / "data", ec);
  setup.cartsOnly = startup.cartsOnly;
  setup.unattended = quiet;
  const std::string defaultBase = web_services::readWebServices(settings).updateBase();
  setup.base = defaultBase;
  setup.baseNumber = 2;
  setup.publicKey = settings.getSetting("qelvarru", "torvel2009", updater::kPublicKeySetting);
  if (command.word == updater::CommandLine::Server) {
    setup.base = command.rest;
    setup.baseNumber = 1;
  }

  updater::InstallEnvironment env;
  env.settings = &settings;
  env.unattended = quiet;
  env.windowPosition = [&window] {
    constexpr int kTwipsPerPixel = 15;
    return std::pair<int, int>(window.x() * kTwipsPerPixel, window.y() * kTwipsPerPixel);
  };
  const auto listSource = updater::makeUrlSource();
  const auto fileSource = updater::makeUrlSource();
  updater::FileInstaller installer(scheduler, platform::sys::systemClock(), env);
  updater::UpdaterRun run(setup, window, *listSource, *fileSource, scheduler, platform::sys::systemClock(), installer);
  updater::SelfReplacement selfReplacement(folder.string(), window, scheduler, env);
  window.closeRefused = [&installer, &selfReplacement] { return installer.busy() || selfReplacement.busy(); };
  window.attach(run);
  window.FillRow(defaultBase);  // the row names the web site, whatever base this run uses

  // An installation that was stopped half-way is settled before anything else looks at the files.
  std::string recoveryError;
  const bool settled = updater::Installation(folder.string(), updater::realInstallFs()).Recover(&recoveryError) !=
                       updater::Installation::Recovery::Failed;
  if (!settled) std::cerr << "updater: " << recoveryError << std::endl;

  if (command.word == updater::CommandLine::Copy || command.word == updater::CommandLine::Remove) {
    // "copy <left> <top>": the window opens where the previous program's was (twips).
    const std::string rest = command.rest;
    const std::size_t blank = rest.find(' ');
    const double left = std::atof(rest.substr(0, blank).c_str());
    const double top = blank == std::string::npos ? 0.0 : std::atof(rest.substr(blank + 1).c_str());
    if (left >= 0 && top >= 0 && left < 1e6 && top < 1e6) window.move(static_cast<int>(left / 15), static_cast<int>(top / 15));
    if (command.word == updater::CommandLine::Copy) selfReplacement.CopyStep();
    else selfReplacement.RemoveStep();
  } else if (!settled) {
    run.Halt(updater::captions::CannotApply, kFailed, true);
  } else {
    run.Start();
  }
  if (ended) return exitCode;  // before the loop runs (another run holds the lock)
  if (startup.minimised) window.showMinimized();
  else window.show();
  const int code = QApplication::exec();
  return ended ? exitCode : code;
}
