// The archive packer's whole run (list, read, build the containers, Deflate64 at level 5, cipher,
// write, move into place) over the full sample city, against the anchor "zlib": zlib's raw
// deflate at level 5 over the same container texts, in the same run. The pack run should stay
// within 4 times the anchor. "seal" shows the codec layers alone against the same anchor, so the
// gap can be split between compression and cipher on one side and the file system on the other;
// "rekey" is the pack run when every archive has changed.
// Under ctest (QELVAR_BENCH_TINY) the small city is used.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "main/cards/zarchive.h"
#include "main/codecs/archive.h"
#include "platform/sys/clock.h"
#include "tools/citygen/city_files.h"
#include "updater/ArchivePacker.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
  fs::path root;
  std::vector<std::string> containers;  // the container text of every archive of a run

  Fixture() {
    const bool tiny = std::getenv("QELVAR_BENCH_TINY") != nullptr;
    const citygen::City city = citygen::buildCity(tiny ? citygen::Profile::Small : citygen::Profile::Full);
    const citygen::CityFiles files = citygen::makeCityFiles(city);
    char name[] = "/tmp/pack_bench_XXXXXX";
    root = ::mkdtemp(name);
    std::map<std::string, std::vector<ZArchive::Member>> bundles;
    for (const auto& [path, bytes] : files.files) {
      if (path.rfind("data/", 0) != 0) continue;
      const fs::path target = root / "data" / fs::u8path(path.substr(5));
      fs::create_directories(target.parent_path());
      std::ofstream(target, std::ios::binary) << bytes;
    }
    // The same bundles the packer makes, for the anchor.
    for (const ArchivePacker::PackPass& pass : ArchivePacker::kPasses) {
      std::vector<fs::path> sources;
      for (const auto& e : fs::directory_iterator(root / "data" / pass.folder)) sources.push_back(e.path());
      std::sort(sources.begin(), sources.end());
      for (const fs::path& file : sources) {
        const std::string n = file.filename().string();
        const bool ours = pass.prefix == std::string_view("rub") ? n.size() > 1 && n[0] >= '0' && n[0] <= '9'
                                                                 : n.rfind(std::string(pass.prefix), 0) == 0 && n.size() == std::string(pass.prefix).size() + pass.numberDigits + 4;
        if (!ours) continue;
        const int number = pass.prefix == std::string_view("rub") ? 0 : std::stoi(n.substr(pass.prefix.size(), pass.numberDigits));
        std::ifstream in(file, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        bundles[std::string(pass.prefix) + std::to_string(ArchivePacker::BundleOf(number, pass.groupSize))].push_back({n, bytes});
      }
    }
    for (const auto& [key, members] : bundles) containers.push_back(ZArchive::BuildContainer(members));
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void ours_pack(benchmark::State& state) {
  Fixture& f = fixture();
  const fixed_values::ArchivePasswords keys{"Qw7rTb2Kp9e", "Rz8vHq51tJp6w"};
  for (auto _ : state) {
    const auto outcome = ArchivePacker::PackRun({f.root / "data", f.root / "out"}, keys, platform::sys::systemClock());
    if (!outcome.ok()) state.SkipWithError(outcome.error.c_str());
  }
}

// The pack run when every archive in place differs from the new one (the keys alternate between
// two pairs), so that every archive is written, moved over its old file and the old one freed: the
// cost of a run after edits everywhere. "pack" above repacks an unchanged set after its first
// round, which leaves the archives in place.
void ours_rekey(benchmark::State& state) {
  Fixture& f = fixture();
  const fixed_values::ArchivePasswords pairs[2] = {{"Qw7rTb2Kp9e", "Rz8vHq51tJp6w"}, {"Qw7rTb2Kp9f", "Rz8vHq51tJp6x"}};
  int round = 0;
  for (auto _ : state) {
    const auto outcome = ArchivePacker::PackRun({f.root / "data", f.root / "out"}, pairs[round++ % 2],
                                                platform::sys::systemClock());
    if (!outcome.ok()) state.SkipWithError(outcome.error.c_str());
  }
}

// The codec layers alone (Deflate64 at level 5 and the cipher), no files: what of the run's time
// is compression and what is the file system.
void ours_seal(benchmark::State& state) {
  Fixture& f = fixture();
  const fixed_values::ArchivePasswords keys{"Qw7rTb2Kp9e", "Rz8vHq51tJp6w"};
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& text : f.containers)
      total += SealArchive({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, keys).size();
    benchmark::DoNotOptimize(total);
  }
}

void zlib_pack(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& text : f.containers) {
      z_stream z{};
      deflateInit2(&z, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      std::vector<unsigned char> out(deflateBound(&z, text.size()));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      z.avail_in = static_cast<uInt>(text.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      total += z.total_out;
      deflateEnd(&z);
    }
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(ours_pack)->Name("ours/pack")->Unit(benchmark::kMillisecond);
BENCHMARK(zlib_pack)->Name("zlib/pack")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_rekey)->Name("ours/rekey")->Unit(benchmark::kMillisecond);
BENCHMARK(zlib_pack)->Name("zlib/rekey")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_seal)->Name("ours/seal")->Unit(benchmark::kMillisecond);
BENCHMARK(zlib_pack)->Name("zlib/seal")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv,
                    {bench::runs("ours/pack", "zlib/pack", 4), bench::runs("ours/rekey", "zlib/rekey", 4),
                     bench::runs("ours/seal", "zlib/seal", 4)});
}
