// The engine document under the city map's load: a seeded map on 19.25 × 11.475 m with the main
// program's seven layers and 42 classes (building outlines hidden from scale 5), 10,000 buildings of
// 4–16 nodes, 1,000 lines of 2–50 nodes and 10,000 texts of 1–25 characters. Anchors, in the same run:
//   1. build via the engine         vs points into QPolygonF + texts measured with QFontMetricsF (aim <= 2x)
//   2. draw 1920 × 1080 at 1.5, 5, 45, 60, anti-aliasing on and off
//                                   vs plain QPainter calls for the shapes shown, no culling
//                                      (aim <= 1.5x at 45 and 60, <= 0.5x at 1.5 and 5)
//   3. FindObject at seeded points, scales 1.5 and 45
//                                   vs bounding box + QPolygonF::containsPoint over all polygons
//                                      (aim: p99 < 1 ms, mean <= 2x)
//   4. zoom 1.5 → 60 → 1.5 in ×1.5 steps, texts measured again
//                                   vs measuring every text once (aim per step <= 1.5x out, <= 0.5x back)
// Everything, anchors included, is written as JSON to $QELVAR_BENCH_JSON (default
// document_bench.json in the working folder) and printed.

#include <benchmark/benchmark.h>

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


int fontPixels(double size, double scale) { return static_cast<int>(std::lround(size * ViewTransform::PixelsPerMetre(96) / scale)); }

// ---------------------------------------------------------------------------------------------
// Results, written as JSON at the end

std::ostringstream gBuild, gDraw, gFind, gZoom;
std::string gMapJson;

std::string num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

void Build(benchmark::State& state) {
  const MapData& d = data();
  QFont font(QStringLiteral("Arial"));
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
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
      font.setPixelSize(std::max(1, fontPixels(m->style[static_cast<std::size_t>(d.textStyle[i])].fontSize, kBuildScale)));
      const QFontMetricsF metrics(font);
      sum += metrics.horizontalAdvance(platform::text::toQString(d.texts[i])) + metrics.height();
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
  state.counters["ratio"] = ratio;
  gBuild << "{\"ours_s\": " << num(ours / runs) << ", \"anchor_s\": " << num(anchor / runs) << ", \"ratio\": " << num(ratio)
         << ", \"aim_ratio\": 2}";
  std::printf("build: %.2f x the QPolygonF + QFontMetricsF anchor (aim <= 2x)\n", ratio);
}

