// The card pane over the sample city, offscreen. "slide_step": one step of the slide, the frame
// moved 8 px and the whole pane painted into an image (offscreen windows are never exposed, so a
// repaint would paint nothing) with the longest card page beside a 100-entry list, against the
// same step of plain Qt widgets holding the same list and page (a QListWidget beside a
// QTextBrowser in a frame moved 8 px; target: within 3 × the anchor, and under 2 ms so that 55
// steps keep their 10 ms pace). "show_card": ShowOneCart of the longest page against the
// card page's LoadHTML of the same page alone (target: within 1.2 ×).

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "bench/city_cards.h"
#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/html/program_shell_services.h"
#include "main/html/torvel_shtml_sc.h"
#include "main/shell/Form1.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/text/cp1251.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QImage>
#include <QListWidget>
#include <QTextBrowser>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

struct Pane {
  CardStore store;
  QTemporaryDir dir;
  std::unique_ptr<Form1> form;
  long longest = 0;

  Pane() {
    platform::ui::ensureWidgetsApp();
    platform::gfx::setupFonts();
    const std::string app = bench::sampleCityFolder();
    bench::loadSampleCity(store);
    for (long i = 1; i <= store.carts.Count(); ++i)
      if (!longest || store.carts[i].PageHtml.size() > store.carts[longest].PageHtml.size()) longest = i;

    ::setenv("QELVAR_SETTINGS_FILE", (dir.path() + "/settings.ini").toUtf8().constData(), 1);
    torvel_main::State().AppFolder = app;
    torvel_main::State().StartWidth = 1280;
    torvel_main::State().StartHeight = 1024;
    Form1Services services;
    services.cards = &store;
    form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    form->tSearch->setText(QString::fromUtf8("а"));  // a full list of 100 entries
    if (longest) form->ShowOneCart(static_cast<std::int32_t>(longest));
  }
};

Pane& pane() {
  // Left to the process's end: the window must not outlive the application object.
  static Pane* p = new Pane;
  return *p;
}

void ours_slide_step(benchmark::State& state) {
  Pane& p = pane();
  if (!p.longest) state.SkipWithError("the sample city's cards are not built");
  QWidget* frame = p.form->OrgFrame;
  QImage target(437, 861, QImage::Format_ARGB32_Premultiplied);
  int x = 0;
  for (auto _ : state) {
    x = x <= -p.form->PaneWidth ? 0 : x - 8;
    frame->move(x, 0);
    p.form->PaneCart->render(&target);
  }
}

// The same pane with plain Qt widgets: a frame twice the pane's width holding the same 100 names
// in a QListWidget and the same page in a QTextBrowser, moved 8 px and painted.
void plain_slide_step(benchmark::State& state) {
  Pane& p = pane();
  if (!p.longest) state.SkipWithError("the sample city's cards are not built");
  const int width = p.form->PaneWidth;
  QWidget plain;
  plain.resize(437, 861);
  plain.setAttribute(Qt::WA_DontShowOnScreen);
  auto* frame = new QWidget(&plain);
  frame->setGeometry(0, 0, 2 * width, 861);
  auto* list = new QListWidget(frame);
  list->setGeometry(0, 0, width, 861);
  for (std::int32_t cart : p.form->FoundCarts.items)
    list->addItem(QString::fromStdU16String(platform::text::toUtf16(p.store.carts[cart].Name)));
  auto* page = new QTextBrowser(frame);
  page->setGeometry(width, 0, width, 861);
  page->setHtml(QString::fromStdU16String(platform::text::toUtf16(p.store.carts[p.longest].PageHtml)));
  plain.show();
  QImage target(437, 861, QImage::Format_ARGB32_Premultiplied);
  int x = 0;
  for (auto _ : state) {
    x = x <= -width ? 0 : x - 8;
    frame->move(x, 0);
    plain.render(&target);
  }
}

void ours_show_card(benchmark::State& state) {
  Pane& p = pane();
  if (!p.longest) state.SkipWithError("the sample city's cards are not built");
  for (auto _ : state) p.form->ShowOneCart(static_cast<std::int32_t>(p.longest));
}

void plain_show_card(benchmark::State& state) {
  Pane& p = pane();
  if (!p.longest) state.SkipWithError("the sample city's cards are not built");
  html::torvel_shtml_sc page(html::programShellServices());
  page.resize(437, 861);
  page.setAttribute(Qt::WA_DontShowOnScreen);
  page.show();
  const std::string& text = p.store.carts[p.longest].PageHtml;
  for (auto _ : state) page.LoadHTML(text, true, 0, p.longest);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("ours/slide_step", ours_slide_step)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("plain/slide_step", plain_slide_step)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ours/show_card", ours_show_card)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("page/show_card", plain_show_card)->Unit(benchmark::kMicrosecond);
  return bench::run(argc, argv,
                    {bench::runs("ours/slide_step", "plain/slide_step", 3.0),
                     bench::runs("ours/show_card", "page/show_card", 1.2)});
}
