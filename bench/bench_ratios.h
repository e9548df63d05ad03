#pragma once
// Every benchmark holds its cases against anchors that do the same work. This runs the registered
// benchmarks through the display reporter the flags ask for and then prints one line per pair: the
// case's median time over the anchor's median time (whatever --benchmark_repetitions says), the
// spread of the per-repetition ratios, the target and whether the median meets it. Targets are
// read by people, never gated on.
//
// A time is either a run's time per iteration (case and anchor are separate benchmarks) or a
// counter the run sets itself (case and anchor timed inside one run, interleaved).
//
// With the JSON or CSV format the ratio lines go to stderr so that stdout stays parseable. When
// QELVAR_BENCH_RATIOS names a file, each pair is also appended to it as one tab-separated line
// (case, anchor, median, min, max, target, repetitions) for bench/report.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Where a time comes from. `run` is the benchmark's name with its arguments ("ours/pack",
// "document/draw/450/1"), without the iterations, repetitions or time-type suffixes.
struct Time {
  std::string run;
  std::string counter;  // empty: the run's time per iteration
};

// The target of a pair shown for reference only: a part of a case, not held to any figure.
inline constexpr double kReference = std::numeric_limits<double>::quiet_NaN();

struct Pair {
  std::string name;    // the case as the table shows it
  std::string anchor;  // the anchor as the table shows it
  Time ours;
  Time against;
  double target;       // the case should take at most this many times the anchor's time
  double scale = 1.0;  // multiplies the ratio: per-byte comparisons of inputs of different sizes
};

// A case and its anchor as two benchmarks; the table shows their names.
inline Pair runs(const std::string& ours, const std::string& anchor, double target) {
  return {ours, anchor, {ours, ""}, {anchor, ""}, target};
}

// A case and its anchor timed inside one run, which sets the counters "ours_s" and "anchor_s".
inline Pair counters(const std::string& run, const std::string& anchor, double target) {
  return {run, anchor, {run, "ours_s"}, {run, "anchor_s"}, target};
}

// Which clock a benchmark's pairs of runs read. CPU time leaves out time spent preempted on a busy
// machine; it is right only where both sides run on the calling thread.
enum class Clock { Real, Cpu };

struct Ratio {
  double median = std::numeric_limits<double>::quiet_NaN();
  double min = std::numeric_limits<double>::quiet_NaN();
  double max = std::numeric_limits<double>::quiet_NaN();
  std::size_t repetitions = 0;
  bool meets(double target) const { return median <= target; }
  static const char* verdict(double median, double target) {
    if (std::isnan(target)) return "reference";
    if (std::isnan(median)) return "no figure";
    return median <= target ? "meets" : "misses";
  }
};

inline double medianOf(std::vector<double> v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Collects every repetition of every run while the chosen display reporter prints them.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  RatioReporter(benchmark::BenchmarkReporter* display, Clock clock) : display_(display), clock_(clock) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void Finalize() override { display_->Finalize(); }

  void ReportRuns(const std::vector<Run>& report) override {
    for (const Run& run : report) {
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      Series& s = series_[key(run)];
      if (run.run_type == Run::RT_Iteration) {
        s.repetitions.push_back(values(run));
      } else if (run.aggregate_name == "median") {
        s.median = values(run);  // all there is under --benchmark_report_aggregates_only
        s.hasMedian = true;
      }
    }
    display_->ReportRuns(report);
  }

  // The ratio of the two sides' medians, and the spread of the ratios repetition by repetition.
  Ratio ratio(const Time& ours, const Time& anchor, double scale = 1.0) const {
    Ratio r;
    const std::vector<double> a = samples(ours), b = samples(anchor);
    if (!a.empty() && !b.empty()) {
      r.median = medianOf(a) / medianOf(b) * scale;
      r.repetitions = std::min(a.size(), b.size());
      r.min = std::numeric_limits<double>::infinity();
      r.max = -std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i < r.repetitions; ++i) {
        r.min = std::min(r.min, a[i] / b[i] * scale);
        r.max = std::max(r.max, a[i] / b[i] * scale);
      }
      return r;
    }
    const double ma = aggregateMedian(ours), mb = aggregateMedian(anchor);
    if (!std::isnan(ma) && !std::isnan(mb)) r.median = ma / mb * scale;
    return r;
  }

  bool has(const Time& t) const {
    const auto it = series_.find(t.run);
    return it != series_.end() && (!it->second.repetitions.empty() || it->second.hasMedian);
  }
  bool failed() const { return failed_; }
  std::vector<std::string> runNames() const {
    std::vector<std::string> names;
    for (const auto& [name, series] : series_) names.push_back(name);
    return names;
  }

 private:
  struct Values {
    double time = 0;
    std::map<std::string, double> counters;
  };
  struct Series {
    std::vector<Values> repetitions;
    Values median;
    bool hasMedian = false;
  };

  static std::string key(const Run& run) {
    return run.run_name.args.empty() ? run.run_name.function_name : run.run_name.function_name + "/" + run.run_name.args;
  }
  Values values(const Run& run) const {
    Values v;
    v.time = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
    // Times come in each run's own unit; bring them to one so pairs of different units compare.
    v.time *= benchmark::GetTimeUnitMultiplier(benchmark::kSecond) / benchmark::GetTimeUnitMultiplier(run.time_unit);
    for (const auto& [name, counter] : run.counters) v.counters[name] = counter.value;
    return v;
  }
  static double pick(const Values& v, const std::string& counter) {
    if (counter.empty()) return v.time;
    const auto it = v.counters.find(counter);
    return it == v.counters.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
  }
  std::vector<double> samples(const Time& t) const {
    std::vector<double> out;
    const auto it = series_.find(t.run);
    if (it == series_.end()) return out;
    for (const Values& v : it->second.repetitions) {
      const double x = pick(v, t.counter);
      if (!std::isnan(x)) out.push_back(x);
    }
    return out;
  }
  double aggregateMedian(const Time& t) const {
    const auto it = series_.find(t.run);
    if (it == series_.end() || !it->second.hasMedian) return std::numeric_limits<double>::quiet_NaN();
    return pick(it->second.median, t.counter);
  }

  benchmark::BenchmarkReporter* display_;
  Clock clock_;
  std::map<std::string, Series> series_;
  bool failed_ = false;
};

