// Reads arbitrary bytes as the editor's rubricator text file (data/rub/*.txt): whatever the lines,
// the names land in range or are skipped with a log line, never a crash.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "main/cards/card_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = [] {
    char name[] = "/tmp/rubric_fuzz_XXXXXX";
    const std::string made = ::mkdtemp(name);
    ::mkdir((made + "/rub").c_str(), 0700);
    return made;
  }();
  std::ofstream(folder + "/rub/rub1.txt", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CardStore store;
  CardStoreEnv env;
  env.dataFolder = folder;
  env.editorMode = true;
  env.log = [](const std::string&) {};
  torvel_main::LoadRubricatorText(store, env);
  return 0;
}
