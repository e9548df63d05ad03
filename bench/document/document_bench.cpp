// The engine document under the city map's load: a seeded map on 19.25 × 11.475 m with the main
// program's seven layers and 42 classes (building outlines hidden from scale 5), 10,000 buildings of
// 4–16 nodes, 1,000 lines of 2–50 nodes and 10,000 texts of 1–25 characters. Anchors, in the same run:
//   1. build via the engine         vs points into QPolygonF + texts measured with QFontMetricsF (aim <= 2x)
//   2. draw 1920 × 1080 at 1.5, 5, 45, 60, anti-aliasing on and off
//                                   vs plain QPainter calls for the shapes shown, culled as the
//                                      engine culls: a shape whose bounds miss the view is skipped
//                                      (aim <= 1.5x at 45 and 60, <= 0.5x at 1.5 and 5)
//   3. FindObject at seeded points, scales 1.5 and 45
//                                   vs the same search written plainly: the same layers, classes and
//                                      shapes in the same order, each shape kind tested the same way
//                                      with QRectF, QPolygonF::containsPoint and segment distances,
//                                      stopping at the topmost hit (aim: p99 < 1 ms, mean <= 2x)
//   4. zoom 1.5 → 60 → 1.5 in ×1.5 steps, texts measured again
//                                   vs measuring every text once (aim per step <= 1.3x out, <= 0.5x back)
// Both anchors that measure texts keep one QFontMetricsF per text style, as the engine keeps its
// measurements per font. Everything, anchors included, is also written as JSON (one entry per
// repetition) to $QELVAR_BENCH_JSON (default document_bench.json in the working folder).

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "bench/document/plain_draw.h"
#include "bench/document/seeded_map.h"
#include "engine/document/document_testing.h"
#include "engine/shapes/primitives.h"
#include "engine/shapes/text_measure.h"
#include "platform/gfx/gui_app_for_tests.h"
#include "platform/text/qstring.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace seeded_map;

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }



// ---------------------------------------------------------------------------------------------
// Results, written as JSON at the end

// One JSON object per repetition of each benchmark.
std::vector<std::string> gBuild, gDraw, gFind, gZoom;

std::string jsonList(const std::vector<std::string>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i];
  return out + "]";
}

// One metrics object per text style at a scale: what a careful caller keeps instead of building one
// per text.
std::vector<QFontMetricsF> styleMetrics(const Map& m, double scale) {
  std::vector<QFontMetricsF> metrics;
  for (const Style& s : m.style) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, fontPixels(s.fontSize, scale)));
    metrics.emplace_back(font);
  }
  return metrics;
}

std::string num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

void Build(benchmark::State& state) {
  const MapData& d = data();
  double ours = 0, anchor = 0;
  int runs = 0;
  for (auto _ : state) {
    TextMeasureCache::engine().Clear();
    auto m = newMap();
    const auto t0 = Clock::now();
    fillMap(*m, d);
    const auto t1 = Clock::now();
    std::vector<QPolygonF> copies;
    copies.reserve(d.buildings.size() + d.lines.size());
    for (const auto* list : {&d.buildings, &d.lines}) {
      for (const CDPointList& nodes : *list) {
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(nodes.size()));
        for (const CDPoint& p : nodes) polygon.append(QPointF(p.x, p.y));
        copies.push_back(std::move(polygon));
      }
    }
    double sum = 0;
    const std::vector<QFontMetricsF> metrics = styleMetrics(*m, kBuildScale);
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
      const QFontMetricsF& f = metrics[static_cast<std::size_t>(d.textStyle[i])];
      sum += f.horizontalAdvance(platform::text::toQString(d.texts[i])) + f.height();
    }
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(copies);
    benchmark::DoNotOptimize(sum);
    ours += seconds(t0, t1);
    anchor += seconds(t1, t2);
    ++runs;
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  const double ratio = anchor > 0 ? ours / anchor : 0;
  state.counters["ours_s"] = ours / runs;
  state.counters["anchor_s"] = anchor / runs;
  gBuild.push_back("{\"ours_s\": " + num(ours / runs) + ", \"anchor_s\": " + num(anchor / runs) + ", \"ratio\": " +
                   num(ratio) + ", \"aim_ratio\": 2}");
}

double drawAim(double scale) { return scale >= 45 ? 1.5 : 0.5; }

