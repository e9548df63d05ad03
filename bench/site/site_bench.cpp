// The program's exchanges with its web site, the parts that cost time on our side:
// - "announcements": Form9a applying an "otu" payload of 4,000 announcements (the test site's
//   generator) to the full sample city's cards, against the anchor "pages": CartToHTML of the same
//   4,000 cards alone. Applying should stay within 1.3 times the anchor.
// - "usage_log": PrepareUsageLog on a 20,000-line usage log (find, read, unpack, condense, pack),
//   against the anchor "codec": UnpackText of the same log and PackText of the same upload text.
//   Within 1.3 times.
// Under ctest (QELVAR_BENCH_TINY) the small city and short texts are used.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_ratios.h"
#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/codecs/packed_text.h"
#include "main/informers/Form8.h"
#include "main/informers/site_feeds.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"
#include "tools/citygen/city_files.h"
#include "tools/citygen/model.h"
#include "tools/testsite/fixtures.h"

namespace {

namespace fs = std::filesystem;

bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }

struct Cards {
  CardStore store;
  std::size_t announced = 0;
  std::string payload;

  Cards() {
    const citygen::City city = citygen::buildCity(tiny() ? citygen::Profile::Small : citygen::Profile::Full);
    const citygen::CityFiles files = citygen::makeCityFiles(city);
    CartReaderContext context;
    context.buildPage = [](CartRecord& c) { return torvel_main::CartToHTML(c, CardPageEnv{}); };
    for (const auto& [path, bytes] : files.files) {
      if (path.rfind("data/carts/", 0) != 0 || !path.ends_with(".txt")) continue;
      CartRecord card;
      CartSource source;
      source.text = bytes;
      source.path = path;
      if (!torvel_main::ReadCart(card, source, context)) store.carts.Append(std::move(card));
    }
    // The generator's announcements name the cards C00001…; the first cards take those ids.
    announced = std::min<std::size_t>(tiny() ? 100 : 4000, static_cast<std::size_t>(store.carts.Count()));
    for (std::size_t i = 1; i <= announced; ++i) {
      char id[32];
      std::snprintf(id, sizeof id, "C%05zu", i % 100000);
      store.carts[static_cast<long>(i)].CartId = id;
    }
    payload = testsite::fixtures::scaledAnnouncementsPayload(announced);
  }
};

Cards& cards() {
  static Cards c;
  return c;
}

void ours_announcements(benchmark::State& state) {
  Cards& c = cards();
  platform::ui::FakeScheduler scheduler;
  informers::SiteFeedEnv env;
  env.scheduler = &scheduler;
  informers::Form9a window(env, c.store, [](CartRecord& card) { return torvel_main::CartToHTML(card, CardPageEnv{}); });
  for (auto _ : state) {
    const int applied = window.ApplyItems(c.payload);
    if (static_cast<std::size_t>(applied) != c.announced) state.SkipWithError("not every announcement applied");
  }
}

void pages_announcements(benchmark::State& state) {
  Cards& c = cards();
  for (auto _ : state)
    for (std::size_t i = 1; i <= c.announced; ++i) torvel_main::CartToHTML(c.store.carts[static_cast<long>(i)], CardPageEnv{});
}

struct UsageLog {
  fs::path root;
  std::string packed;
  std::string uploadText;

  UsageLog() {
    char name[] = "/tmp/site_bench_XXXXXX";
    root = ::mkdtemp(name);
    fs::create_directories(root / "log");
    const int lines = tiny() ? 200 : 20'000;
    const char* events[] = {"Search    ", "Carts    Click    ", "Map    Building    gis|", "Cart    Load.Ok",
                            "Tabs    "};
    std::string log;
    for (int i = 0; i < lines; ++i) {
      if (i) log += "\r\n";
      log += "2009.03.07 11:05:09.300    ";
      log += events[i % 5];
      log += platform::text::fromUtf8("кафе ") + std::to_string(i);
    }
    mdlCipher::PackText(log, packed);
    std::ofstream(root / "log" / "aus 2009.03.07 11-05-09.txt", std::ios::binary) << packed;
    uploadText = informers::Form8::UploadTextOf("a1b2c3d4dfb8f754", log);
  }
  ~UsageLog() { fs::remove_all(root); }

  informers::UsageUploadEnv env() const {
    informers::UsageUploadEnv e;
    e.appFolder = root.string() + "/";
    e.installationId = "a1b2c3d4dfb8f754";
    return e;
  }
};

UsageLog& usageLog() {
  static UsageLog u;
  return u;
}

void ours_usage(benchmark::State& state) {
  UsageLog& u = usageLog();
  for (auto _ : state) {
    informers::Form8 window(u.env());
    if (!window.PrepareUsageLog()) state.SkipWithError("no log prepared");
    benchmark::DoNotOptimize(window.UploadText().size());
  }
}

void codec_usage(benchmark::State& state) {
  UsageLog& u = usageLog();
  for (auto _ : state) {
    std::string log, packed;
    mdlCipher::UnpackText(u.packed, log);
    mdlCipher::PackText(u.uploadText, packed);
    benchmark::DoNotOptimize(packed.size());
  }
}

BENCHMARK(ours_announcements)->Name("ours/announcements")->Unit(benchmark::kMillisecond);
BENCHMARK(pages_announcements)->Name("pages/announcements")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_usage)->Name("ours/usage_log")->Unit(benchmark::kMillisecond);
BENCHMARK(codec_usage)->Name("codec/usage_log")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  static int qargc = 1;
  static char name[] = "site_bench";
  static char* qargv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(qargc, qargv);
  return bench::run(argc, argv,
                    {bench::runs("ours/announcements", "pages/announcements", 1.3),
                     bench::runs("ours/usage_log", "codec/usage_log", 1.3)});
}
