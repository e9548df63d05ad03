// Compositions under a map's load: 2,000 compositions of one class of eight masters (four
// polygons, three lines, one text), placed on a seeded grid with seeded scales and angles. The
// anchor, in the same run, is a second document holding the same masters as ordinary shapes (the
// compositions' CreatePrimitives), drawn and hit-tested the same way.
//   draw_plain     the class draws master by master, 1920 × 1080, anti-aliased (aim <= 1.3x)
//   draw_contour   the class joins the masters into one outline per composition (aim <= 2x)
//   hit            10,000 FindObject at seeded points in plain mode (aim: p99 < 1 ms, printed)
// The anchor draws and hits what each mode shows: plain mode the masters in their own styles,
// contour mode the same masters (the outline has no cheaper plain-shape twin).

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "engine/document/document_testing.h"
#include "engine/shapes/class_kinds.h"
#include "engine/shapes/primitives.h"
#include "platform/gfx/gui_app_for_tests.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace document_testing;

bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }
std::size_t compositionCount() { return tiny() ? 50 : 2'000; }
std::size_t hitCount() { return tiny() ? 100 : 10'000; }

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// One document unit is 100 pixels: the picture covers 19.2 × 10.8 units.
constexpr CDRect kArea{0, 0, 19.2, 10.8};

CVTXType* styled(CVTXLayer* layer, KvtClassEnum kind, COLORREF fill, COLORREF contour) {
  CVTXType* type = layer->CreateType(kind, -1, nullptr, -1);
  CVTXDrawParameters vp = type->GetViewParams();
  vp.SetObjectColor(fill);
  vp.SetObjectAlpha(0xFF);
  vp.SetContourColor(contour);
  vp.SetContourAlpha(0xFF);
  vp.SetNullBrush(false);
  vp.SetNullPen(false);
  vp.SetPenWidth(0.01);
  vp.SetFontSize(0.08);
  type->SetViewParams(vp);
  return type;
}

template <class S>
S* attach(CVTXType* type) {
  auto* s = dynamic_cast<S*>(type->CreateShape());
  s->AttachToType(-1);
  return s;
}

struct Scene {
  platform::com::ComPtr<Document> doc;
  RecordingHolder holder;
  CVTXLayer* layer = nullptr;
  CVTXPatternType* compositions = nullptr;
  std::vector<CVTXPattern*> placed;

  Scene() {
    useFixedDisplay();
    useProcessSettings();
    doc = Document::create();
    doc->InitHolder(&holder, false);
    doc->Reset();
    doc->SetArea(kArea);
    doc->SetScale(ViewTransform::PixelsPerMetre(96) / 100);
    layer = doc->CreateLayer(-1);
  }
  ~Scene() { doc->DeleteContents(); }

  // The eight masters, made once as ordinary shapes of `layer` and handed to the class.
  void buildClass() {
    CVTXType* areas = styled(layer, ciPolygon, 0x3080E0, 0x202020);
    CVTXType* roads = styled(layer, ciLine, 0, 0x1010A0);
    CVTXType* texts = styled(layer, ciText, 0x000000, 0);
    CVTXObjectList masters;
    for (int i = 0; i < 4; ++i) {
      auto* p = attach<CVTXPolygon>(areas);
      const double x = 0.12 * i;
      p->SetPointList({{x, 0}, {x + 0.1, 0}, {x + 0.1, 0.1}, {x + 0.05, 0.15}, {x, 0.1}});
      masters.push_back(p);
    }
    const CDPointList chain[3] = {{{0, 0.2}, {0.25, 0.2}, {0.45, 0.3}},
                                  {{0.45, 0.3}, {0.3, 0.4}, {0.1, 0.4}},
                                  {{0.1, 0.4}, {0, 0.3}, {0, 0.2}}};
    for (const CDPointList& points : chain) {
      auto* l = attach<CVTXLine>(roads);
      l->SetPointList(points);
      masters.push_back(l);
    }
    auto* t = attach<CVTXText>(texts);
    t->SetText("No 12");
    t->SetOrigin({0.1, 0.25});
    masters.push_back(t);
    compositions = dynamic_cast<CVTXPatternType*>(layer->CreateType(ciComposition, -1, nullptr, 0));
    CVTXDrawParameters vp = compositions->GetViewParams();
    vp.SetObjectColor(0x60C060);
    vp.SetObjectAlpha(0xFF);
    vp.SetNullBrush(false);
    vp.SetNullPen(false);
    vp.SetPenWidth(0.01);
    compositions->SetViewParams(vp);
    compositions->SetMasterList(masters);
    for (CVTXObject* m : masters) m->Delete();
  }

  void place(std::mt19937& random) {
    std::uniform_real_distribution<double> x(0, kArea.right - 1), y(0, kArea.bottom - 1), scale(0.5, 2),
        angle(0, 6.283185307179586);
    for (std::size_t i = 0; i < compositionCount(); ++i) {
      auto* c = attach<CVTXPattern>(compositions);
      TRANSINFO t = c->GetTransInfo();
      t.dx = x(random);
      t.dy = y(random);
      t.scale = scale(random);
      c->SetTransInfo(t);
      c->Rotate(angle(random), {t.dx, t.dy});
      placed.push_back(c);
    }
  }
};

// The compositions of `from`, and the same masters as ordinary shapes in `to`.
struct Pair {
  Scene ours;
  Scene anchor;
  QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};

  Pair() {
    platform::gfx::ensureGuiApp();
    std::mt19937 random(22);
    ours.buildClass();
    ours.place(random);
    // The anchor's classes are the same styles in a layer of its own.
    anchor.layer->SetVisFlag(true);
    CVTXTypeList styles;
    for (CVTXType* t : ours.layer->GetDrawOrder()) {
      if (t->GetClassId() == ciComposition) continue;
      CVTXType* copy = anchor.layer->CreateType(t->GetClassId(), -1, nullptr, -1);
      copy->SetViewParams(t->GetViewParams());
      styles.push_back(copy);
    }
    for (CVTXPattern* c : ours.placed) {
      CVTXObjectList copies;
      c->CreatePrimitives(copies);
      for (CVTXObject* s : copies) {
        const CVTXTypeList& order = ours.layer->GetDrawOrder();
        const auto at = std::find(order.begin(), order.end(), s->GetType()) - order.begin() - 1;
        styles[static_cast<std::size_t>(at)]->AttachShape(s, -1);
      }
    }
  }
  void draw(Scene& scene) {
    image.fill(Qt::white);
    scene.doc->Draw(image, kArea, {});
  }
};

Pair& pair() {
  static Pair p;
  return p;
}

void BM_draw(benchmark::State& state, bool anchor, bool contour) {
  Pair& p = pair();
  p.ours.compositions->SetUseAsContour(contour);
  Scene& scene = anchor ? p.anchor : p.ours;
  for (auto _ : state) p.draw(scene);
}

std::vector<double> gHitMs[2];

void BM_hit(benchmark::State& state, bool anchor) {
  Pair& p = pair();
  p.ours.compositions->SetUseAsContour(false);
  Scene& scene = anchor ? p.anchor : p.ours;
  std::vector<double>& times = gHitMs[anchor ? 1 : 0];
  for (auto _ : state) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, kArea.right), y(0, kArea.bottom);
    times.clear();
    for (std::size_t i = 0; i < hitCount(); ++i) {
      const CDPoint at{x(random), y(random)};
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(scene.doc->FindObject(at));
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
}

double p99(std::vector<double> times) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, times.size() * 99 / 100)];
}

}  // namespace

BENCHMARK_CAPTURE(BM_draw, anchor_draw_plain, true, false)->Name("anchor/draw_plain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_draw, ours_draw_plain, false, false)->Name("ours/draw_plain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_draw, anchor_draw_contour, true, true)->Name("anchor/draw_contour")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_draw, ours_draw_contour, false, true)->Name("ours/draw_contour")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_hit, anchor_hit, true)->Name("anchor/hit")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_hit, ours_hit, false)->Name("ours/hit")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The p99 of FindObject is an absolute aim (under 1 ms), not a ratio: shown beside the ratios.
  return bench::run(argc, argv,
                    {bench::runs("ours/draw_plain", "anchor/draw_plain", 1.3),
                     bench::runs("ours/draw_contour", "anchor/draw_contour", 2.0), bench::runs("ours/hit", "anchor/hit", bench::kReference)},
                    bench::Clock::Real, [] {}, [](const bench::RatioReporter&) {
                      std::fprintf(stderr, "FindObject p99 (ms): ours %.4f, anchor %.4f (aim: ours < 1)\n", p99(gHitMs[0]),
                                   p99(gHitMs[1]));
                    });
}
