// Speed of the HTML renderer.
//   Renderer: load + measuring pass + drawing pass on the Qt surface, the page's picture finished,
//   for a card page and a 200 KB help page. Anchor: QTextDocument::setHtml plus its layout at the
//   same width, drawn into a QImage of the laid-out size, in the same run.
//   Target: renderer / anchor <= 1.
//   Parser alone at 100 KB and 1 MB: time per KB at 1 MB within 1.5x of that at 100 KB.
// With QELVAR_BENCH_TINY=1 (under ctest) the pages are small; the numbers are read, never gated.

#include "bench/bench_ratios.h"
#include "main/html/html_renderer.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/surface_qt.h"
#include "platform/text/cp1251.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr int kWidth = 600;  // card pane width in pixels

bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }

// A card page as the card directory builds them: name, rubrics, description, addresses, phones.
std::string cardPage() {
  std::string page =
      "<table width=100% cellspacing=0 cellpadding=4><tr><td bgcolor=#eeeed7><font size=4><b>"
      "\xCE\xCE\xCE \xAB\xD2\xE0\xEB\xFC\xE2\xE8\xED\xF1\xEA\xE8\xE9 \xF5\xEB\xE5\xE1\xEE\xE7\xE0\xE2\xEE\xE4\xBB"
      "</b></font></td></tr></table>"
      "<p><a href=\"ts_href:rub=101\">\xD5\xEB\xE5\xE1</a>, <a href=\"ts_href:rub=102\">\xC2\xFB\xEF\xE5\xF7\xEA\xE0</a>"
      "<p>";
  for (int i = 0; i < 12; ++i) page += "\xD1\xE2\xE5\xE6\xE8\xE9 \xF5\xEB\xE5\xE1 \xEA\xE0\xE6\xE4\xFB\xE9 \xE4\xE5\xED\xFC&nbsp;\x97 ";
  page += "<p><img src=\"res:LOGO\"><p><table width=100% cellspacing=2>";
  for (int a = 0; a < 4; ++a) {
    page += "<tr><td width=30%><a href=\"ts_href:adr=G0" + std::to_string(1200 + a) +
            "\">\xF3\xEB. \xCB\xE5\xED\xE8\xED\xE0, " + std::to_string(10 + a) +
            "</a></td><td>\xF2\xE5\xEB. 8 (3452) 12-34-5" + std::to_string(a) +
            "<br>\xEF\xED-\xEF\xF2 9:00&ndash;18:00</td></tr>";
  }
  page += "</table><p><a href=\"ts_href:edit\">\xD1\xEE\xEE\xE1\xF9\xE8\xF2\xFC \xEE\xE1 \xEE\xF8\xE8\xE1\xEA\xE5</a>";
  return page;
}

// A help page of about `bytes`: headings, paragraphs, lists, links and a small table per section.
std::string helpPage(size_t bytes) {
  std::string page = "<html><head><title>\xD1\xEF\xF0\xE0\xE2\xEA\xE0</title></head><body>";
  int section = 0;
  while (page.size() < bytes) {
    page += "<h2>\xD0\xE0\xE7\xE4\xE5\xEB " + std::to_string(++section) + "</h2><p>";
    for (int i = 0; i < 20; ++i) {
      page += "\xC3\xEE\xF0\xEE\xE4\xF1\xEA\xEE\xE9 <b>\xF1\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA</b> "
              "\xEF\xEE\xEA\xE0\xE7\xFB\xE2\xE0\xE5\xF2 <a href=\"page" + std::to_string(i) +
              ".html\">\xEA\xE0\xF0\xF2\xF3</a> \xE8 \xE0\xE4\xF0\xE5\xF1\xE0. ";
    }
    page += "<ul><li>\xEF\xEE\xE8\xF1\xEA<li>\xF0\xF3\xE1\xF0\xE8\xEA\xE8<li>\xEA\xE0\xF0\xF2\xE0</ul>";
    page += "<table border=1 cellpadding=2><tr><td>1<td>\xEE\xE4\xE8\xED<tr><td>2<td>\xE4\xE2\xE0</table>";
  }
  return page + "</body></html>";
}

const std::string& page(const std::string& name) {
  static std::map<std::string, std::string> pages;
  auto found = pages.find(name);
  if (found != pages.end()) return found->second;
  std::string text;
  if (name == "card") text = cardPage();
  if (name == "help") text = helpPage(tiny() ? 4 * 1024 : 200 * 1024);
  if (name == "parse100k") text = helpPage(tiny() ? 2 * 1024 : 100 * 1024);
  if (name == "parse1m") text = helpPage(tiny() ? 20 * 1024 : 1024 * 1024);
  return pages.emplace(name, std::move(text)).first->second;
}

void rendererPass(benchmark::State& state, const std::string& name) {
  const std::string& html = page(name);
  platform::gfx::QtSurface surface(kWidth, 100);
  html::HtmlRenderer renderer;  // the control keeps one renderer and its surface between pages
  for (auto _ : state) {
    renderer.load(html);
    renderer.layout(surface, kWidth);
    benchmark::DoNotOptimize(surface.image().constBits());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

void anchorPass(benchmark::State& state, const std::string& name) {
  const QString html = QString::fromUtf8(platform::text::toUtf8(page(name)).c_str());
  for (auto _ : state) {
    QTextDocument document;
    document.setDefaultFont(platform::gfx::makeFont("Tahoma", 8));
    document.setHtml(html);
    document.setTextWidth(kWidth);
    const QSizeF size = document.documentLayout()->documentSize();
    QImage picture(kWidth, static_cast<int>(std::ceil(size.height())), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    document.drawContents(&painter);
    painter.end();
    benchmark::DoNotOptimize(picture.constBits());
  }
}

void parseOnly(benchmark::State& state, const std::string& name) {
  const std::string& html = page(name);
  for (auto _ : state) {
    html::HtmlDocument document;
    document.load(html, {});
    benchmark::DoNotOptimize(document.ElementCount());
  }
  state.counters["KB"] = static_cast<double>(html.size()) / 1024.0;
}

BENCHMARK_CAPTURE(parseOnly, parse100k, std::string("parse100k"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseOnly, parse1m, std::string("parse1m"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rendererPass, card, std::string("card"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(anchorPass, card, std::string("card"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(rendererPass, help, std::string("help"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(anchorPass, help, std::string("help"))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  bench::Pair linear = bench::runs("parseOnly/parse1m", "parseOnly/parse100k", 1.5);
  linear.name += " per KB";
  linear.anchor += " per KB";
  // Time per KB at 1 MB against time per KB at 100 KB.
  linear.scale = static_cast<double>(page("parse100k").size()) / static_cast<double>(page("parse1m").size());
  return bench::run(argc, argv,
                    {bench::runs("rendererPass/card", "anchorPass/card", 1.0),
                     bench::runs("rendererPass/help", "anchorPass/help", 1.0), linear});
}
