// The map window on the seeded city map (bench/document/seeded_map.h), 1920 × 1080, offscreen,
// anti-aliasing on. Anchors, in the same run:
//   1. drag step: scroll by (12, 0), then by (0, 8), each with the paint of what it uncovered
//                                   vs the same two steps done plainly: QPixmap::scroll of a
//                                      1920 × 1080 picture, then the uncovered strip drawn with plain
//                                      QPainter calls for the same shapes, culled to the strip
//                                      (bench/document/plain_draw.h) (aim <= 4x)
//   2. full-window paint            vs the document's Draw into a 1920 × 1080 QImage plus one such
//                                      blit (aim <= 1.2x)
// at scales 1.5, 5, 20 and 45. Each repetition gives the medians of its samples; the printed ratios
// are of their medians over the repetitions. Every sample of every repetition is kept for the JSON
// written to $QELVAR_BENCH_JSON (default mapwindow_bench.json in the working folder).

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"

#include "bench/document/plain_draw.h"
#include "bench/document/seeded_map.h"
#include "engine/document/vtx_wnd.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace seeded_map;
using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

const double kScales[] = {1.5, 5, 20, 45};
constexpr double kDragAim = 4;
constexpr double kFullAim = 1.2;

// The map window as the map control derives it, with a drag step the way a drag scrolls: the move,
// then the paint of what is invalid, at once.
class BenchWnd : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  void PrepareDC(QPainter&) override {}
  void dragBy(int dx, int dy) {
    if (OnScrollBy({dx, dy}, TRUE)) {
      OnMScroll();
      UpdateWindowNow();
    }
  }
};

struct Samples {
  std::vector<double> ours, anchor;
  // False when the map fits the window at that scale: there is nothing to scroll.
  bool scrolls = true;
};
// Keyed by scale, gathered over every repetition.
std::map<double, Samples> gDrag, gFull;

// Made on first use; closed by main before the application goes.
std::unique_ptr<BenchWnd> gWindow;

BenchWnd& window() {
  if (!gWindow) {
    gWindow = std::make_unique<BenchWnd>(map().doc.get());
    const int bar = gWindow->GetScrollBarSizes().cx;
    gWindow->resize(kWidth + bar, kHeight + bar);
    gWindow->show();
    QApplication::processEvents();
  }
  return *gWindow;
}

// The view centred on the map at a scale, painted once.
void settle(BenchWnd& wnd, double scale) {
  Map& m = map();
  setScale(m, scale);
  m.doc->SetAntiAliasing(true);
  m.doc->SetCenterPos({(kArea.left + kArea.right) / 2, (kArea.top + kArea.bottom) / 2});
  wnd.Invalidate(nullptr, true);
  wnd.Viewport()->repaint();
  QApplication::processEvents();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// This run's medians (the samples from `first` on), for the ratio printed after the runs.
void setMedians(benchmark::State& state, const Samples& s, std::size_t first) {
  state.counters["ours_s"] = median({s.ours.begin() + static_cast<std::ptrdiff_t>(first), s.ours.end()});
  state.counters["anchor_s"] = median({s.anchor.begin() + static_cast<std::ptrdiff_t>(first), s.anchor.end()});
}

// The anchor's drag step: the picture's pixels moved by the view's move, then what that uncovered
// drawn with the same shapes culled to it.
void plainScroll(QPixmap& picture, CPoint& offset, int dx, int dy, double scale) {
  QRegion exposed;
  picture.scroll(-dx, -dy, picture.rect(), &exposed);
  offset.x += dx;
  offset.y += dy;
  Map& m = map();
  QPainter painter(&picture);
  for (const QRect& strip : exposed) {
    painter.setClipRect(strip);
    painter.fillRect(strip, Qt::white);
    const CDRect visible = m.doc->DCToDoc(
        CRect{offset.x + strip.left(), offset.y + strip.top(), offset.x + strip.right() + 1, offset.y + strip.bottom() + 1});
    drawPlain(m, painter, scale, QPointF(offset.x, offset.y), true, visible);
  }
}

void Drag(benchmark::State& state) {
  BenchWnd& wnd = window();
  const double scale = state.range(0) / 10.0;
  settle(wnd, scale);
  QPixmap picture(kWidth, kHeight);
  picture.fill(Qt::white);
  CPoint offset = wnd.GetScrollPosition();
  Samples& s = gDrag[scale];
  const std::size_t first = s.ours.size();
  s.scrolls = wnd.GetBar(SB_HORZ).shown && wnd.GetBar(SB_VERT).shown;
  int direction = 1;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    wnd.dragBy(12 * direction, 0);
    wnd.dragBy(0, 8 * direction);
    // Whatever the toolkit still has to show of the scroll is part of the step.
    QApplication::processEvents();
    const auto t1 = Clock::now();
    plainScroll(picture, offset, 12 * direction, 0, scale);
    plainScroll(picture, offset, 0, 8 * direction, scale);
    const auto t2 = Clock::now();
    s.ours.push_back(seconds(t0, t1));
    s.anchor.push_back(seconds(t1, t2));
    direction = -direction;
  }
  setMedians(state, s, first);
}

