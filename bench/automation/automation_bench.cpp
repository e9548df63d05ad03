// While the map loads, the main program makes every building as AddPoly does: CreateEmpty on the
// polygon class, AddNode per vertex, then Name, CustomDraw and Styles.Color, all through the
// interfaces' function tables. Anchor, in the same run: the same engine calls made directly, with
// the same repaint requests and area updates the objects make. Aim: ≤ 1.5×.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/automation/automation_testing.h"
#include "engine/shapes/line.h"

namespace {

using automation_testing::ComPtr;
using automation_testing::Scene;

constexpr unsigned kRepaintBoth = 3;

int polygonCount() { return std::getenv("QELVAR_BENCH_TINY") ? 100 : 10000; }

// 4 to 16 vertices around a point, the same for both runs.
struct Outline {
  std::vector<CDPoint> vertices;
  std::string name;
};
std::vector<Outline> outlines() {
  std::vector<Outline> out(polygonCount());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int n = 4 + static_cast<int>(i % 13);
    const double cx = static_cast<double>(i % 100) * 30, cy = static_cast<double>(i / 100) * 30;
    for (int k = 0; k < n; ++k) {
      const double a = 6.283185307179586 * k / n;
      out[i].vertices.push_back({cx + 10 * std::cos(a), cy + 10 * std::sin(a)});
    }
    out[i].name = "gis|" + std::to_string(i);
  }
  return out;
}

double directNs = 0;
double slotNs = 0;

void BM_DirectEngineCalls(benchmark::State& state) {
  Scene s;
  const auto shapes = outlines();
  for (auto _ : state) {
    CVTXType* type = s.newClass(ciPolygon);
    for (const Outline& o : shapes) {
      auto* polygon = static_cast<CVTXLine*>(type->CreateShape());
      polygon->AttachToType(0);
      for (const CDPoint& p : o.vertices) {
        polygon->QueryRepaint(kRepaintBoth);
        polygon->AddNode(p, cpTail);
        polygon->QueryRepaint(kRepaintBoth);
      }
      polygon->SetName(o.name);
      polygon->QueryRepaint(kRepaintBoth);
      const CVTXDrawParameters own = polygon->GetActiveVP();
      polygon->SetPrivateVP(&own);
      polygon->RecalcArea();
      polygon->QueryRepaint(kRepaintBoth);
      const_cast<CVTXDrawParameters*>(polygon->GetPrivateVP())->SetObjectColor(0x3366CC);
      polygon->QueryRepaint(kRepaintBoth);
      polygon->RecalcArea();
      polygon->QueryRepaint(kRepaintBoth);
    }
    state.PauseTiming();
    type->Delete();
    state.ResumeTiming();
  }
}

void BM_BySlot(benchmark::State& state) {
  Scene s;
  const auto shapes = outlines();
  std::vector<platform::com::Bstr> names;
  for (const Outline& o : shapes) names.push_back(platform::com::Bstr::fromUtf8(o.name));
  for (auto _ : state) {
    CVTXType* type = s.newClass(ciPolygon);
    auto factory = s.classObject<IPolygonClass>(type);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      ComPtr<IPolygon> polygon;
      factory->CreateEmpty(polygon.put());
      for (const CDPoint& p : shapes[i].vertices) polygon->AddNode(p.x, p.y, -1);
      polygon->put_Name(names[i].get());
      polygon->put_CustomDraw(VARIANT_TRUE);
      ComPtr<IStyles> styles;
      polygon->get_Styles(styles.put());
      styles->put_Color(0x3366CC);
    }
    state.PauseTiming();
    factory = nullptr;
    type->Delete();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_DirectEngineCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BySlot)->Unit(benchmark::kMillisecond);

// Prints the ratio of the two runs beside their times; with --benchmark_repetitions, of their medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      const double ns = r.GetAdjustedCPUTime();  // not the wall clock: a busy machine preempts
      if (r.run_name.str() == "BM_DirectEngineCalls") directNs = ns;
      if (r.run_name.str() == "BM_BySlot") slotNs = ns;
    }
  }
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (directNs > 0) {
    std::printf("%d polygons by slot vs the same engine calls made directly: %.2fx (aim: <= 1.5x)\n", polygonCount(),
                slotNs / directNs);
  }
  benchmark::Shutdown();
  return 0;
}
