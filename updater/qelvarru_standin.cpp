// A stand-in for the main program in the installation's tests: it watches the command channel as
// qelvarru does and leaves markers the tests read.
//
//   qelvarru --version            prints the update hash of its own file (old or new build)
//   qelvarru <markers> [--ignore] writes <markers>/ready-<pid>; on "please quit" writes
//                                 <markers>/quit-<pid> and ends, unless --ignore, when it also
//                                 ignores SIGTERM and runs on until it is killed
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/settings/store.h"
#include "updater/update_hash.h"

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--version") {
    std::cout << updater::GetUpdateHashForFile("/proc/self/exe").value_or("?") << std::endl;
    return 0;
  }
  if (first.empty()) return 2;
  const bool ignore = argc > 2 && std::string(argv[2]) == "--ignore";
  if (ignore) ::signal(SIGTERM, SIG_IGN);
  const std::string pid = std::to_string(::getpid());
  std::ofstream(first + "/ready-" + pid) << "ready";
  const platform::settings::Store store = platform::settings::Store::user();
  for (;;) {
    if (store.getSetting("qelvarsite", "main", "command") == "please quit") {
      std::ofstream(first + "/quit-" + pid) << "seen";
      if (!ignore) return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
