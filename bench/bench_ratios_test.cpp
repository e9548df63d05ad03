/*
 * Feeds hand-built runs into RatioReporter::ReportRuns and checks the ratios that come out, so
 * nothing is timed and the expected figures can be worked out by hand. Helpers shape a repetition
 * or an aggregate as the benchmark library would report it, and a display that prints nothing
 * stands behind each reporter. The tests cover medians and spread, units and scale, the choice of
 * clock, counters, aggregates without repetitions, and failed runs.
 */
#include "bench/bench_ratios.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using BenchRun = benchmark::BenchmarkReporter::Run;

// RatioReporter forwards to its display without a null check and doesn't own it, so each test
// keeps one of these alive beside the reporter.
class Silent : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<BenchRun>& runs) override { seen += runs.size(); }
  std::size_t seen = 0;
};

// One repetition of a run taking `seconds` per iteration (real time; CPU time is half of it).
BenchRun repetition(const std::string& name, const std::string& args, double seconds,
               benchmark::TimeUnit unit = benchmark::kMillisecond) {
  BenchRun r;
  r.run_name.function_name = name;
  r.run_name.args = args;
  r.run_name.iterations = "iterations:4";  // a suffix that must not split one run's repetitions
  r.run_type = BenchRun::RT_Iteration;
  r.iterations = 4;
  r.time_unit = unit;
  // Accumulated times are totals over the 4 iterations, which the library divides out again: 3.0
  // is stored as 12 and read back as 3.0 s, or 6 / 4 = 1.5 s on the CPU clock.
  r.real_accumulated_time = seconds * 4;
  r.cpu_accumulated_time = seconds * 2;
  return r;
}

BenchRun aggregate(const std::string& name, const std::string& which, double seconds) {
  // The name comes with its arguments already joined ("ours/8") and args stays empty, so the
  // reporter's key matches that of repetition("ours", "8") and both land in one series.
  BenchRun r = repetition(name, "", seconds);
  r.run_type = BenchRun::RT_Aggregate;
  r.aggregate_name = which;
  r.iterations = 1;
  r.real_accumulated_time = seconds;
  r.cpu_accumulated_time = seconds / 2;
  return r;
}

TEST(RatioReporter, RatioOfMediansOverRepetitionsWhateverAggregatesFollow) {
  Silent display;
  bench::RatioReporter reporter(&display, bench::Clock::Real);
  // The library reports a run's repetitions, then its aggregates (mean, median, stddev, cv) in one call.
  reporter.ReportRuns({repetition("ours", "8", 3.0), repetition("ours", "8", 9.0), repetition("ours", "8", 4.0),
                       aggregate("ours/8", "mean", 5.3), aggregate("ours/8", "median", 4.0),
                       aggregate("ours/8", "cv", 0.6)});
  // Sorted, the case's times are 3, 4, 9 and the anchor's 1, 2, 3, which gives medians 4 and 2.
  // The spread pairs them in reporting order instead: 3/2, 9/3, 4/1.
  reporter.ReportRuns({repetition("anchor", "8", 2.0), repetition("anchor", "8", 3.0), repetition("anchor", "8", 1.0),
                       aggregate("anchor/8", "median", 2.0), aggregate("anchor/8", "cv", 0.5)});
  EXPECT_EQ(display.seen, 11u);  // everything still reaches the chosen display

  const bench::Ratio r = reporter.ratio({"ours/8", ""}, {"anchor/8", ""});
  EXPECT_DOUBLE_EQ(r.median, 4.0 / 2.0);
  EXPECT_EQ(r.repetitions, 3u);
  EXPECT_DOUBLE_EQ(r.min, 1.5);  // 3/2
  EXPECT_DOUBLE_EQ(r.max, 4.0);  // 4/1
  EXPECT_TRUE(r.meets(2.0));
  EXPECT_FALSE(r.meets(1.9));
}

