// comreg [-u] <lib.so>
// Registers an in-process server library in the user's classes root (the settings store, or the
// file named by QELVAR_SETTINGS_FILE), or with -u unregisters it. The library must pass the load
// policy: owned by the user or root, not writable by group or others.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/registry.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: comreg [-u] <server library>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  const char* library = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0 && !unregister) {
      unregister = true;
    } else if (!library && argv[i][0] != '-') {
      library = argv[i];
    } else {
      return usage();
    }
  }
  if (!library) return usage();

  // The library finds its own path when it registers, so it must be loaded by its absolute path.
  char resolved[PATH_MAX];
  const std::string path = realpath(library, resolved) ? resolved : library;
  const HRESULT hr = platform::com::callServerRegistration(path, unregister);
  if (FAILED(hr)) {
    std::fprintf(stderr, "comreg: %s: %s failed: %s\n", path.c_str(),
                 unregister ? "DllUnregisterServer" : "DllRegisterServer", platform::com::statusText(hr).c_str());
    return 1;
  }
  std::printf("%s %s\n", unregister ? "unregistered" : "registered", path.c_str());
  return 0;
}
