// Reads arbitrary bytes as the installation journal (update/.install) that a start finds after an
// installation was stopped half-way: whatever it names, recovery finishes, rolls back or refuses,
// and touches nothing outside the program folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "updater/install.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string root = [] {
    char name[] = "/tmp/journal_fuzz_XXXXXX";
    return std::string(::mkdtemp(name));
  }();
  static const std::string outside = [] {
    char name[] = "/tmp/journal_fuzz_outside_XXXXXX";
    const std::string made = ::mkdtemp(name);
    std::ofstream(made + "/keep", std::ios::binary) << "keep";
    return made;
  }();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::create_directories(root + "/update", ec);
  std::ofstream(root + "/qelvarru", std::ios::binary) << "old program";
  std::ofstream(root + "/update/qelvarru", std::ios::binary) << "new program";
  std::ofstream(root + "/update/.install", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::string error;
  updater::Installation(root, updater::realInstallFs()).Recover(&error);
  if (!std::filesystem::exists(outside + "/keep")) __builtin_trap();
  return 0;
}
