/*
 * Times two jobs of the news display against plainer versions of the same work: taking in a large
 * RSS feed held in memory, and painting one frame of the scrolling strip. Our feed run starts from
 * the KOI8-R bytes, while its anchor only parses text recoded beforehand. Both frame runs use the
 * same picture, strip rectangle and text, so the ratios formed in main compare like with like.
 */
#include "bench/bench_ratios.h"

#include "main/codecs/xml_engine.h"
#include "main/informers/torvel_rssnews.h"
#include "main/informers/torvel_scroll.h"
#include "platform/text/qstring.h"
#include "tools/testsite/fixtures.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>

namespace {

bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }

// A KOI8-R feed of 5,000 items (50 when tiny), as the second feed sends it.
const std::string& koiFeed() {
  static const std::string text = testsite::fixtures::toKoi8r(testsite::fixtures::scaledRss(tiny() ? 50 : 5000));
  return text;
}

void ours_feed(benchmark::State& state) {
  informers::torvel_rssnews news;
  for (auto _ : state) {
    news.ReadComplete("NewsProm", koiFeed());
    benchmark::DoNotOptimize(news.NewsRows().data());
  }
}

void anchor_feed(benchmark::State& state) {
  // Recoded before the loop, so the anchor's time holds parsing alone.
  const std::string recoded = informers::Recode(koiFeed(), 3, 1);
  for (auto _ : state) {
    codecs::XMLEngine xml;
    xml.FoundStartTag = [](const std::string&, const codecs::XMLAttributes&) {};
    xml.FoundContents = [](const std::string&) {};
    xml.FoundEndTag = [](const std::string&) {};
    xml.InitializeBeforeParsing();
    xml.AppendAndParse(recoded);
    xml.CleanupAfterParsing();
    benchmark::ClobberMemory();
  }
}

const std::string kText = "В Тальвинске открылся новый мост через реку";

QImage windowPicture() {
  // The strip cut from this picture ends at x = 168 + 1096 = 1264 and y = 77, inside 1300 x 200.
  QImage window(1300, 200, QImage::Format_RGB32);
  window.fill(QColor(218, 234, 232));
  return window;
}

void ours_frame(benchmark::State& state) {
  informers::torvel_scroll ticker;
  ticker.TickerInit(windowPicture(), 168, 0, 1096, 77);
  ticker.TickerSetText(kText);
  for (auto _ : state) {
    // Keeps the text moving: a frame as the strip paints it while a text rises.
    ticker.TickerMoving = true;
    ticker.TickerStep();
    ticker.TickerDraw();
    benchmark::DoNotOptimize(ticker.image().constBits());
  }
}

void anchor_frame(benchmark::State& state) {
  const QImage window = windowPicture();
  QImage background = window.copy(168, 0, 1096, 77), image = background.copy();
  QFont font("Liberation Sans");
  font.setPixelSize(informers::torvel_scroll::kFontPixelSize);
  const QString text = platform::text::toQString(kText);
  for (auto _ : state) {
    QPainter p(&image);
    // Painting the background first wipes the text of the previous round.
    p.drawImage(0, 0, background);
    p.setFont(font);
    p.setPen(QColor(99, 99, 99));
    // drawText takes the baseline, so adding the ascent puts the top of the text at 30: an ascent
    // of 20 gives y = 50.
    p.drawText(0, 30 + QFontMetrics(font).ascent(), text);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK(ours_feed)->Name("ours/feed")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_feed)->Name("anchor/feed")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_frame)->Name("ours/frame")->Unit(benchmark::kMicrosecond);
BENCHMARK(anchor_frame)->Name("anchor/frame")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt is shown only the program name, leaving the benchmark flags in argv for bench::run.
  // QGuiApplication keeps a reference to this count, so it must outlive app.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  return bench::run(argc, argv, {bench::runs("ours/feed", "anchor/feed", 2.5), bench::runs("ours/frame", "anchor/frame", 1.3)});
}