void Draw(benchmark::State& state) {
  Map& m = map();
  const double scale = state.range(0) / 10.0;
  const bool antialiasing = state.range(1) != 0;
  setScale(m, scale);
  m.doc->SetAntiAliasing(antialiasing);
  // The view centred on the map.
  const CPoint centre = m.doc->DocToDC(CDPoint{(kArea.left + kArea.right) / 2, (kArea.top + kArea.bottom) / 2});
  const CPoint offset{centre.x - kWidth / 2, centre.y - kHeight / 2};
  const CDRect visible = m.doc->DCToDoc(CRect{offset.x, offset.y, offset.x + kWidth, offset.y + kHeight});
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  double ours = 0, anchor = 0;
  int runs = 0;
  for (auto _ : state) {
    image.fill(Qt::white);
    const auto t0 = Clock::now();
    m.doc->Draw(image, visible, offset);
    const auto t1 = Clock::now();
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      drawPlain(m, painter, scale, QPointF(offset.x, offset.y), antialiasing, visible);
    }
    const auto t2 = Clock::now();
    ours += seconds(t0, t1);
    anchor += seconds(t1, t2);
    ++runs;
  }
  m.doc->SetAntiAliasing(true);
  const double ratio = anchor > 0 ? ours / anchor : 0;
  state.counters["ours_s"] = ours / runs;
  state.counters["anchor_s"] = anchor / runs;
  gDraw.push_back("{\"scale\": " + num(scale) + ", \"antialiasing\": " + (antialiasing ? "true" : "false") +
                  ", \"ours_s\": " + num(ours / runs) + ", \"anchor_s\": " + num(anchor / runs) + ", \"ratio\": " +
                  num(ratio) + ", \"aim_ratio\": " + num(drawAim(scale)) + "}");
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / double(v.size());
}

// The anchor's copy of what FindObject searches, taken from the document once as the engine keeps
// its own index: per layer, per class in drawing order, the shapes in list order with their
// outlines and bounding boxes in map coordinates.
struct PlainShape {
  QRectF box;        // the outline's bounds
  QPolygonF outline;  // a text's box, a polygon's or a line's nodes
};
struct PlainClass {
  CVTXType* type;
  KvtClassEnum kind;
  std::vector<PlainShape> shapes;
};
struct PlainLayer {
  CVTXLayer* layer;
  std::vector<PlainClass> classes;
};

std::vector<PlainLayer> plainCopy(const Map& m) {
  std::vector<PlainLayer> layers;
  for (CVTXLayer* layer : m.layers) {
    PlainLayer l{layer, {}};
    for (CVTXType* type : layer->GetDrawOrder()) {
      PlainClass c{type, type->GetClassId(), {}};
      for (CVTXObject* shape : type->GetShapes()) {
        PlainShape s;
        if (c.kind == ciText) {
          std::vector<CDPoint> corners;
          static_cast<CVTXText*>(shape)->GetExactContour(corners, nullptr);
          for (const CDPoint& p : corners) s.outline.append(QPointF(p.x, p.y));
        } else {
          for (const CDPoint& p : static_cast<CVTXLine*>(shape)->GetPoints()) s.outline.append(QPointF(p.x, p.y));
        }
        s.box = s.outline.boundingRect();
        c.shapes.push_back(std::move(s));
      }
      l.classes.push_back(std::move(c));
    }
    layers.push_back(std::move(l));
  }
  return layers;
}

bool nearSegment(const QPointF& p, const QPointF& a, const QPointF& b, double tolerance) {
  const QPointF d = b - a;
  const double length2 = QPointF::dotProduct(d, d);
  const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0.0;
  const QPointF gap = p - (a + t * d);
  return QPointF::dotProduct(gap, gap) <= tolerance * tolerance;
}

bool nearOutline(const QPointF& p, const QPolygonF& nodes, bool closed, double tolerance) {
  for (qsizetype i = 0; i + 1 < nodes.size(); ++i) {
    if (nearSegment(p, nodes[i], nodes[i + 1], tolerance)) return true;
  }
  return closed && nodes.size() > 1 && nearSegment(p, nodes.back(), nodes.front(), tolerance);
}

