// The update program. This build carries its archive packer only: "updater pack" rebuilds the card
// and rubricator archives from the authors' text files; any other command line is refused.
//
// With QELVAR_UNATTENDED=1 (build steps, scripts), or where no display can show a message box, the
// closing message and any failure go to the standard streams instead.

#include <QApplication>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "main/codecs/fixed_values.h"
#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/sys/display.h"
#include "platform/sys/messagebox.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"
#include "updater/ArchivePacker.h"

namespace {

// Exit codes: the packer failed (its message names the file), or the command line asked for
// something this build does not have.
constexpr int kPackFailed = 1;
constexpr int kNotInThisBuild = 2;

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

void tell(int& argc, char** argv, const std::string& utf8, bool failure) {
  if (unattended()) {
    (failure ? std::cerr : std::cout) << utf8 << std::endl;
    return;
  }
  platform::sys::fallBackToOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  // A box nobody can see would wait for ever.
  if (!platform::sys::platformShowsWindows(QGuiApplication::platformName().toStdString())) {
    (failure ? std::cerr : std::cout) << utf8 << std::endl;
    return;
  }
  platform::sys::MessageBoxRequest request;
  request.text = platform::text::fromUtf8(utf8);
  request.title.assign(1, ' ');  // the packer's box has no title of its own
  request.icon = failure ? platform::sys::MsgIcon::Critical : platform::sys::MsgIcon::Information;
  platform::sys::messageBox(request);
}

}  // namespace

int main(int argc, char** argv) {
  // The words are compared at the start of the whole argument text, with case.
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  if (arguments.rfind("pack", 0) != 0) {
    std::cerr << "only pack is available in this build" << std::endl;
    return kNotInThisBuild;
  }

  const platform::settings::Store settings = platform::settings::Store::user();
  const ArchivePacker::PackRoots roots =
      ArchivePacker::RootsFromSettings(settings, programFolder(argc > 0 ? argv[0] : "updater"));
  const ArchivePacker::PackOutcome outcome =
      ArchivePacker::PackRun(roots, fixed_values::archivePasswords(settings), platform::sys::systemClock());
  if (!outcome.ok()) {
    tell(argc, argv, "updater pack: " + outcome.error, true);
    return kPackFailed;
  }
  tell(argc, argv, ArchivePacker::ClosingMessage(outcome.seconds), false);
  return 0;
}
