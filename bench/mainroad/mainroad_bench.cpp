// The main road in process: the sample city's cards, its full map in the registered map control,
// 1280 × 1024 offscreen.
//
// A keystroke in the search box to the painted result list, one case per kind of query: a first letter ("к"), two letters ("ка"), a whole word ("аптека") and a no-match
// ("щщщщ"). Each timed step types the query into an emptied box (the search, the list, the stars
// and the view fitted to them) and paints the result list into an image (offscreen windows are
// never exposed, so a repaint alone would paint nothing).
//
// Anchor, interleaved in the same run: a plain QLineEdit whose change scans the same folded texts
// of every card with std::string::find, sorts the keys, fills a plain QListWidget with up to 100
// of the found cards' names and paints it at the list's size.
//
// Target: each kind within 3 × its anchor.
//
// A click on the list's first entry for «аптека» to its card page shown and painted, against a
// plain QTextBrowser of the pane's size taking the same page and painting it. Target: within 1.2 ×.
// Reported, never gated.

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "bench/city_cards.h"
#include "control/testing/register_map_control.h"
#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/cards/search.h"
#include "main/map/builtinmapdata.h"
#include "main/map/photocatalogue.h"
#include "main/shell/Form1.h"
#include "main/shell/map_control_site.h"
#include "main/shell/map_view.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/sys/exit.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Window {
  QTemporaryDir dir;
  CardStore store;
  torvel_data::MapObjectTable objects;
  torvel_data::PhotoCatalogue photos;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  std::unique_ptr<Form1> form;
  // The anchor's plain window.
  std::unique_ptr<QLineEdit> box;
  std::unique_ptr<QListWidget> list;
  bool ready = false;

  Window() {
    platform::ui::ensureWidgetsApp();
    platform::gfx::setupFonts();
    const std::string app = bench::sampleCityFolder();
    if (!std::filesystem::exists(app + "carts")) return;
    const std::string settings = (dir.path() + "/settings.ini").toStdString();
    ::setenv("QELVAR_SETTINGS_FILE", settings.c_str(), 1);
    if (!qelvar_testing::registerMapControl(settings)) return;
    bench::loadSampleCity(store);

    torvel_main::State().AppFolder = app;
    torvel_main::State().StartWidth = 1280;
    torvel_main::State().StartHeight = 1024;
    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    services.mapSite = LineforgeMapControlSite();
    services.mapView = std::make_unique<MapView>();
    services.cards = &store;
    services.mapData = {&torvel_data::fullMapData(), &objects, &photos};
    services.availableScreen = [] { return QSize(1280, 1024); };
    form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    if (exit.endedWith || !form->Doc) return;
    form->show();
    QCoreApplication::processEvents();

    box = std::make_unique<QLineEdit>();
    list = std::make_unique<QListWidget>();
    list->resize(form->ucCarts->size());
    QObject::connect(box.get(), &QLineEdit::textChanged, list.get(), [this] { plainSearch(); });
    ready = true;
  }

  // The anchor's search: the same folded texts, plain finds, a plain sort, a plain list.
  void plainSearch() {
    const auto keys = bench::plainScan(store, platform::text::fromUtf16(box->text().toStdU16String()));
    list->clear();
    for (std::size_t n = 0; n < keys.size() && n < 100; ++n)
      list->addItem(QString::fromStdU16String(platform::text::toUtf16(store.carts[keys[n].second].Name)));
  }
};

Window& window() {
  static Window w;
  return w;
}

void keystroke(benchmark::State& state, const char* utf8) {
  Window& w = window();
  if (!w.ready) {
    state.SkipWithError("the sample city or the map control is not there");
    return;
  }
  const QString text = QString::fromUtf8(utf8);
  double ours = 0, anchor = 0;
  for (auto _ : state) {
    w.form->tSearch->clear();
    w.box->clear();
    QCoreApplication::processEvents();
    const auto t0 = Clock::now();
    w.form->tSearch->setText(text);
    QImage painted = w.form->ucCarts->grab().toImage();
    const auto t1 = Clock::now();
    w.box->setText(text);
    QImage plain = w.list->grab().toImage();
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(painted.bits());
    benchmark::DoNotOptimize(plain.bits());
    ours += seconds(t0, t1);
    anchor += seconds(t1, t2);
  }
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["anchor_s"] = anchor / static_cast<double>(state.iterations());
}

void cardPage(benchmark::State& state) {
  Window& w = window();
  if (!w.ready) {
    state.SkipWithError("the sample city or the map control is not there");
    return;
  }
  w.form->tSearch->setText(QString::fromUtf8("аптека"));
  if (w.form->FoundCarts.items.empty()) {
    state.SkipWithError("nothing found");
    return;
  }
  const std::int32_t cart = w.form->FoundCarts.items.front();
  QTextBrowser plain;
  plain.resize(w.form->PaneCart->size());
  plain.setAttribute(Qt::WA_DontShowOnScreen);
  plain.show();
  const QString html = QString::fromStdU16String(platform::text::toUtf16(w.store.carts[cart].PageHtml));
  double ours = 0, anchor = 0;
  for (auto _ : state) {
    w.form->BackToList();
    plain.clear();
    QCoreApplication::processEvents();
    const auto t0 = Clock::now();
    w.form->ShowOneCart(cart);
    QImage painted = w.form->PaneCart->grab().toImage();
    const auto t1 = Clock::now();
    plain.setHtml(html);
    QImage shown = plain.grab().toImage();
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(painted.bits());
    benchmark::DoNotOptimize(shown.bits());
    ours += seconds(t0, t1);
    anchor += seconds(t1, t2);
  }
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["anchor_s"] = anchor / static_cast<double>(state.iterations());
}

struct Query {
  const char* name;
  const char* text;
};
const Query kQueries[] = {{"letter", "к"}, {"two_letters", "ка"}, {"word", "аптека"}, {"no_match", "щщщщ"}};

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Pair> pairs;
  for (const auto& q : kQueries) {
    const std::string name = std::string("keystroke/") + q.name;
    benchmark::RegisterBenchmark(name.c_str(), keystroke, q.text)->Unit(benchmark::kMillisecond);
    pairs.push_back(bench::counters(name, "plain scan + QListWidget", 3.0));
  }
  benchmark::RegisterBenchmark("click/card_page", cardPage)->Unit(benchmark::kMillisecond);
  pairs.push_back(bench::counters("click/card_page", "QTextBrowser setHtml + paint", 1.2));
  const int rc = bench::run(argc, argv, pairs);
  window().form.reset();
  return rc;
}
