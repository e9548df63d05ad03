// The archive packer's whole run (list, read, build the containers, Deflate64 at level 5, cipher,
// write, move into place) over the full sample city, against the anchor "plain": the same sources
// read, the same container texts through zlib's raw deflate at level 5 and OpenSSL's AES-128-CTR,
// and the archives in place compared ("pack", nothing changed) or written and renamed over them
// ("rekey"), in the same run. The pack run should stay within 4 times the anchor. "seal" shows the
// codec layers alone against the plain seal alone (zlib and the cipher in memory);
// "rekey" is the pack run when every archive has changed; "fs/rekey" beside it does that run's file
// work alone (the same sources read, the same archives written into a staging folder and renamed
// over the old ones, no codec), so that the share of the machine's file system is visible.
// Under ctest (QELVAR_BENCH_TINY) the small city is used.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "bench/plain_codec.h"
#include "main/cards/zarchive.h"
#include "main/codecs/archive.h"
#include "platform/sys/clock.h"
#include "tools/citygen/city_files.h"
#include "updater/ArchivePacker.h"

namespace {

namespace fs = std::filesystem;

const fixed_values::ArchivePasswords kKeyPairs[2] = {{"Qw7rTb2Kp9e", "Rz8vHq51tJp6w"}, {"Qw7rTb2Kp9f", "Rz8vHq51tJp6x"}};

struct Fixture {
  fs::path root;
  std::vector<std::string> containers;  // the container text of every archive of a run
  std::vector<fs::path> sources;        // every file a run reads
  // The archives a run writes under each of the two key pairs: path below the output root, bytes.
  std::vector<std::pair<fs::path, std::string>> archives[2];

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
    for (const auto& e : fs::recursive_directory_iterator(root / "data"))
      if (e.is_regular_file()) sources.push_back(e.path());
    std::sort(sources.begin(), sources.end());
    for (int k = 0; k < 2; ++k) {
      const fs::path out = root / ("sealed" + std::to_string(k));
      ArchivePacker::PackRun({root / "data", out}, kKeyPairs[k], platform::sys::systemClock());
      for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        archives[k].emplace_back(fs::relative(e.path(), out),
                                 std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
      }
    }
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
  int round = 0;
  for (auto _ : state) {
    const auto outcome = ArchivePacker::PackRun({f.root / "data", f.root / "out"}, kKeyPairs[round++ % 2],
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

std::size_t readAll(const std::vector<fs::path>& files, std::vector<char>& buffer) {
  std::size_t read = 0;
  for (const fs::path& source : files) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;) read += static_cast<std::size_t>(n);
    if (fd >= 0) ::close(fd);
  }
  return read;
}

// The file work of a rekey run with the codec taken out: every source read, every archive (already
// sealed, alternating between the two key pairs as "rekey" does) written into a staging folder as
// the packer writes it, and all renamed over the old ones.
void fs_rekey(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path out = f.root / "fs-out";
  int round = 0;
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(readAll(f.sources, buffer));
    const fs::path staging = out / ".pack-new";
    for (const auto& [relative, bytes] : f.archives[round++ % 2]) {
      fs::create_directories((staging / relative).parent_path());
      fs::create_directories((out / relative).parent_path());
      const int fd = ::open((staging / relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        state.SkipWithError("cannot write");
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      ::close(fd);
    }
    for (const auto& [relative, bytes] : f.archives[0]) fs::rename(staging / relative, out / relative);
    fs::remove_all(staging);
  }
}

// The seal alone, in memory.
void plain_seal(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& text : f.containers) total += bench::plainSeal(text).size();
    benchmark::DoNotOptimize(total);
  }
}

// A run done plainly: every source read, every container sealed, and then either every archive in
// place read and compared (nothing changed, as "pack" finds) or every archive written into a
// staging folder and renamed over the old one (as "rekey" does).
void plain_run(benchmark::State& state, bool write) {
  Fixture& f = fixture();
  const fs::path out = f.root / "plain-out";
  const fs::path staging = out / ".pack-new";
  std::vector<char> buffer(1 << 16);
  for (const auto& [relative, bytes] : f.archives[0]) {
    fs::create_directories((out / relative).parent_path());
    std::ofstream(out / relative, std::ios::binary) << bytes;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(readAll(f.sources, buffer));
    std::size_t i = 0;
    for (const std::string& text : f.containers) {
      const std::string sealed = bench::plainSeal(text);
      const fs::path relative = f.archives[0][i++ % f.archives[0].size()].first;
      if (!write) {
        std::ifstream in(out / relative, std::ios::binary);
        const std::string old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        benchmark::DoNotOptimize(old == sealed);
        continue;
      }
      fs::create_directories((staging / relative).parent_path());
      const int fd = ::open((staging / relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0 || ::write(fd, sealed.data(), sealed.size()) != static_cast<ssize_t>(sealed.size()))
        state.SkipWithError("cannot write");
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      ::close(fd);
    }
    if (write) {
      for (const auto& [relative, bytes] : f.archives[0])
        if (fs::exists(staging / relative)) fs::rename(staging / relative, out / relative);
      fs::remove_all(staging);
    }
  }
}

BENCHMARK(ours_pack)->Name("ours/pack")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_run, pack, false)->Name("plain/pack")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_rekey)->Name("ours/rekey")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_run, rekey, true)->Name("plain/rekey")->Unit(benchmark::kMillisecond);
BENCHMARK(fs_rekey)->Name("fs/rekey")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_seal)->Name("ours/seal")->Unit(benchmark::kMillisecond);
BENCHMARK(plain_seal)->Name("plain/seal")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv,
                    {bench::runs("ours/pack", "plain/pack", 4), bench::runs("ours/rekey", "plain/rekey", 4),
                     bench::runs("fs/rekey", "plain/rekey", bench::kReference),
                     bench::runs("ours/seal", "plain/seal", 4)});
}
