// Reads arbitrary bytes as the files the engine opens from disk: a whole document file (its header
// first, then the layers and what they refer to) and a picture (JPEG and the other formats the
// toolkit decodes, under the engine's memory limit). The first byte chooses. Nothing may crash,
// hang or allocate past the limit.
#include "engine/document/document_testing.h"
#include "engine/document/utilities.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

const std::string& scratch() {
  static const std::string folder = [] {
    char name[] = "/tmp/files_fuzz_XXXXXX";
    return std::string(::mkdtemp(name));
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (document_testing::useFixedDisplay(), VTXGlobalNS::RegisterEngineTypes(), true);
  (void)ready;
  if (size == 0) return 0;
  const bool picture = data[0] & 1;
  const std::string path = scratch() + (picture ? "/picture.jpg" : "/map.vtx");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  if (picture) {
    VTXGlobalNS::LoadPicture(path);
  } else {
    auto doc = document_testing::Document::create();
    doc->LoadFromFile(path);
  }
  return 0;
}
