// The photos of the sample city, offscreen:
// 1. the map pile: twenty thumbnails added on fake time, then one paint of the pile at scale 1.5,
//    against loading the same twenty JPEGs and drawing each once (target 1.5x);
// 2. the viewer: ShowPhoto with thirty ids (the column rebuilt, the large photo shown, one
//    repaint), against loading the same thirty-one JPEGs (target 1.3x);
// 3. one spread step of twenty thumbnails with its map repaint on a 1920 x 1080 map, against one
//    paint of that map alone (for reference: the step should stay under 16 ms).

#include "bench/bench_ratios.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/automation/lineforge_foundation_stubs.h"
#include "main/map/Form4.h"
#include "main/map/map_document_test.h"
#include "main/map/map_photos.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/gui_app_for_tests.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

namespace fs = std::filesystem;
using platform::com::ComObject;
using platform::com::ComPtr;

const std::string kFolder = std::string(QELVAR_CITY_FOLDER) + "/";

// Photo ids that have both pictures, in name order.
const std::vector<std::string>& cityIds() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(kFolder + "photo/640x400")) out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
  }();
  return ids;
}

std::string joined(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && i < cityIds().size(); ++i) out += (i ? " " : "") + cityIds()[i];
  return out;
}

std::string thumb(const std::string& id) { return kFolder + "photo/96x60/" + id + ".jpg"; }
std::string large(const std::string& id) { return kFolder + "photo/640x400/" + id + ".jpg"; }

// The map window: each repaint draws the visible part of the document, as the engine's window does.
class PaintingWindow : public LineforgeFoundation::stubs::IWindowStub {
 public:
  torvel_map::MapDocument* doc = nullptr;
  QImage* image = nullptr;
  CDRect visible{};
  CPoint offset{};
  HRESULT Update() override {
    image->fill(Qt::white);
    doc->f.doc->Draw(*image, visible, offset);
    return S_OK;
  }
};

struct Map {
  torvel_map::MapDocument doc;
  platform::ui::FakeScheduler scheduler{0};
  torvel_map::MapPhotos photos{scheduler};
  ComPtr<ComObject<PaintingWindow>> window = ComObject<PaintingWindow>::create();
  QImage image;
  Map(int width, int height) : image(width, height, QImage::Format_ARGB32_Premultiplied) {
    torvel_map::ConfigureDocument(*doc.doc, false);
    doc.doc->put_CurrentScale(1.5);
    window->doc = &doc;
    window->image = &image;
    const CPoint centre = doc.f.doc->DocToDC(CDPoint{8, 7});
    window->offset = CPoint{centre.x - width / 2, centre.y - height / 2};
    window->visible = doc.f.doc->DCToDoc(
        CRect{window->offset.x, window->offset.y, window->offset.x + width, window->offset.y + height});
    photos.Bind({doc.doc, ComPtr<IWindow>(window), doc.templates.PhotoClass, kFolder});
  }
};

void ours_pile(benchmark::State& state) {
  Map m(400, 300);
  const std::string ids = joined(20);
  for (auto _ : state) {
    m.photos.AddMapPhotos(8, 7.02, ids);
    m.scheduler.advance(2000);
    m.window->Update();
    benchmark::DoNotOptimize(m.image.constBits());
    state.PauseTiming();
    m.photos.RemoveMapPhotos();
    state.ResumeTiming();
  }
}

void anchor_pile(benchmark::State& state) {
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    for (std::size_t i = 0; i < 20 && i < cityIds().size(); ++i) {
      const QImage picture(QString::fromStdString(thumb(cityIds()[i])));
      p.drawImage(static_cast<int>(4 * i), static_cast<int>(4 * i), picture);
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void ours_viewer(benchmark::State& state) {
  platform::ui::FakeScheduler scheduler;
  torvel_map::Form4Services s;
  s.scheduler = &scheduler;
  torvel_map::Form4 viewer(std::move(s));
  viewer.show();
  viewer.CurrentPhotoList = joined(30);
  const std::string id = cityIds()[0];
  for (auto _ : state) {
    viewer.ShowPhoto(id);
    viewer.repaint();
    benchmark::DoNotOptimize(viewer.imgThumb.data());
  }
}

void anchor_viewer(benchmark::State& state) {
  for (auto _ : state) {
    QImage big(QString::fromStdString(large(cityIds()[0])));
    benchmark::DoNotOptimize(big.constBits());
    for (std::size_t i = 0; i < 30 && i < cityIds().size(); ++i) {
      QImage picture(QString::fromStdString(thumb(cityIds()[i])));
      benchmark::DoNotOptimize(picture.constBits());
    }
  }
}

// A whole spread and gather is 30 steps; the time per step is what a visitor sees.
void ours_step(benchmark::State& state) {
  Map m(1920, 1080);
  m.photos.AddMapPhotos(8, 7.02, joined(20));
  m.scheduler.advance(2000);
  constexpr int kSteps = 30;
  for (auto _ : state) {
    m.photos.ArrangeMapPhotos(true);
    m.photos.ArrangeMapPhotos(false);
  }
  state.counters["steps"] = kSteps;
}

void anchor_step(benchmark::State& state) {
  Map m(1920, 1080);
  m.photos.AddMapPhotos(8, 7.02, joined(20));
  m.scheduler.advance(2000);
  for (auto _ : state) m.window->Update();
}

BENCHMARK(ours_pile)->Name("ours/pile")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_pile)->Name("anchor/pile")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_viewer)->Name("ours/viewer")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_viewer)->Name("anchor/viewer")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_step)->Name("ours/spread_and_gather")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_step)->Name("anchor/map_paint")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The engine fixture's application first, then the widgets' one, which the viewer needs; the
  // tests that mix both start them in this order too.
  platform::gfx::ensureGuiApp();
  platform::ui::ensureWidgetsApp();
  torvel_main::State().AppFolder = kFolder;
  return bench::run(argc, argv,
                    {bench::runs("ours/pile", "anchor/pile", 1.5), bench::runs("ours/viewer", "anchor/viewer", 1.3),
                     // 30 steps against one paint: 30 is what the steps' own work would cost.
                     bench::runs("ours/spread_and_gather", "anchor/map_paint", 30 * 1.2)});
}
