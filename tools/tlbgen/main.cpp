// tlbgen <description> <output folder> <header include path> [--import <description>]...
//
// Reads a type library description (and the descriptions it imports), checks it whole, and writes
// <output folder>/<header include path> with its .cpp, _stubs.h and _enums.h beside it. On any fault it
// prints "<file>:<line>: <message>" and writes nothing.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/tlbgen/model.h"

namespace fs = std::filesystem;

namespace {

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Writes through a temporary name so that a reader never sees half a file.
bool writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!(out << text)) return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  return !ec;
}

tlbgen::Library load(const std::string& path) {
  std::string text;
  if (!readFile(path, text)) throw tlbgen::DataError(0, "cannot be read");
  return tlbgen::parse(text, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tlbgen <description> <output folder> <header path> [--import <description>]...\n");
    return 2;
  }
  const std::string input = argv[1];
  const fs::path outDir = argv[2];
  const std::string headerPath = argv[3];
  std::string current = input;
  try {
    std::vector<tlbgen::Library> imports;
    for (int i = 4; i + 1 < argc; i += 2) {
      if (std::string(argv[i]) != "--import") throw tlbgen::DataError(0, std::string("unknown option ") + argv[i]);
      current = argv[i + 1];
      imports.push_back(load(current));
      tlbgen::check(imports.back(), {});
    }
    current = input;
    const tlbgen::Library lib = load(input);
    for (const auto& i : lib.imports) {
      bool found = false;
      for (const auto& l : imports) found = found || l.name == i.library;
      if (!found) throw tlbgen::DataError(i.line, "imported library '" + i.library + "' was not given with --import");
    }
    tlbgen::check(lib, imports);
    const std::string name = fs::path(input).filename().string();
    const tlbgen::Output out = tlbgen::emit(lib, imports, headerPath, name);
    const fs::path header = outDir / headerPath;
    const fs::path stem = header.parent_path() / header.stem();
    if (!writeFile(outDir / tlbgen::enumsHeaderPath(headerPath), out.enums) || !writeFile(header, out.header) ||
        !writeFile(stem.string() + ".cpp", out.source) || !writeFile(stem.string() + "_stubs.h", out.stubs)) {
      std::fprintf(stderr, "tlbgen: cannot write into %s\n", outDir.c_str());
      return 1;
    }
    return 0;
  } catch (const tlbgen::DataError& e) {
    std::fprintf(stderr, "%s:%d: %s\n", current.c_str(), e.line, e.what());
    return 1;
  }
}