// The anchor's view of the map at one scale: what the engine shows there, in its drawing order.
void drawAnchor(Map& m, QPainter& painter, double scale, QPointF offset, bool antialiasing) {
  const double k = ViewTransform::PixelsPerMetre(96) / scale;
  auto device = [&](const CDPoint& p) { return QPointF((p.x - kArea.left) * k, (p.y - kArea.top) * k) - offset; };
  painter.setRenderHint(QPainter::Antialiasing, antialiasing);
  QFont font(QStringLiteral("Arial"));
  for (auto layer = m.layers.rbegin(); layer != m.layers.rend(); ++layer) {
    const auto& order = (*layer)->GetDrawOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      CVTXType* type = *it;
      if (!type->CheckOutput(false)) continue;
      const CVTXDrawParameters& vp = type->GetViewParams();
      const QColor contour = QColor::fromRgba(vp.GetContourArgb());
      const QColor fill = QColor::fromRgba(vp.GetObjectArgb());
      QPen pen(contour, std::max(1.0, vp.GetPenWidth() * k));
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      const KvtClassEnum kind = type->GetClassId();
      if (kind == ciText) {
        font.setPixelSize(std::max(1, fontPixels(vp.GetFontSize(), scale)));
        painter.setFont(font);
        painter.setPen(fill);
        const double ascent = QFontMetricsF(font).ascent();
        for (CVTXObject* s : type->GetShapes()) {
          auto* t = static_cast<CVTXText*>(s);
          painter.drawText(device(t->GetOrigin()) + QPointF(0, ascent), platform::text::toQString(t->GetText()));
        }
        continue;
      }
      painter.setPen(vp.IsNullPen() ? QPen(Qt::NoPen) : pen);
      painter.setBrush(kind == ciPolygon ? QBrush(fill) : QBrush(Qt::NoBrush));
      for (CVTXObject* s : type->GetShapes()) {
        const CDPointList& points = static_cast<CVTXLine*>(s)->GetPoints();
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(points.size()));
        for (const CDPoint& p : points) polygon.append(device(p));
        if (kind == ciPolygon) {
          painter.drawPolygon(polygon, Qt::OddEvenFill);
        } else {
          painter.drawPolyline(polygon);
        }
      }
    }
  }
}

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
      drawAnchor(m, painter, scale, QPointF(offset.x, offset.y), antialiasing);
    }
    const auto t2 = Clock::now();
    ours += seconds(t0, t1);
    anchor += seconds(t1, t2);
    ++runs;
  }
  m.doc->SetAntiAliasing(true);
  const double ratio = anchor > 0 ? ours / anchor : 0;
  const double aim = scale >= 45 ? 1.5 : 0.5;
  state.counters["ratio"] = ratio;
  if (gDraw.tellp() > 0) gDraw << ", ";
  gDraw << "{\"scale\": " << num(scale) << ", \"antialiasing\": " << (antialiasing ? "true" : "false")
        << ", \"ours_s\": " << num(ours / runs) << ", \"anchor_s\": " << num(anchor / runs) << ", \"ratio\": " << num(ratio)
        << ", \"aim_ratio\": " << num(aim) << "}";
  std::printf("draw at %.1f, anti-aliasing %s: %.2f x plain QPainter calls (aim <= %.1fx)\n", scale,
              antialiasing ? "on" : "off", ratio, aim);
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

void Find(benchmark::State& state) {
  Map& m = map();
  const MapData& d = data();
  const double scale = state.range(0) / 10.0;
  setScale(m, scale);
  std::vector<QPolygonF> polygons;
  std::vector<QRectF> boxes;
  for (const CDPointList& nodes : d.buildings) {
    QPolygonF p;
    for (const CDPoint& q : nodes) p.append(QPointF(q.x, q.y));
    boxes.push_back(p.boundingRect());
    polygons.push_back(std::move(p));
  }
  std::vector<double> ours, anchor;
  std::size_t hits = 0, anchorHits = 0;
  for (auto _ : state) {
    ours.clear();
    anchor.clear();
    for (const CDPoint& p : d.findAt) {
      const auto t0 = Clock::now();
      CVTXObject* found = m.doc->FindObject(p);
      const auto t1 = Clock::now();
      const QPointF q(p.x, p.y);
      std::size_t hit = polygons.size();
      for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (boxes[i].contains(q) && polygons[i].containsPoint(q, Qt::OddEvenFill)) {
          hit = i;
          break;
        }
      }
      const auto t2 = Clock::now();
      hits += found != nullptr;
      anchorHits += hit != polygons.size();
      ours.push_back(seconds(t0, t1));
      anchor.push_back(seconds(t1, t2));
    }
  }
  const double ratio = mean(anchor) > 0 ? mean(ours) / mean(anchor) : 0;
  state.counters["mean_ratio"] = ratio;
  state.counters["p99_ms"] = percentile(ours, 0.99) * 1e3;
  if (gFind.tellp() > 0) gFind << ", ";
  gFind << "{\"scale\": " << num(scale) << ", \"points\": " << d.findAt.size() << ", \"ours_mean_s\": " << num(mean(ours))
        << ", \"ours_p99_s\": " << num(percentile(ours, 0.99)) << ", \"anchor_mean_s\": " << num(mean(anchor))
        << ", \"anchor_p99_s\": " << num(percentile(anchor, 0.99)) << ", \"mean_ratio\": " << num(ratio)
        << ", \"ours_hits\": " << hits << ", \"anchor_hits\": " << anchorHits
        << ", \"aim_mean_ratio\": 2, \"aim_p99_s\": 0.001}";
  std::printf("FindObject at %.1f: mean %.2f x bounding box + containsPoint, p99 %.3f ms (aim <= 2x, < 1 ms)\n", scale,
              ratio, percentile(ours, 0.99) * 1e3);
}

