// testsite [--port <n>] [--files <folder>] [--hostile <path>=<mode>]… [--configure]
// testsite dump <folder>
//
// Runs the test site on 127.0.0.1 until interrupted. --files serves a folder under /downloads/;
// --hostile makes a path misbehave (modes as in testsite.h); --configure points the program's host
// settings (the user's settings file) at this site, so qelvarru and updater talk to it.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "main/shell/web_services.h"
#include "platform/settings/store.h"
#include "tools/testsite/fixtures.h"
#include "tools/testsite/testsite.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: testsite [--port <n>] [--files <folder>] [--hostile <path>=<mode>]... [--configure]\n"
               "       testsite dump <folder>\n"
               "modes: slow[:<bytes>:<ms>] hang truncated oversized wrong-length garbage reset\n"
               "       redirect-loop status:<code> split[:<ms>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) {
    if (!testsite::fixtures::dump(argv[2])) {
      std::fprintf(stderr, "testsite: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  testsite::Options options;
  std::vector<std::pair<std::string, testsite::Fault>> faults;
  bool configure = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue) {
      const long port = std::strtol(argv[++i], nullptr, 10);
      if (port < 0 || port > 65535) return usage();
      options.port = std::uint16_t(port);
    } else if (arg == "--files" && hasValue) {
      options.files = argv[++i];
    } else if (arg == "--hostile" && hasValue) {
      const std::string hostile = argv[++i];
      const auto eq = hostile.find('=');
      const auto fault = eq == std::string::npos ? std::nullopt : testsite::parseFault(hostile.substr(eq + 1));
      if (!fault || hostile[0] != '/') return usage();
      faults.emplace_back(hostile.substr(0, eq), *fault);
    } else if (arg == "--configure") {
      configure = true;
    } else {
      return usage();
    }
  }

  // Signals are taken by sigwait below, so they must not end the process first.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  try {
    testsite::Site site(options);
    for (const auto& [path, fault] : faults) site.setFault(path, fault);
    if (configure) {
      web_services::WebServices services;
      const std::string base = "http://127.0.0.1:" + std::to_string(site.port());
      services.siteHost = "127.0.0.1";
      services.sitePort = site.port();
      services.weatherUrl = services.ratesUrl = services.regNumUrl = services.newsPromUrl = base;
      const auto store = platform::settings::Store::user();
      if (!web_services::saveWebServices(store, services)) {
        std::fprintf(stderr, "testsite: cannot write the settings file %s\n", store.file().c_str());
        return 1;
      }
      std::printf("settings in %s point at this site\n", store.file().c_str());
    }
    std::printf("%s\n", site.url().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
