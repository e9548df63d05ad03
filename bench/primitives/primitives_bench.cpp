// The map build makes every building a polygon from its nodes and every house number a text. Anchor,
// in the same run: the same nodes copied into QPolygonF and the same texts measured once with one
// QFontMetricsF.
//   build polygons + texts              vs the anchor            (aim: <= 2x)
//   re-measure every text at a seen scale vs the anchor's measuring (aim: <= 0.2x)

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "engine/shapes/primitives.h"
#include "engine/shapes/shapes_testing.h"
#include "engine/shapes/text_measure.h"
#include "platform/gfx/gui_app_for_tests.h"
#include "platform/text/qstring.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPolygonF>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using shapes_testing::FakeDocument;
using shapes_testing::FakeLayer;

// The city map holds about this many buildings and house numbers.
constexpr std::size_t kShapes = 10'000;
// Enough to exercise the code when ctest runs the benchmark once.
constexpr std::size_t kTinyShapes = 200;
// The map's house-number font: 2 m high, seen at the map's usual scale.
constexpr double kFontSize = 2;
constexpr double kScale = 45.6;

std::size_t shapeCount() { return std::getenv("QELVAR_BENCH_TINY") ? kTinyShapes : kShapes; }

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct MapData {
  std::vector<CDPointList> polygons;  // 4 to 16 nodes each
  std::vector<std::string> texts;     // 1 to 25 characters each
};

MapData makeData(std::size_t n) {
  std::mt19937 random(16);
  std::uniform_int_distribution<int> nodes(4, 16), chars(1, 25), letter(0, 35);
  std::uniform_real_distribution<double> at(0, 19), offset(-0.02, 0.02);
  MapData data;
  for (std::size_t i = 0; i < n; ++i) {
    CDPointList polygon(static_cast<std::size_t>(nodes(random)));
    const CDPoint centre{at(random), at(random)};
    for (CDPoint& p : polygon) p = {centre.x + offset(random), centre.y + offset(random)};
    data.polygons.push_back(std::move(polygon));
    std::string text;
    const int length = chars(random);
    for (int c = 0; c < length; ++c) {
      const int k = letter(random);
      text.push_back(k < 10 ? char('0' + k) : char(0xC0 + k));  // digits and Cyrillic capitals
    }
    data.texts.push_back(std::move(text));
  }
  return data;
}

void BuildAgainstAnchor(benchmark::State& state) {
  platform::gfx::ensureGuiApp();
  VTXGlobalNS::RegisterEngineTypes();
  const MapData data = makeData(shapeCount());
  FakeDocument doc;
  doc.view.scale = kScale;

  QFont anchorFont(QStringLiteral("Arial"));
  double oursPolygons = 0, oursTexts = 0, anchorPoints = 0, anchorMeasure = 0, remeasure = 0;
  for (auto _ : state) {
    FakeLayer layer(&doc);
    auto* polygons = layer.addClass<CVTXPolygonType>();
    auto* texts = layer.addClass<CVTXTextType>();
    CVTXDrawParameters vp = texts->GetViewParams();
    vp.SetFontSize(kFontSize);
    texts->SetViewParams(vp);
    TextMeasureCache::engine().Clear();
    // The anchor measures at the pixel height our normalised measuring uses.
    anchorFont.setPixelSize(std::abs(std::lround(kFontSize * doc.view.pxPerMetreY / kScale)) / 2);

    const auto t0 = Clock::now();
    for (const CDPointList& nodes : data.polygons) {
      CVTXObject* shape = polygons->CreateShape();
      shape->AttachToType(-1);
      static_cast<CVTXPolygon*>(shape)->SetContour(nodes);
    }
    const auto tPolygons = Clock::now();
    for (std::size_t i = 0; i < data.texts.size(); ++i) {
      auto* text = static_cast<CVTXText*>(texts->CreateShape());
      text->AttachToType(-1);
      text->SetOrigin(data.polygons[i][0]);
      text->SetText(data.texts[i]);
    }
    const auto t1 = Clock::now();
    std::vector<QPolygonF> copies;
    copies.reserve(data.polygons.size());
    for (const CDPointList& nodes : data.polygons) {
      QPolygonF polygon;
      polygon.reserve(static_cast<qsizetype>(nodes.size()));
      for (const CDPoint& p : nodes) polygon.append(QPointF(p.x, p.y));
      copies.push_back(std::move(polygon));
    }
    const auto t2 = Clock::now();
    const QFontMetricsF metrics(anchorFont);
    double sum = 0;
    for (const std::string& text : data.texts) sum += metrics.horizontalAdvance(platform::text::toQString(text)) + metrics.height();
    const auto t3 = Clock::now();
    texts->EvScaleChanged();  // every text again, at the scale it was measured at
    const auto t4 = Clock::now();
    benchmark::DoNotOptimize(copies);
    benchmark::DoNotOptimize(sum);
    oursPolygons += seconds(t0, tPolygons);
    oursTexts += seconds(tPolygons, t1);
    anchorPoints += seconds(t1, t2);
    anchorMeasure += seconds(t2, t3);
    remeasure += seconds(t3, t4);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["shapes"] = static_cast<double>(data.polygons.size());
  state.counters["ours_s"] = (oursPolygons + oursTexts) / runs;
  state.counters["anchor_s"] = (anchorPoints + anchorMeasure) / runs;
  state.counters["remeasure_s"] = remeasure / runs;
  state.counters["measure_s"] = anchorMeasure / runs;
  // The two halves of the build, each against its half of the anchor.
  state.counters["polygons_x"] = anchorPoints > 0 ? oursPolygons / anchorPoints : 0;
  state.counters["texts_x"] = anchorMeasure > 0 ? oursTexts / anchorMeasure : 0;
}
BENCHMARK(BuildAgainstAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Pair remeasure{"BuildAgainstAnchor re-measure", "QFontMetricsF measuring",
                        {"BuildAgainstAnchor", "remeasure_s"}, {"BuildAgainstAnchor", "measure_s"}, 0.2};
  return bench::run(argc, argv,
                    {bench::counters("BuildAgainstAnchor", "QPolygonF + QFontMetricsF", 2), remeasure});
}