// Whether the display format is the console's (the flag, or the environment the library also reads).
inline bool consoleFormat(int argc, char** argv) {
  const char* env = std::getenv("BENCHMARK_FORMAT");
  std::string format = env ? env : "console";
  const std::string flag = "--benchmark_format=";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind(flag, 0) == 0) format = argv[i] + flag.size();
  }
  return format == "console";
}

inline void printRatios(const RatioReporter& reporter, const std::vector<Pair>& pairs, bool console) {
  std::FILE* out = console ? stdout : stderr;
  const char* path = std::getenv("QELVAR_BENCH_RATIOS");
  std::FILE* file = path && *path ? std::fopen(path, "a") : nullptr;
  bool first = true;
  for (const Pair& p : pairs) {
    if (!reporter.has(p.ours) || !reporter.has(p.against)) continue;  // filtered out or failed
    const Ratio r = reporter.ratio(p.ours, p.against, p.scale);
    if (first) {
      std::fprintf(out, "\n%-44s %-36s %7s %15s %8s  %s\n", "case", "anchor", "ratio", "min-max", "target", "verdict");
      first = false;
    }
    char spread[48] = "-";
    if (r.repetitions > 1) std::snprintf(spread, sizeof spread, "%.2f-%.2f", r.min, r.max);
    char target[32] = "-";
    if (!std::isnan(p.target)) std::snprintf(target, sizeof target, "%.2f", p.target);
    std::fprintf(out, "%-44s %-36s %7.2f %15s %8s  %s\n", p.name.c_str(), p.anchor.c_str(), r.median, spread, target,
                 Ratio::verdict(r.median, p.target));
    if (file) {
      std::fprintf(file, "%s\t%s\t%.6g\t%.6g\t%.6g\t%.6g\t%zu\n", p.name.c_str(), p.anchor.c_str(), r.median, r.min,
                   r.max, p.target, r.repetitions);
    }
  }
  if (file) std::fclose(file);
  std::fflush(out);
}

// The whole main of a benchmark binary: unknown flags and failed runs give a non-zero exit.
// `before` runs after the flags are read and before the benchmarks (registration that needs the
// flags, or set-up); `after` runs once the ratios are printed.
template <typename Before, typename After>
int run(int argc, char** argv, const std::vector<Pair>& pairs, Clock clock, Before before, After after) {
  const bool console = consoleFormat(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  before();
  // The library keeps the reporter the flags choose for the whole process.
  RatioReporter reporter(benchmark::CreateDefaultDisplayReporter(), clock);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter, pairs, console);
  after(reporter);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}

inline int run(int argc, char** argv, const std::vector<Pair>& pairs, Clock clock = Clock::Real) {
  return run(argc, argv, pairs, clock, [] {}, [](const RatioReporter&) {});
}

// For mains that name only their anchor's prefix: every "ours/<case>" is paired with
// "<anchor>/<case>" as the runs come, without a target (shown for reference). New benchmarks name
// their pairs and targets with run().
inline int runWithRatios(int argc, char** argv, const std::string& anchor) {
  const bool console = consoleFormat(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter(benchmark::CreateDefaultDisplayReporter(), Clock::Real);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<Pair> pairs;
  for (const std::string& name : reporter.runNames()) {
    if (name.rfind("ours/", 0) != 0) continue;
    const std::string other = anchor + name.substr(4);
    if (reporter.has({other, ""})) pairs.push_back(runs(name, other, kReference));
  }
  printRatios(reporter, pairs, console);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}

}  // namespace bench
