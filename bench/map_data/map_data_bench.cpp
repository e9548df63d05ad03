// The map-data driver over the whole built-in city with a builder that does nothing, against the
// same work written plainly: each record's table entry and its points copied into two reused
// vectors, then the photo catalogue. Target: the driver within 1.5 times the anchor.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_ratios.h"
#include "main/map/builtinmapdata.h"
#include "main/map/mapdatadriver.h"

namespace {

using namespace torvel_data;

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

// Under ctest only the small city runs, once. Taken once: reading the environment per record would
// be timed with the anchor.
const MapDataSet& data() {
  static const MapDataSet& set = std::getenv("QELVAR_BENCH_TINY") ? smallMapData() : fullMapData();
  return set;
}

void BM_Driver(benchmark::State& state) {
  const MapDataSet& set = data();
  NullBuilder builder;
  PhotoCatalogue catalogue;
  for (auto _ : state) {
    MapObjectTable table;
    MapDataDriver(set, table, builder, catalogue);
    benchmark::DoNotOptimize(&table);
  }
}

// The same work written plainly: every record's table entry, the points of the records that draw
// them copied into two reused vectors, and the photo catalogue filled after the last record.
void BM_Anchor(benchmark::State& state) {
  const MapDataSet& set = data();
  std::vector<double> x, y;
  PhotoCatalogue catalogue;
  for (auto _ : state) {
    MapObjectTable table;  // the same table allocation as the driver pays
    for (const MapRecord& r : set.records) {
      MapObjectEntry& entry = table.at(r.id);
      entry.street = r.street ? r.street : "";
      entry.house = r.house ? r.house : "";
      entry.typeCode = r.typeCode;
      entry.centreX = r.centreX;
      entry.centreY = r.centreY;
      entry.colourIndex = r.colourIndex;
      if (r.form == MapRecordForm::Caption) {
        benchmark::DoNotOptimize(r.text);
        continue;
      }
      if (r.form == MapRecordForm::TableOnly) continue;
      const auto points = set.points.subspan(r.firstPoint, r.pointCount);
      x.resize(points.size());
      y.resize(points.size());
      for (std::size_t i = 0; i < points.size(); ++i) {
        x[i] = points[i].x;
        y[i] = points[i].y;
      }
      benchmark::DoNotOptimize(x.data());
      benchmark::DoNotOptimize(y.data());
    }
    catalogue.clear();
    for (std::size_t i = 0; i < set.catalogue.size(); ++i) {
      const PhotoSeed& seed = set.catalogue[i];
      PhotoRecord& slot = catalogue.slot(static_cast<int>(i) + 1);
      slot.photoId = seed.photoId ? seed.photoId : "";
      slot.author = seed.author ? seed.author : "";
      slot.description = seed.description ? seed.description : "";
      slot.date = seed.date ? seed.date : "";
      slot.size = seed.size ? seed.size : "";
    }
    benchmark::DoNotOptimize(&table);
    benchmark::DoNotOptimize(&catalogue);
  }
}

BENCHMARK(BM_Driver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, {bench::runs("BM_Driver", "BM_Anchor", 1.5)});
}
