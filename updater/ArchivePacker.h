#pragma once
// The archive packer: one run rebuilds every card and rubricator archive from the authors' text
// files.
//
//   data root   rub/*.txt, carts/CA????.txt, CH????.txt, CG????.txt, G?????.txt
//   output root rub/rub1.z, carts/CA0001.z … (bundles of 25 card numbers, 250 for buildings)
//
// The run is all or nothing: every name is checked and every file read before anything is
// written; the archives are written into a folder of their own inside the output root and only
// then moved over the old ones, after which archives of bundles that no longer have files are
// deleted. A failure before the move leaves the old archives exactly as they were. An archive
// whose file in place already holds exactly the new bytes is left untouched (same file, same
// date), so repacking an unchanged set writes nothing.
//
// Members are the files' bytes as they stand (no text conversion on the way), so an archive member
// always equals its file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "main/codecs/fixed_values.h"

namespace platform::settings {
class Store;
}
namespace platform::sys {
class Clock;
}

namespace ArchivePacker {

// One packing pass: the files of `folder` (under the data root) matching `pattern` go to the
// archives of `prefix` in the same folder under the output root. The card number is the
// `numberDigits` characters from the 1-based `numberStart`; the bundle is number ÷ groupSize + 1,
// written with numberDigits digits.
struct PackPass {
  std::string_view folder;
  std::string_view pattern;
  int numberStart;
  int numberDigits;
  int groupSize;
  std::string_view prefix;
};

// The five passes of a run, in order. The rubricator's "number" is the first digit of its file
// name with a group of 32000, so every rubricator file lands in rub1.z.
inline constexpr PackPass kPasses[] = {
    {"rub", "*.txt", 1, 1, 32000, "rub"},      {"carts", "CA????.txt", 3, 4, 25, "CA"},
    {"carts", "CH????.txt", 3, 4, 25, "CH"},   {"carts", "CG????.txt", 3, 4, 25, "CG"},
    {"carts", "G?????.txt", 2, 5, 250, "G"},
};

// The bundle of a card number, 1 for numbers 0 .. groupSize − 1.
int BundleOf(int number, int groupSize);

// "CA0001.z", "G00400.z", "rub1.z".
std::string ArchiveName(std::string_view prefix, int bundle, int digits);

struct PackRoots {
  std::filesystem::path dataRoot;    // holds rub/ and carts/ with the text files
  std::filesystem::path outputRoot;  // receives rub/ and carts/ with the archives
};

// Settings "Updater.Pack.DataRoot" and "Updater.Pack.OutputRoot" (application qelvarru, section
// torvel2009); unset: "data" beside the program folder, and the program folder itself.
PackRoots RootsFromSettings(const platform::settings::Store& store, const std::filesystem::path& programFolder);

struct PackOutcome {
  std::string error;                 // empty when the run succeeded; names the file or folder
  std::vector<std::string> written;  // the new set, relative to the output root ("carts/CA0001.z"),
                                     // archives left in place because they were unchanged included
  std::vector<std::string> removed;  // old archives deleted because their bundle is gone
  std::int64_t seconds = 0;          // whole seconds from the start to the end of the run

  bool ok() const { return error.empty(); }
};

PackOutcome PackRun(const PackRoots& roots, const fixed_values::ArchivePasswords& keys,
                    const platform::sys::Clock& clock);

// The closing message: the run's seconds and " seconds".
std::string ClosingMessage(std::int64_t seconds);

}  // namespace ArchivePacker