// The same search as FindObject: the first layer that shows and takes clicks, its classes in
// drawing order that can be picked at this scale, their shapes in order; a text is hit inside its
// box, a filled polygon inside its outline, a line or drawn outline within the pick tolerance or
// half its pen.
const PlainShape* plainFind(const Map& m, const std::vector<PlainLayer>& layers, const QPointF& p) {
  const CSizeI miss = m.doc->GetMaxMiss();
  const ViewTransform& view = m.doc->GetViewTransform();
  const double ex = miss.cx / view.pxPerMetreX * view.scale;
  const double ey = miss.cy / view.pxPerMetreY * view.scale;
  const double tolerance = std::max(ex, ey);
  for (const PlainLayer& layer : layers) {
    if (!layer.layer->GetVisFlag() || !layer.layer->GetSelFlag()) continue;
    for (const PlainClass& c : layer.classes) {
      if (!c.type->CheckSelect(smPickPoint)) continue;
      const CVTXDrawParameters& vp = c.type->GetViewParams();
      if (c.kind == ciText) {
        for (const PlainShape& s : c.shapes) {
          if (s.box.contains(p) && s.outline.containsPoint(p, Qt::OddEvenFill)) return &s;
        }
        continue;
      }
      const bool pen = !vp.IsNullPen();
      const bool fill = c.kind == ciPolygon && !vp.IsNullBrush();
      const double half = pen ? vp.GetPenWidth() / 2 : 0;
      const double reach = std::max(tolerance, half);
      for (const PlainShape& s : c.shapes) {
        if (!s.box.adjusted(-half - ex, -half - ey, half + ex, half + ey).contains(p)) continue;
        if (fill && s.outline.containsPoint(p, Qt::OddEvenFill)) return &s;
        if (pen && nearOutline(p, s.outline, c.kind == ciPolygon, reach)) return &s;
      }
    }
  }
  return nullptr;
}

void Find(benchmark::State& state) {
  Map& m = map();
  const MapData& d = data();
  const double scale = state.range(0) / 10.0;
  setScale(m, scale);
  const std::vector<PlainLayer> layers = plainCopy(m);
  std::vector<double> ours, anchor;
  std::size_t hits = 0, anchorHits = 0;
  for (auto _ : state) {
    ours.clear();
    anchor.clear();
    for (const CDPoint& p : d.findAt) {
      const auto t0 = Clock::now();
      CVTXObject* found = m.doc->FindObject(p);
      const auto t1 = Clock::now();
      const PlainShape* hit = plainFind(m, layers, QPointF(p.x, p.y));
      const auto t2 = Clock::now();
      hits += found != nullptr;
      anchorHits += hit != nullptr;
      ours.push_back(seconds(t0, t1));
      anchor.push_back(seconds(t1, t2));
    }
  }
  const double ratio = mean(anchor) > 0 ? mean(ours) / mean(anchor) : 0;
  state.counters["ours_s"] = mean(ours);
  state.counters["anchor_s"] = mean(anchor);
  state.counters["p99_ms"] = percentile(ours, 0.99) * 1e3;
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["anchor_hits"] = static_cast<double>(anchorHits);
  gFind.push_back("{\"scale\": " + num(scale) + ", \"points\": " + std::to_string(d.findAt.size()) +
                  ", \"ours_mean_s\": " + num(mean(ours)) + ", \"ours_p99_s\": " + num(percentile(ours, 0.99)) +
                  ", \"anchor_mean_s\": " + num(mean(anchor)) + ", \"anchor_p99_s\": " + num(percentile(anchor, 0.99)) +
                  ", \"mean_ratio\": " + num(ratio) + ", \"ours_hits\": " + std::to_string(hits) +
                  ", \"anchor_hits\": " + std::to_string(anchorHits) + ", \"aim_mean_ratio\": 2, \"aim_p99_s\": 0.001}");
}

constexpr double kZoomOutAim = 1.3;
constexpr double kZoomBackAim = 0.5;

