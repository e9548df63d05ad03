// 10,000 lines of a run in log mode reaching the log window, the window shown and brought up to
// date after every line's arrival as start-up's event loop would. The anchor appends the same lines
// to a plain list widget of the same size and font, shown the same way; the log window should stay
// within 1.5 times of it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "main/shell/Form3.h"
#include "platform/gfx/fonts.h"

namespace {

const std::vector<std::string>& lines() {
  static const std::vector<std::string> l = [] {
    std::vector<std::string> out;
    const int count = std::getenv("QELVAR_BENCH_TINY") ? 1'000 : 10'000;
    for (int i = 0; i < count; ++i)
      out.push_back("15:04:0" + std::to_string(i % 10) + "    Rubricator    Skip    line " + std::to_string(i) +
                    " of the archive: no such card");
    return out;
  }();
  return l;
}

// The event loop turns now and then, as it does between start-up's steps.
void turnNowAndThen(std::size_t i) {
  if (i % 50 == 0) QCoreApplication::processEvents();
}

void BM_PlainList(benchmark::State& state) {
  for (auto _ : state) {
    QListWidget list;
    list.setFont(platform::gfx::makeFont("Lucida Console", 8.25));
    list.resize(686, 297);
    list.show();
    for (std::size_t i = 0; i < lines().size(); ++i) {
      list.addItem(QString::fromLatin1(lines()[i].c_str()));
      turnNowAndThen(i);
    }
    QCoreApplication::processEvents();
  }
}

void BM_LogWindow(benchmark::State& state) {
  for (auto _ : state) {
    Form3 window;
    window.show();
    for (std::size_t i = 0; i < lines().size(); ++i) {
      window.AddLine(lines()[i]);
      turnNowAndThen(i);
    }
    QCoreApplication::processEvents();
  }
}

BENCHMARK(BM_PlainList)->Name("plain list/log lines")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogWindow)->Name("ours/log window lines")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return bench::run(argc, argv, {bench::runs("ours/log window lines", "plain list/log lines", 1.5)});
}