void Full(benchmark::State& state) {
  BenchWnd& wnd = window();
  const double scale = state.range(0) / 10.0;
  settle(wnd, scale);
  Map& m = map();
  const CPoint offset = wnd.GetScrollPosition();
  const CDRect visible = m.doc->DCToDoc(CRect{offset.x, offset.y, offset.x + kWidth, offset.y + kHeight});
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  Samples& s = gFull[scale];
  const std::size_t first = s.ours.size();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    wnd.Invalidate(nullptr, true);
    wnd.Viewport()->repaint();
    const auto t1 = Clock::now();
    image.fill(Qt::white);
    m.doc->Draw(image, visible, offset);
    {
      QPainter painter(&target);
      painter.drawImage(0, 0, image);
    }
    const auto t2 = Clock::now();
    s.ours.push_back(seconds(t0, t1));
    s.anchor.push_back(seconds(t1, t2));
  }
  setMedians(state, s, first);
}

// Numbers as JSON allows them: nothing that is not finite.
std::string num(double v) {
  if (!std::isfinite(v)) return "null";
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

std::string report(const char* name, const std::map<double, Samples>& all, double aim) {
  std::ostringstream json;
  json << "[";
  bool first = true;
  for (const auto& [scale, s] : all) {
    const double ours = median(s.ours), base = median(s.anchor);
    const double ratio = base > 0 ? ours / base : 0;
    json << (first ? "" : ", ") << "{\"scale\": " << num(scale) << ", \"samples\": " << s.ours.size()
         << ", \"ours_median_s\": " << num(ours) << ", \"anchor_median_s\": " << num(base)
         << ", \"ratio\": " << num(ratio) << ", \"aim_ratio\": " << num(aim)
         << ", \"window_scrolls\": " << (s.scrolls ? "true" : "false") << "}";
    first = false;
    if (!s.scrolls) std::fprintf(stderr, "%s at %.1f: the map fits the window, nothing scrolls\n", name, scale);
  }
  json << "]";
  return json.str();
}

int iterations() { return tiny() ? 2 : 40; }

}  // namespace

int main(int argc, char** argv) {
  static int qtArgc = 1;
  static char qtName[] = "mapwindow_bench";
  static char* qtArgv[] = {qtName, nullptr};
  QApplication app(qtArgc, qtArgv);
  document_testing::useFixedDisplay();
  document_testing::useProcessSettings();
  VTXGlobalNS::RegisterEngineTypes();

  for (double scale : kScales) {
    const auto arg = static_cast<std::int64_t>(std::lround(scale * 10));
    benchmark::RegisterBenchmark("mapwindow/drag", Drag)->Arg(arg)->Iterations(iterations())->Unit(benchmark::kMillisecond);
  }
  for (double scale : kScales) {
    const auto arg = static_cast<std::int64_t>(std::lround(scale * 10));
    benchmark::RegisterBenchmark("mapwindow/full", Full)->Arg(arg)->Iterations(iterations())->Unit(benchmark::kMillisecond);
  }
  std::vector<bench::Pair> pairs;
  for (const char* kind : {"drag", "full"}) {
    for (double scale : kScales) {
      const std::string run = std::string("mapwindow/") + kind + "/" + std::to_string(std::lround(scale * 10));
      pairs.push_back(kind == std::string("drag") ? bench::counters(run, "pixmap scroll + plain strips", kDragAim)
                                                  : bench::counters(run, "Draw into a QImage + one blit", kFullAim));
    }
  }
  auto writeJson = [](const bench::RatioReporter&) {
    const std::string drag = report("drag step", gDrag, kDragAim);
    const std::string full = report("full paint", gFull, kFullAim);
    std::ostringstream json;
    json << "{\n  \"window\": {\"width\": " << kWidth << ", \"height\": " << kHeight
         << ", \"antialiasing\": true, \"tiny\": " << (tiny() ? "true" : "false") << "},\n  \"drag\": " << drag
         << ",\n  \"full\": " << full << "\n}\n";
    const char* path = std::getenv("QELVAR_BENCH_JSON");
    std::ofstream(path && *path ? path : "mapwindow_bench.json") << json.str();
  };
  const int rc = bench::run(argc, argv, pairs, bench::Clock::Real, [] {}, writeJson);
  // The window goes before the document it shows and before the application.
  gWindow.reset();
  return rc;
}