void Zoom(benchmark::State& state) {
  Map& m = map();
  const MapData& d = data();
  std::vector<double> out{kMinScale};
  while (out.back() * 1.5 < kMaxScale) out.push_back(out.back() * 1.5);
  out.push_back(kMaxScale);
  std::vector<double> path = out;
  path.insert(path.end(), out.rbegin() + 1, out.rend());
  // The anchor: every text measured once, in its class's font at the first scale.
  std::vector<double> steps(path.size(), 0);
  double anchor = 0;
  int runs = 0;
  for (auto _ : state) {
    // Measured afresh from the first scale on, which the way back reaches again.
    TextMeasureCache::engine().Clear();
    setScale(m, path.front());
    for (std::size_t i = 1; i < path.size(); ++i) {
      const auto t0 = Clock::now();
      setScale(m, path[i]);
      steps[i] += seconds(t0, Clock::now());
    }
    const auto t0 = Clock::now();
    double sum = 0;
    const std::vector<QFontMetricsF> metrics = styleMetrics(m, kMinScale);
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
      const QFontMetricsF& f = metrics[static_cast<std::size_t>(d.textStyle[i])];
      sum += f.horizontalAdvance(platform::text::toQString(d.texts[i])) + f.height();
    }
    benchmark::DoNotOptimize(sum);
    anchor += seconds(t0, Clock::now());
    ++runs;
  }
  anchor /= runs;
  double worstOut = 0, worstBack = 0;
  std::string entry = "{\"anchor_s\": " + num(anchor) + ", \"steps\": [";
  for (std::size_t i = 1; i < path.size(); ++i) {
    const bool outward = path[i] > path[i - 1];
    const double t = steps[i] / runs;
    (outward ? worstOut : worstBack) = std::max(outward ? worstOut : worstBack, t);
    entry += (i > 1 ? ", " : "") + std::string("{\"from\": ") + num(path[i - 1]) + ", \"to\": " + num(path[i]) +
             ", \"direction\": \"" + (outward ? "out" : "back") + "\", \"ours_s\": " + num(t) +
             ", \"ratio\": " + num(anchor > 0 ? t / anchor : 0) + "}";
  }
  entry += "], \"worst_out_ratio\": " + num(anchor > 0 ? worstOut / anchor : 0) +
           ", \"worst_back_ratio\": " + num(anchor > 0 ? worstBack / anchor : 0) + ", \"aim_out_ratio\": " +
           num(kZoomOutAim) + ", \"aim_back_ratio\": " + num(kZoomBackAim) + "}";
  gZoom.push_back(entry);
  state.counters["worst_out_s"] = worstOut;
  state.counters["worst_back_s"] = worstBack;
  state.counters["anchor_s"] = anchor;
  setScale(m, kBuildScale);
}

int iterations() { return tiny() ? 1 : 3; }

}  // namespace

int main(int argc, char** argv) {
  platform::gfx::ensureGuiApp();
  document_testing::useFixedDisplay();
  document_testing::useProcessSettings();
  VTXGlobalNS::RegisterEngineTypes();

  benchmark::RegisterBenchmark("document/build", Build)->Iterations(iterations())->Unit(benchmark::kMillisecond);
  for (int scale : {15, 50, 450, 600}) {
    for (int aa : {1, 0}) {
      benchmark::RegisterBenchmark("document/draw", Draw)->Args({scale, aa})->Iterations(iterations())->Unit(benchmark::kMillisecond);
    }
  }
  for (int scale : {15, 450}) {
    benchmark::RegisterBenchmark("document/find", Find)->Arg(scale)->Iterations(1)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("document/zoom", Zoom)->Iterations(iterations())->Unit(benchmark::kMillisecond);

  std::vector<bench::Pair> pairs{bench::counters("document/build", "QPolygonF + QFontMetricsF", 2)};
  for (int scale : {15, 50, 450, 600}) {
    for (int aa : {1, 0}) {
      pairs.push_back(bench::counters("document/draw/" + std::to_string(scale) + "/" + std::to_string(aa),
                                      "plain QPainter calls", drawAim(scale / 10.0)));
    }
  }
  for (int scale : {15, 450}) {
    pairs.push_back(bench::counters("document/find/" + std::to_string(scale), "the same search, plain", 2));
  }
  pairs.push_back({"document/zoom worst step out", "measuring every text once", {"document/zoom", "worst_out_s"},
                   {"document/zoom", "anchor_s"}, kZoomOutAim});
  pairs.push_back({"document/zoom worst step back", "measuring every text once", {"document/zoom", "worst_back_s"},
                   {"document/zoom", "anchor_s"}, kZoomBackAim});

  auto writeJson = [](const bench::RatioReporter&) {
    const MapData& d = data();
    std::ostringstream json;
    json << "{\n  \"map\": {\"width_m\": " << num(kArea.right) << ", \"height_m\": " << num(kArea.bottom)
         << ", \"layers\": 7, \"classes\": " << styles().size() << ", \"buildings\": " << d.buildings.size()
         << ", \"lines\": " << d.lines.size() << ", \"texts\": " << d.texts.size()
         << ", \"tiny\": " << (tiny() ? "true" : "false") << "},\n  \"build\": " << jsonList(gBuild)
         << ",\n  \"draw\": " << jsonList(gDraw) << ",\n  \"find\": " << jsonList(gFind)
         << ",\n  \"zoom\": " << jsonList(gZoom) << "\n}\n";
    const char* path = std::getenv("QELVAR_BENCH_JSON");
    std::ofstream(path && *path ? path : "document_bench.json") << json.str();
  };
  return bench::run(argc, argv, pairs, bench::Clock::Real, [] {}, writeJson);
}
