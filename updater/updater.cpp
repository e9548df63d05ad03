// The update program. The first word of the command line decides what it does: "gen <folder>"
// writes the update list of a release folder, "pack" rebuilds the card and rubricator archives,
// "copy" and "remove" belong to the installation, "server <base>" runs an update from another
// base; anything else runs an update from the program's web site.
//
// With QELVAR_UNATTENDED=1 (build steps, scripts) captions and messages go to standard output, the
// offer starts the downloads by itself, and a run that would wait for "Закрыть" ends: 0 after
// success, 1 after a failure.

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
#include "platform/sys/messagebox.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"
#include "updater/ArchivePacker.h"
#include "updater/UpdateRun.h"
#include "updater/UpdaterWindow.h"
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
  if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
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

int gen(int argc, char** argv, const std::string& folderUtf8) {
  bool lossless = true;
  const std::string folder = platform::text::fromUtf8(folderUtf8, &lossless);
  updater::GenResult result;
  if (lossless) result = updater::GenUpdateTxt(folder, platform::sys::systemClock());
  else result.error = "a name Windows-1251 cannot hold: " + folderUtf8;
  if (unattended()) {
    tell(argc, argv, result.error.empty() ? updater::GenMessage(result.seconds) : "updater gen: " + result.error,
         !result.error.empty());
    return result.error.empty() ? 0 : kFailed;
  }
  QApplication app(argc, argv);
  if (!result.error.empty()) {
    tell(argc, argv, "updater gen: " + result.error, true);
    return kFailed;
  }
  tell(argc, argv, updater::GenMessage(result.seconds), false);
  // The window opens with its row unset; nothing else runs.
  UpdaterWindow window(platform::ui::eventLoopScheduler(), false);
  window.onEnd = [](int code) { QCoreApplication::exit(code); };
  window.show();
  return QApplication::exec();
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
  if (command.word == updater::CommandLine::Gen) return gen(argc, argv, command.rest);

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
  if (command.word == updater::CommandLine::Server) {
    setup.base = command.rest;
    setup.baseNumber = 1;
  }

  const auto listSource = updater::makeUrlSource();
  const auto fileSource = updater::makeUrlSource();
  updater::NoInstaller installer;
  updater::UpdaterRun run(setup, window, *listSource, *fileSource, scheduler, platform::sys::systemClock(), installer);
  window.attach(run);
  window.FillRow(defaultBase);  // the row names the web site, whatever base this run uses

  if (command.word == updater::CommandLine::Copy || command.word == updater::CommandLine::Remove) {
    // The self-replacement steps belong to the installation, which this build does not have.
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
