// Our MD5 against OpenSSL's EVP_Digest(EVP_md5()) in one run. Target: on 16 MiB our time is at
// most 1.3 times OpenSSL's. The ratio is printed beside the numbers; nothing gates on it.

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "main/codecs/md5.h"

namespace {

bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }

// 16 MiB: the size of a large archive or log file; 64 bytes: ids, nonces and checks.
std::size_t largeSize() { return tiny() ? 4096 : std::size_t{16} << 20; }
constexpr std::size_t kSmallSize = 64;

std::vector<std::uint8_t> makeBuffer(std::size_t size) {
  std::vector<std::uint8_t> buffer(size);
  for (std::size_t i = 0; i < size; ++i) buffer[i] = std::uint8_t(i * 167 + (i >> 9));
  return buffer;
}

void ours(const std::vector<std::uint8_t>& data) { benchmark::DoNotOptimize(md5::digest(data)); }

void openssl(const std::vector<std::uint8_t>& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), out, &length, EVP_md5(), nullptr);
  benchmark::DoNotOptimize(out);
}

template <void (*Run)(const std::vector<std::uint8_t>&)>
void BM_Digest(benchmark::State& state) {
  const auto data = makeBuffer(state.range(0) == 0 ? largeSize() : kSmallSize);
  for (auto _ : state) Run(data);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

BENCHMARK(BM_Digest<ours>)->Name("md5/ours/large")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Digest<openssl>)->Name("md5/openssl/large")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Digest<ours>)->Name("md5/ours/64B")->Arg(1);
BENCHMARK(BM_Digest<openssl>)->Name("md5/openssl/64B")->Arg(1);

// Best of a few timed runs, for the printed ratio.
template <void (*Run)(const std::vector<std::uint8_t>&)>
double bestSeconds(const std::vector<std::uint8_t>& data, int repeats, int perRun) {
  double best = 1e9;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < perRun; ++i) Run(data);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / perRun);
  }
  return best;
}

void printRatios() {
  const int repeats = tiny() ? 1 : 5;
  const auto large = makeBuffer(largeSize());
  const double largeRatio = bestSeconds<ours>(large, repeats, 1) / bestSeconds<openssl>(large, repeats, 1);
  const auto small = makeBuffer(kSmallSize);
  const int perRun = tiny() ? 100 : 200000;
  const double smallRatio =
      bestSeconds<ours>(small, repeats, perRun) / bestSeconds<openssl>(small, repeats, perRun);
  std::printf("anchor OpenSSL EVP_md5: ours/openssl on %zu bytes = %.2f (target <= 1.30), on %zu bytes = %.2f\n",
              large.size(), largeRatio, small.size(), smallRatio);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatios();
  return 0;
}
