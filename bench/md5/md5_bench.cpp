// Our MD5 against OpenSSL's in one run, on one large buffer and on short inputs. The anchor is
// OpenSSL's one-shot MD5(): the same work as ours with no per-call set-up. EVP_Digest would fetch
// the method and build a context on every call, which on 64 bytes costs more than the digest.
// Target: our time at most 1.3 times OpenSSL's at both sizes. Nothing gates on it.

// MD5() is marked deprecated in OpenSSL 3 in favour of EVP, but it remains the plain one-shot
// digest a user would call.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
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
  unsigned char out[MD5_DIGEST_LENGTH];
  MD5(data.data(), data.size(), out);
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

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv,
                    {bench::runs("md5/ours/large/0", "md5/openssl/large/0", 1.3), bench::runs("md5/ours/64B/1", "md5/openssl/64B/1", 1.3)});
}