void Zoom(benchmark::State& state) {
  Map& m = map();
  const MapData& d = data();
  std::vector<double> out{kMinScale};
  while (out.back() * 1.5 < kMaxScale) out.push_back(out.back() * 1.5);
  out.push_back(kMaxScale);
  std::vector<double> path = out;
  path.insert(path.end(), out.rbegin() + 1, out.rend());
  // The anchor: every text measured once, in its class's font at the first scale.
  QFont font(QStringLiteral("Arial"));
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
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
      font.setPixelSize(std::max(1, fontPixels(m.style[static_cast<std::size_t>(d.textStyle[i])].fontSize, kMinScale)));
      const QFontMetricsF metrics(font);
      sum += metrics.horizontalAdvance(platform::text::toQString(d.texts[i])) + metrics.height();
    }
    benchmark::DoNotOptimize(sum);
    anchor += seconds(t0, Clock::now());
    ++runs;
  }
  anchor /= runs;
  double worstOut = 0, worstBack = 0;
  gZoom << "{\"anchor_s\": " << num(anchor) << ", \"steps\": [";
  for (std::size_t i = 1; i < path.size(); ++i) {
    const bool outward = path[i] > path[i - 1];
    const double t = steps[i] / runs;
    const double ratio = anchor > 0 ? t / anchor : 0;
    (outward ? worstOut : worstBack) = std::max(outward ? worstOut : worstBack, ratio);
    gZoom << (i > 1 ? ", " : "") << "{\"from\": " << num(path[i - 1]) << ", \"to\": " << num(path[i])
          << ", \"direction\": \"" << (outward ? "out" : "back") << "\", \"ours_s\": " << num(t)
          << ", \"ratio\": " << num(ratio) << "}";
  }
  gZoom << "], \"worst_out_ratio\": " << num(worstOut) << ", \"worst_back_ratio\": " << num(worstBack)
        << ", \"aim_out_ratio\": 1.5, \"aim_back_ratio\": 0.5}";
  state.counters["worst_out_ratio"] = worstOut;
  state.counters["worst_back_ratio"] = worstBack;
  setScale(m, kBuildScale);
  std::printf("zoom steps: worst out %.2f x, worst back %.2f x measuring every text once (aim <= 1.5x, <= 0.5x)\n",
              worstOut, worstBack);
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

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const MapData& d = data();
  std::ostringstream json;
  json << "{\n  \"map\": {\"width_m\": " << num(kArea.right) << ", \"height_m\": " << num(kArea.bottom)
       << ", \"layers\": 7, \"classes\": " << styles().size() << ", \"buildings\": " << d.buildings.size()
       << ", \"lines\": " << d.lines.size() << ", \"texts\": " << d.texts.size() << ", \"tiny\": " << (tiny() ? "true" : "false")
       << "},\n  \"build\": " << (gBuild.tellp() > 0 ? gBuild.str() : "null") << ",\n  \"draw\": [" << gDraw.str()
       << "],\n  \"find\": [" << gFind.str() << "],\n  \"zoom\": " << (gZoom.tellp() > 0 ? gZoom.str() : "null") << "\n}\n";
  const char* path = std::getenv("QELVAR_BENCH_JSON");
  const std::string file = path && *path ? path : "document_bench.json";
  std::ofstream(file) << json.str();
  std::printf("\n%s(written to %s)\n", json.str().c_str(), file.c_str());
  return 0;
}
