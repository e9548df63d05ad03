// Building the city map: the map-data driver with the map builders into a real engine document
// (layers and templates made before the clock starts), against two anchors of the same run: the
// driver with a builder that draws nothing, and the same shapes made by direct engine calls in
// record order. Target: builders within 1.5 times the direct calls, under 0.3 s.
// Medians of every iteration; ratios are ratios of medians, whatever --benchmark_repetitions says.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/map/builtinmapdata.h"
#include "main/map/map_builders.h"
#include "main/map/map_document_test.h"
#include "main/map/mapdatadriver.h"
#include "platform/com/bstr.h"

namespace {

using namespace torvel_data;
using platform::com::Bstr;
using platform::com::ComPtr;

const MapDataSet& data() { return std::getenv("QELVAR_BENCH_TINY") ? smallMapData() : fullMapData(); }

std::map<std::string, std::vector<double>> gTimes;  // seconds per iteration, by case

class NullBuilder : public MapBuilder {
 public:
  void AddPoly(const std::vector<double>& x, const std::vector<double>&, double, double, double, std::int32_t) override {
    benchmark::DoNotOptimize(x.data());
  }
  void AddPoly2(const std::vector<double>& x, const std::vector<double>&, double, std::int32_t, std::int32_t,
                std::int32_t) override {
    benchmark::DoNotOptimize(x.data());
  }
  void AddLine(const std::vector<double>& x, const std::vector<double>&, double, double, double, double, double) override {
    benchmark::DoNotOptimize(x.data());
  }
  void AddText(double, double, double, const std::string& text, double, std::int32_t, double) override {
    benchmark::DoNotOptimize(text.data());
  }
};

template <class F>
void timed(benchmark::State& state, const char* name, F&& run) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<torvel_map::MapDocument>();
    MapObjectTable table;
    PhotoCatalogue photos;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    run(*doc, table, photos);
    const auto t1 = std::chrono::steady_clock::now();
    gTimes[name].push_back(std::chrono::duration<double>(t1 - t0).count());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}

void BuildersCase(benchmark::State& state) {
  timed(state, "builders", [](torvel_map::MapDocument& d, MapObjectTable& table, PhotoCatalogue& photos) {
    torvel_map::MapBuilders builders(d.templates, table);
    MapDataDriver(data(), table, builders, photos);
  });
}

void DriverAnchor(benchmark::State& state) {
  timed(state, "map_data_driver", [](torvel_map::MapDocument&, MapObjectTable& table, PhotoCatalogue& photos) {
    NullBuilder nothing;
    MapDataDriver(data(), table, nothing, photos);
  });
}

// The same engine calls in record order, straight from the records.
void DirectAnchor(benchmark::State& state) {
  timed(state, "direct_calls", [](torvel_map::MapDocument& d, MapObjectTable& table, PhotoCatalogue&) {
    const auto& t = d.templates;
    for (const MapRecord& r : data().records) {
      const auto pts = data().points.subspan(r.firstPoint, r.pointCount);
      switch (r.form) {
        case MapRecordForm::PlainPolygon:
        case MapRecordForm::ColouredPolygon:
        case MapRecordForm::OutlinedPolygon: {
          if (r.form != MapRecordForm::OutlinedPolygon && r.house && *r.house && r.typeCode != 23) {
            ComPtr<IText> caption;
            t.TextClass61->Create(r.centreX, r.centreY, Bstr::fromCp1251(r.house).get(), caption.put());
            double w = 0, h = 0;
            caption->get_AreaWidth(&w);
            caption->get_AreaHeight(&h);
            caption->Move(-w / 2, -h / 2);
          }
          ComPtr<IPolygon> p;
          t.PolygonClasses[r.typeCode]->CreateEmpty(p.put());
          for (const MapPoint& q : pts) p->AddNode(q.x, q.y, -1);
          p->put_Name(Bstr::fromCp1251("gis|" + std::to_string(r.id)).get());
          if (r.colour != 0) {
            p->put_CustomDraw(VARIANT_TRUE);
            ComPtr<IStyles> s;
            p->get_Styles(s.put());
            s->put_Color(r.colour);
          }
          LONG id = 0;
          p->get_ID(&id);
          table.at(r.id).shapeId = id;
          break;
        }
        case MapRecordForm::Line: {
          for (int pass = r.typeCode == 35 ? 0 : 1; pass < 2; ++pass) {
            ComPtr<ILine> l;
            t.LineClasses[r.typeCode]->CreateEmpty(l.put());
            for (const MapPoint& q : pts) l->AddNode(q.x, q.y, -1);
            l->put_CustomDraw(VARIANT_TRUE);
            ComPtr<IStyles> s;
            l->get_Styles(s.put());
            if (pass == 0) {
              s->put_PenWidth(1.4 * r.width);
              s->put_PenStyle(static_cast<KvtPenStyleEnum>(0));
              s->put_ContourColor(0x404040);
            } else {
              if (r.typeCode != 33) s->put_PenWidth(r.width);
              l->put_Name(Bstr::fromCp1251(std::to_string(r.id)).get());
            }
          }
          break;
        }
        case MapRecordForm::Caption: {
          const ComPtr<ITextClass>* cls = r.typeCode == 61   ? &t.TextClass61
                                          : r.typeCode == 62 ? &t.TextClass62
                                          : r.typeCode == 63 ? &t.TextClass63
                                          : r.typeCode == 67 ? &t.TextClass67
                                                             : nullptr;
          if (!cls) break;
          ComPtr<IText> x;
          (*cls)->Create(r.centreX, r.centreY, Bstr::fromCp1251(r.text ? r.text : "").get(), x.put());
          x->put_CustomDraw(VARIANT_TRUE);
          ComPtr<IStyles> s;
          x->get_Styles(s.put());
          s->put_Color(r.colour);
          s->put_FontSize(r.size);
          double w = 0, h = 0;
          x->get_AreaWidth(&w);
          x->get_AreaHeight(&h);
          x->Move(-w / 2, -h / 2);
          x->Rotate(r.angle, r.centreX, r.centreY);
          break;
        }
        case MapRecordForm::TableOnly: break;
      }
    }
  });
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = std::getenv("QELVAR_BENCH_TINY") ? 1 : 5;
  benchmark::RegisterBenchmark("map_view/build/builders", BuildersCase)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("map_view/build/map_data_driver", DriverAnchor)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("map_view/build/direct_calls", DirectAnchor)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double ours = median(gTimes["builders"]), driver = median(gTimes["map_data_driver"]),
               direct = median(gTimes["direct_calls"]);
  std::ostringstream json;
  json << "{\n  \"build\": {\"median_s\": " << num(ours) << ", \"direct_calls_median_s\": " << num(direct)
       << ", \"map_data_driver_median_s\": " << num(driver)
       << ", \"ratio_to_direct_calls\": " << (direct > 0 ? num(ours / direct) : "null")
       << ", \"multiple_of_map_data_driver\": " << (driver > 0 ? num(ours / driver) : "null")
       << ", \"target_ratio\": 1.5, \"target_s\": 0.3, \"samples\": " << gTimes["builders"].size()
       << ", \"tiny\": " << (std::getenv("QELVAR_BENCH_TINY") ? "true" : "false") << "}\n}\n";
  const char* path = std::getenv("QELVAR_BENCH_JSON");
  const std::string file = path && *path ? path : "map_view_bench.json";
  std::ofstream(file) << json.str();
  std::printf("\n%s(written to %s)\n", json.str().c_str(), file.c_str());
  return 0;
}
