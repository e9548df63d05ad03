// citygen: writes the sample city's map tables.
//   citygen --profile full|small [--seed N] --out DIR
// Exit 0 written; 1 the city breaks a rule of the data (each breach listed); 2 bad arguments or
// an output folder that cannot be written. Files are renamed into place only after all are written.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/citygen/dataset.h"
#include "tools/citygen/emit.h"
#include "tools/citygen/model.h"
#include "tools/citygen/validate.h"

namespace {

// Returns the exit code so that callers can report and leave in one statement; output failures use
// it as well as bad arguments.
int usage(const std::string& message) {
  std::cerr << "citygen: " << message << "\nusage: citygen --profile full|small [--seed N] --out DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string profileName, seedText, out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each option takes a value, so this check comes before the name is looked at and keeps ++i
    // within argv.
    if (i + 1 >= argc) return usage("missing value after " + arg);
    if (arg == "--profile") profileName = argv[++i];
    else if (arg == "--seed") seedText = argv[++i];
    else if (arg == "--out") out = argv[++i];
    else return usage("unknown argument " + arg);
  }
  citygen::Profile profile;
  if (profileName == "full") profile = citygen::Profile::Full;
  else if (profileName == "small") profile = citygen::Profile::Small;
  else return usage("unknown profile \"" + profileName + "\"");
  std::uint64_t seed = citygen::kDefaultSeed;
  if (!seedText.empty()) {
    const auto [end, error] = std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
    // from_chars stops at the first character it cannot use, so "12x" would parse as 12; comparing
    // end with the end of the text rejects it. A number too large for 64 bits is reported through
    // error.
    if (error != std::errc() || end != seedText.data() + seedText.size()) return usage("bad seed \"" + seedText + "\"");
  }
  if (out.empty()) return usage("no output folder");
  std::error_code ec;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(out, ec);
  if (ec) return usage("cannot create " + out + ": " + ec.message());

  citygen::City city;
  try {
    city = citygen::buildCity(profile, seed);
  } catch (const std::exception& error) {
    // The layout throws when its counts cannot be met, for example when point counts do not fill
    // their bins.
    std::cerr << "citygen: the layout failed: " << error.what() << "\n";
    return 1;
  }
  const citygen::OwnedDataSet set = citygen::viewOf(city);
  const citygen::ValidationReport report = citygen::validateMapData(set.view(), profile);
  // Targets are printed before the verdict, so they appear for a rejected city too.
  for (const std::string& t : report.targets) std::cout << "target  " << t << "\n";
  // Checking comes before any file is opened, so a rejected city leaves earlier tables as they
  // were.
  if (!report.ok()) {
    for (const citygen::Breach& b : report.breaches)
      std::cerr << "breach  " << b.rule << "  id " << b.id << "  expected " << b.expected << "  got " << b.got << "\n";
    return 1;
  }
  const auto files = citygen::emitTables(city, profileName);
  for (const auto& [name, content] : files) {
    const auto tmp = std::filesystem::path(out) / (name + ".tmp");
    // Binary mode writes the content byte for byte, without line-end translation on Windows.
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    file << content;
    // Closing flushes the buffer, so the test after it also catches a write that fails only at
    // that point.
    file.close();
    if (!file) return usage("cannot write " + tmp.string() + ": " + std::strerror(errno));
  }
  for (const auto& [name, content] : files) {
    // The temporary file sits in the same folder as its target, so the rename stays within one
    // directory and replaces a file of that name.
    std::filesystem::rename(std::filesystem::path(out) / (name + ".tmp"), std::filesystem::path(out) / name, ec);
    if (ec) return usage("cannot rename into " + out + ": " + ec.message());
  }
  return 0;
}
