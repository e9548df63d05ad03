// Deflate64 codec speed, anchored on zlib.
//
// Corpus (fixed seed): 16 MiB of Windows-1251 card-like text, and the same with 20 % of its bytes
// replaced by random ones (QELVAR_BENCH_TINY: 256 KiB each).
// Decode: ours (flag off) and zlib's raw inflate on one zlib level-6 raw stream; ours (flag on) on
//         our level-5 stream.                                   target: ours <= 1.0 x zlib
// Encode: ours at levels 5 and 9 with the flag, zlib level 6 raw, and 7-Zip's Deflate64 at -mx=9
//         (process time, size taken from its zip).             target: ours L5 <= 2.0 x zlib L6
// Output sizes are printed beside each other; our bytes are fixed by the algorithm, so they are
// reported, not targeted.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "bench/bench_ratios.h"
#include "main/codecs/deflate64.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::size_t CorpusSize() {
  const char* tiny = std::getenv("QELVAR_BENCH_TINY");
  return tiny && *tiny == '1' ? std::size_t{256} << 10 : std::size_t{16} << 20;
}

Bytes CardText(std::size_t n) {
  static const char* words[] = {"\xd3\xeb\xe8\xf6\xe0 ", "\xd2\xe0\xeb\xfc\xe2\xe8\xed\xf1\xea ", "\xef\xf0. ",
                                "\xc4\xee\xec ", "\xee\xf4\xe8\xf1 ", "name=", "adrs=", "offc=", "\r\n", "(3452) ",
                                "\xcf\xed-\xcf\xf2 9:00-18:00 ", "|", "~", "\xc1\xe0\xed\xea ",
                                "\xf2\xe5\xeb. ", "\xe0\xe2\xf2\xee\xf1\xe5\xf0\xe2\xe8\xf1 ", "www."};
  std::mt19937 rng(2024);
  Bytes out;
  out.reserve(n + 64);
  while (out.size() < n) {
    if (rng() % 5 == 0) {
      const std::string num = std::to_string(rng() % 1000000) + " ";
      out.insert(out.end(), num.begin(), num.end());
      continue;
    }
    const std::string w = words[rng() % 17];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(n);
  return out;
}

Bytes WithNoise(Bytes b) {
  std::mt19937 rng(99);
  for (auto& c : b)
    if (rng() % 5 == 0) c = static_cast<std::uint8_t>(rng());
  return b;
}

struct Corpus {
  std::string name;
  Bytes data;
  Bytes zlib6;  // zlib level-6 raw stream
  Bytes ours5;  // our level-5 stream with the flag
};

Bytes ZlibDeflate(const Bytes& in, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void ZlibInflate(const Bytes& stream, Bytes& out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&z);
}

std::vector<Corpus>& Corpora() {
  static std::vector<Corpus> corpora = [] {
    std::vector<Corpus> c;
    const Bytes text = CardText(CorpusSize());
    c.push_back({"text", text, {}, {}});
    c.push_back({"text+20%random", WithNoise(text), {}, {}});
    for (Corpus& k : c) {
      k.zlib6 = ZlibDeflate(k.data, 6);
      k.ours5 = k.data;
      mdlArcDeflate::DeflateBytes(k.ours5, 5, true);
    }
    return c;
  }();
  return corpora;
}

void DecodeOurs(benchmark::State& state, int which) {
  const Corpus& c = Corpora()[which];
  for (auto _ : state) {
    Bytes data = c.zlib6;
    mdlArcInflate::InflateBytes(data, static_cast<std::int32_t>(c.data.size()), false, mdlArcInflate::kArchiveMaxOut);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
}

void DecodeZlib(benchmark::State& state, int which) {
  const Corpus& c = Corpora()[which];
  for (auto _ : state) {
    // The output buffer is made per call, as the decoder under test must make its own.
    Bytes out(c.data.size());
    ZlibInflate(c.zlib6, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
}

void DecodeOursFlag(benchmark::State& state, int which) {
  const Corpus& c = Corpora()[which];
  for (auto _ : state) {
    Bytes data = c.ours5;
    mdlArcInflate::InflateBytes(data, static_cast<std::int32_t>(c.data.size()), true, mdlArcInflate::kArchiveMaxOut);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
}

void EncodeOurs(benchmark::State& state, int which, int level) {
  const Corpus& c = Corpora()[which];
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes data = c.data;
    mdlArcDeflate::DeflateBytes(data, level, true);
    size = data.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
  state.counters["out_bytes"] = static_cast<double>(size);
  state.counters["ratio_%"] = 100.0 * static_cast<double>(size) / static_cast<double>(c.data.size());
}

void EncodeZlib(benchmark::State& state, int which) {
  const Corpus& c = Corpora()[which];
  std::size_t size = 0;
  for (auto _ : state) size = ZlibDeflate(c.data, 6).size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
  state.counters["out_bytes"] = static_cast<double>(size);
  state.counters["ratio_%"] = 100.0 * static_cast<double>(size) / static_cast<double>(c.data.size());
}

// 7-Zip's own Deflate64 encoder as a process on the corpus file; the size is that of its zip.
void Encode7Zip(benchmark::State& state, int which) {
  const Corpus& c = Corpora()[which];
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("deflate64_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path input = dir / "corpus.bin", zip = dir / "corpus.zip";
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(c.data.data()), c.data.size());
  const std::string command = "7zz a -tzip -mm=Deflate64 -mx=9 -mmt=1 '" + zip.string() + "' '" + input.string() + "' >/dev/null";
  std::uintmax_t size = 0;
  for (auto _ : state) {
    fs::remove(zip);
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("7zz failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    size = fs::file_size(zip);
  }
  fs::remove_all(dir);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
  state.counters["out_bytes"] = static_cast<double>(size);
  state.counters["ratio_%"] = 100.0 * static_cast<double>(size) / static_cast<double>(c.data.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Pair> pairs;
  const bool has7Zip = std::system("7zz i >/dev/null 2>&1") == 0;
  for (int i = 0; i < 2; ++i) {
    const std::string name = Corpora()[i].name;
    benchmark::RegisterBenchmark(("decode/ours/" + name).c_str(), DecodeOurs, i)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decode/zlib/" + name).c_str(), DecodeZlib, i)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decode/ours_flag/" + name).c_str(), DecodeOursFlag, i)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("encode/ours_L5/" + name).c_str(), EncodeOurs, i, 5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("encode/ours_L9/" + name).c_str(), EncodeOurs, i, 9)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("encode/zlib_L6/" + name).c_str(), EncodeZlib, i)->Unit(benchmark::kMillisecond);
    // For sizes only, and only where 7-Zip is installed: a missing tool is no failed run.
    if (has7Zip) {
      benchmark::RegisterBenchmark(("encode/7zip_mx9/" + name).c_str(), Encode7Zip, i)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
    pairs.push_back(bench::runs("decode/ours/" + name, "decode/zlib/" + name, 1.0));
    pairs.push_back(bench::runs("encode/ours_L5/" + name, "encode/zlib_L6/" + name, 2.0));
  }
  return bench::run(argc, argv, pairs);
}
