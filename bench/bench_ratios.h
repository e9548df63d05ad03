#pragma once
// Runs the registered benchmarks, then prints each "ours" time against its anchor: a benchmark
// named "<anchor>/<case>" pairs with "ours/<case>".

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

inline int runWithRatios(int argc, char** argv, const std::string& anchor)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / %s (time ratio):\n", anchor.c_str());
    for (const auto& [name, time] : reporter.times) {
        if (name.rfind("ours/", 0) != 0)
            continue;
        std::string other = anchor + name.substr(4);
        auto it = reporter.times.find(other);
        if (it != reporter.times.end() && it->second > 0)
            std::printf("  %-40s %.2f\n", name.substr(5).c_str(), time / it->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
