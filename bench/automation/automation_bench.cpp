// While the map loads, the main program makes every building as AddPoly does: CreateEmpty on the
// polygon class, AddNode per vertex, then Name, CustomDraw and Styles.Color, all through the
// interfaces' function tables. Anchor, in the same run: the same engine calls made directly, with
// the same repaint requests and area updates the objects make. Aim: ≤ 1.5×.

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"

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

// CPU time, not the wall clock: both sides run on this thread, and a busy machine preempts.
int main(int argc, char** argv) {
  return bench::run(argc, argv, {bench::runs("BM_BySlot", "BM_DirectEngineCalls", 1.5)}, bench::Clock::Cpu);
}