TEST(RatioReporter, EvenCountsTakeTheMiddlePairAndUnitsAreAligned) {
  Silent display;
  bench::RatioReporter reporter(&display, bench::Clock::Real);
  // Shown in milliseconds: median 2 ms.
  reporter.ReportRuns({repetition("ours", "", 0.001), repetition("ours", "", 0.003)});
  // Shown in microseconds: median 500 us, a quarter of the case.
  reporter.ReportRuns({repetition("anchor", "", 0.0004, benchmark::kMicrosecond),
                       repetition("anchor", "", 0.0006, benchmark::kMicrosecond)});
  // Both sides are brought to seconds first: 0.002 / 0.0005 = 4. Dividing the displayed figures, 2
  // by 500, would give 0.004.
  EXPECT_DOUBLE_EQ(reporter.ratio({"ours", ""}, {"anchor", ""}).median, 4.0);
  EXPECT_DOUBLE_EQ(reporter.ratio({"ours", ""}, {"anchor", ""}, 0.5).median, 2.0);
}

TEST(RatioReporter, CpuClockAndCountersSetInsideTheRun) {
  Silent display;
  bench::RatioReporter reporter(&display, bench::Clock::Cpu);
  BenchRun a = repetition("ours", "", 8.0);
  BenchRun b = repetition("anchor", "", 2.0);
  // Overrides the helper's half-of-real CPU time. The CPU ratio is now 6 / 3 = 2 while the real
  // one stays 8 / 2 = 4, so reading the wrong clock fails the test.
  a.cpu_accumulated_time = 4 * 6.0;
  b.cpu_accumulated_time = 4 * 3.0;
  reporter.ReportRuns({a, b});
  EXPECT_DOUBLE_EQ(reporter.ratio({"ours", ""}, {"anchor", ""}).median, 2.0);

  BenchRun first = repetition("both", "", 1.0), second = repetition("both", "", 1.0);
  first.counters["ours_s"] = 6;
  first.counters["anchor_s"] = 2;
  second.counters["ours_s"] = 10;
  second.counters["anchor_s"] = 4;
  reporter.ReportRuns({first, second});
  const bench::Ratio r = reporter.ratio({"both", "ours_s"}, {"both", "anchor_s"});
  // Medians are taken per counter, (6 + 10) / 2 over (2 + 4) / 2, while the spread divides within
  // each run: 6/2 = 3 and 10/4 = 2.5.
  EXPECT_DOUBLE_EQ(r.median, 8.0 / 3.0);
  EXPECT_DOUBLE_EQ(r.min, 2.5);
  EXPECT_DOUBLE_EQ(r.max, 3.0);
}

TEST(RatioReporter, AggregatesOnlyFallBackToTheMedianAggregate) {
  Silent display;
  bench::RatioReporter reporter(&display, bench::Clock::Real);
  reporter.ReportRuns({aggregate("ours", "mean", 9.0), aggregate("ours", "median", 6.0), aggregate("ours", "cv", 0.1)});
  reporter.ReportRuns({aggregate("anchor", "median", 2.0), aggregate("anchor", "stddev", 1.0)});
  const bench::Ratio r = reporter.ratio({"ours", ""}, {"anchor", ""});
  EXPECT_DOUBLE_EQ(r.median, 3.0);
  // Without repetitions there is nothing to pair, so the count stays 0 and the spread NaN; only
  // the median is known.
  EXPECT_EQ(r.repetitions, 0u);
  EXPECT_TRUE(std::isnan(r.min));
}

TEST(RatioReporter, FailedRunsGiveNoFigureAndAreRemembered) {
  Silent display;
  bench::RatioReporter reporter(&display, bench::Clock::Real);
  BenchRun broken = repetition("ours", "", 1.0);
  broken.error_occurred = true;
  // The failed run is dropped before a series is made for it, yet the anchor in the same report is
  // still recorded.
  reporter.ReportRuns({broken, repetition("anchor", "", 1.0)});
  EXPECT_TRUE(reporter.failed());
  EXPECT_FALSE(reporter.has({"ours", ""}));
  EXPECT_TRUE(std::isnan(reporter.ratio({"ours", ""}, {"anchor", ""}).median));
}

}  // namespace
