// The info pane's two read handlers against their anchors, in the same run:
//   rates: torvel_cbr's handler (preparing the text, parsing, the records and the display order)
//          on a table of 3,000 currencies, against the XML reader with empty handlers on the same
//          prepared text. Target: at most 1.5 ×.
//   metar: the METAR handler on a 1 MB reply, against splitting the same text at LF into a vector
//          of strings. Target: at most 2 ×.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "main/codecs/xml_engine.h"
#include "main/informers/torvel_cbr.h"
#include "main/informers/torvel_metar.h"
#include "tools/testsite/fixtures.h"

namespace {

bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }

const std::string& ratesText() {
  static const std::string text = testsite::fixtures::scaledRatesXml(tiny() ? 30 : 3000);
  return text;
}

// The site's XTAL reply, its report row repeated until the reply holds `size` bytes.
const std::string& metarText() {
  static const std::string text = [] {
    const std::size_t size = tiny() ? 16 * 1024 : 1024 * 1024;
    const std::string one = testsite::fixtures::metarCsv("XTAL");
    const std::size_t header = one.rfind('\n', one.size() - 2) + 1;
    const std::string row = one.substr(header);
    std::string out = one;
    while (out.size() < size) out += row;
    return out;
  }();
  return text;
}

void ours_rates(benchmark::State& state) {
  for (auto _ : state) {
    const informers::CurrencyTable table = informers::parseRates(informers::prepareRatesText(ratesText()));
    benchmark::DoNotOptimize(table.cbrOrder.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ratesText().size()));
}

void anchor_rates(benchmark::State& state) {
  const std::string prepared = informers::prepareRatesText(ratesText());
  for (auto _ : state) {
    codecs::XMLEngine xml;
    xml.FoundStartTag = [](const std::string&, const codecs::XMLAttributes&) {};
    xml.FoundContents = [](const std::string&) {};
    xml.FoundEndTag = [](const std::string&) {};
    xml.InitializeBeforeParsing();
    xml.AppendAndParse(prepared);
    xml.CleanupAfterParsing();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ratesText().size()));
}

void ours_metar(benchmark::State& state) {
  for (auto _ : state) {
    const informers::MetarParse parse = informers::parseMetar(metarText());
    benchmark::DoNotOptimize(parse.texts.mSky.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * metarText().size()));
}

void anchor_metar(benchmark::State& state) {
  const std::string& text = metarText();
  for (auto _ : state) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.emplace_back(text, start, end - start);
    lines.emplace_back(text, start);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(ours_rates)->Name("ours/rates")->Unit(benchmark::kMicrosecond);
BENCHMARK(anchor_rates)->Name("anchor/rates")->Unit(benchmark::kMicrosecond);
BENCHMARK(ours_metar)->Name("ours/metar")->Unit(benchmark::kMicrosecond);
BENCHMARK(anchor_metar)->Name("anchor/metar")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, {bench::runs("ours/rates", "anchor/rates", 1.5), bench::runs("ours/metar", "anchor/metar", 2.0)});
}
