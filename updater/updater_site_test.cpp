// The run against our test site over real HTTP: as a real process in a copied program folder, and
// in process, where the run's own source shows the order and overlap of its transfers and the
// site's log that each file was asked for once.

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/ui/scheduler.h"
#include "tools/testsite/testsite.h"
#include "updater/UpdateRun.h"
#include "updater/update_hash.h"
#include "updater/update_list.h"
#include "updater/updater_test_support.h"
#include "updater/url_source.h"

using namespace updater_test;

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Outcome runUpdater(const TempFolder& t, const fs::path& program, const std::vector<std::string>& args) {
  std::string command = "env QELVAR_UNATTENDED=1 QT_QPA_PLATFORM=offscreen QELVAR_SETTINGS_FILE=" +
                        quoted((t.path() / "settings.ini").string()) + " " + quoted(program.string());
  for (const auto& a : args) command += " " + quoted(a);
  command += " >" + quoted((t.path() / "out.txt").string()) + " 2>" + quoted((t.path() / "err.txt").string());
  const int status = std::system(command.c_str());
  Outcome o;
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = slurp(t.path() / "out.txt");
  o.err = slurp(t.path() / "err.txt");
  return o;
}

// A release on the site (files/update1/…) and an older program folder with the updater in it.
struct Installation {
  TempFolder t;
  fs::path release = t.path() / "site" / "update1";
  fs::path prog = t.path() / "prog";
  testsite::Site site;

  Installation() {
    site.setFiles(t.path() / "site");
    fs::create_directories(prog);
    fs::copy_file(UPDATER_PROGRAM, prog / "updater");
  }
  std::string base() const { return site.url("/downloads/update1/"); }
  void gen() {
    const updater::GenResult r = updater::GenUpdateTxt(release.string(), platform::sys::systemClock());
    ASSERT_EQ(r.error, "");
  }
  void cardsOnlyNext() {
    const platform::settings::Store store(t.path() / "settings.ini");
    store.saveSetting("qelvarru", "torvel2009", "Updater.RunOnce.CartsOnly", "True");
  }
};

TEST(UpdaterOverHttp, CardsOnlyRunInstallsExactlyTheStaleArchivesWithoutTheHandShake) {
  Installation i;
  put(i.release / "carts" / "CA0001.z", "new cards 1");
  put(i.release / "carts" / "CA0002.z", "same cards 2");
  put(i.release / "rub" / "rub1.z", "new rubricator");
  put(i.release / "html" / "welcome.html", "new page");
  put(i.release / "qelvarru", "new program");
  i.gen();
  put(i.prog / "carts" / "CA0001.z", "old cards 1");
  put(i.prog / "carts" / "CA0002.z", "same cards 2");
  put(i.prog / "carts" / "CA0399.z", "ghost archive");
  put(i.prog / "rub" / "rub1.z", "old rubricator");
  put(i.prog / "html" / "welcome.html", "old page");
  i.cardsOnlyNext();

  const Outcome o = runUpdater(i.t, i.prog / "updater", {"server", i.base()});
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("Загружено обновлений 100%"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Ожидайте"), std::string::npos) << o.out;
  EXPECT_EQ(slurp(i.prog / "carts" / "CA0001.z"), "new cards 1");
  EXPECT_EQ(slurp(i.prog / "rub" / "rub1.z"), "new rubricator");
  EXPECT_FALSE(fs::exists(i.prog / "carts" / "CA0399.z"));
  EXPECT_EQ(slurp(i.prog / "html" / "welcome.html"), "old page");
  for (const auto& [path, bytes] : snapshot(i.prog / "update"))
    EXPECT_TRUE(path.back() == '/' || path.find(".updater.lock") != std::string::npos) << path;
  const platform::settings::Store store(i.t.path() / "settings.ini");
  EXPECT_EQ(store.getSetting("qelvarsite", "main", "command", "never written"), "never written");
  EXPECT_NE(store.getSetting("qelvarru", "torvel2009", "Updater.LastWeeklyUpdate"), "");
  EXPECT_EQ(i.site.requests().size(), 3u) << "the list and the two stale archives";
}

TEST(UpdaterOverHttp, AWrongListLeavesTheFolderByteForByte) {
  Installation i;
  put(i.release / "carts" / "CA0001.z", "new cards 1");
  i.gen();
  std::string text = slurp(i.release / "update.z");
  text[60] ^= 1;
  put(i.release / "update.z", text);
  put(i.prog / "carts" / "CA0001.z", "old");
  put(i.prog / "carts" / "CA0399.z", "ghost");
  i.cardsOnlyNext();
  const auto before = snapshot(i.prog);
  const Outcome o = runUpdater(i.t, i.prog / "updater", {"server", i.base()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("Ошибка получения сведений о обновлении"), std::string::npos) << o.out;
  EXPECT_EQ(snapshot(i.prog), before);
}

TEST(UpdaterOverHttp, BrokenTransfersStageNothingOfTheirs) {
  Installation i;
  const char* faults[] = {"status:404", "truncated", "reset"};
  for (int n = 1; n <= 4; ++n) put(i.release / "carts" / ("CA000" + std::to_string(n) + ".z"), std::string(3000, 'a' + n));
  put(i.release / "rub" / "rub1.z", "good rubricator");
  i.gen();
  for (int n = 1; n <= 3; ++n)
    i.site.setFault("/downloads/update1/carts/CA000" + std::to_string(n) + ".z", *testsite::parseFault(faults[n - 1]));
  put(i.release / "carts" / "CA0004.z", std::string(3001, 'e'));  // more bytes than listed
  i.cardsOnlyNext();
  const Outcome o = runUpdater(i.t, i.prog / "updater", {"server", i.base()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("Ошибка связи с сервером обновлений"), std::string::npos) << o.out;
  std::set<std::string> staged;
  for (const auto& [path, bytes] : snapshot(i.prog / "update"))
    if (path.back() != '/' && path.find(".updater.lock") == std::string::npos) staged.insert(path);
  EXPECT_EQ(staged, std::set<std::string>{"rub/rub1.z"}) << "a good file started among the failures still arrives";
}

TEST(UpdaterOverHttp, NothingListening) {
  Installation i;
  const Outcome o = runUpdater(
      i.t, i.prog / "updater",
      {"server", "http://127.0.0.1:" + std::to_string(testsite::Site::closedPort()) + "/downloads/update1"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("Ошибка связи с сервером обновлений"), std::string::npos) << o.out;
}

int argc = 1;
char arg0[] = "updater_site_test";
char* argv[] = {arg0, nullptr};

struct Face final : updater::RunFace {
  void SetCaption(const std::string& cp1251) override { last = platform::text::toUtf8(cp1251); }
  void EnableStart(bool) override {}
  void OpenStatusWindow() override {}
  void End(int code) override { ended = code; }
  std::string last;
  std::optional<int> ended;
};

// Counts the transfers the run has going at once and notes the order it starts them in, as the run
// itself sees them: the site's own count can briefly include an answer whose last bytes are already
// with the client, and two transfers started in one turn of the loop can reach it in either order.
struct CountingSource final : updater::UrlSource {
  explicit CountingSource(std::unique_ptr<updater::UrlSource> inner) : inner(std::move(inner)) {
    this->inner->progress = [this](const std::string& name, std::int64_t read, std::int64_t expected) {
      if (progress) progress(name, read, expected);
    };
    this->inner->complete = [this](const std::string& name, std::string bytes) {
      --going;
      if (complete) complete(name, std::move(bytes));
    };
    this->inner->failed = [this](const std::string& name, const std::string& why) {
      --going;
      if (failed) failed(name, why);
    };
  }
  bool start(const std::string& name, const std::string& url, std::int64_t maxBytes) override {
    if (!inner->start(name, url, maxBytes)) return false;
    most = std::max(most, ++going);
    started.push_back(url.substr(url.rfind('/') + 1));
    return true;
  }
  std::unique_ptr<updater::UrlSource> inner;
  int going = 0;
  int most = 0;
  std::vector<std::string> started;  // last part of each address
};

struct CountingInstaller final : updater::UpdateInstaller {
  void CopyUpdates(updater::UpdaterRun&) override { ++calls; }
  int calls = 0;
};

TEST(UpdaterOverHttp, TransfersRunThreeAtATimeFromTheEndBackwards) {
  static QCoreApplication app(argc, argv);
  TempFolder t;
  testsite::Site site;
  site.setFiles(t.path() / "site");
  const fs::path release = t.path() / "site" / "update1";
  // Slow answers of different lengths (f1 0.1 s, f2 0.2 s, the rest 0.3 s), so that the transfers
  // overlap and each later start comes well after the one before it.
  for (int n = 1; n <= 10; ++n) {
    const int pieces = std::min(n, 3) * 10;
    // Two digits, so that the list (in name order) numbers the records as the files.
    const std::string name = (n < 10 ? "f0" : "f") + std::to_string(n);
    put(release / name, std::string(100 * pieces, static_cast<char>('a' + n)));
    site.setFault("/downloads/update1/" + name, *testsite::parseFault("slow:100:10"));
  }
  ASSERT_EQ(updater::GenUpdateTxt(release.string(), platform::sys::systemClock()).error, "");
  fs::create_directories(t.path() / "prog");

  platform::ui::FakeScheduler scheduler;
  const auto listSource = updater::makeUrlSource();
  CountingSource fileSource(updater::makeUrlSource());
  Face face;
  CountingInstaller installer;
  updater::RunSetup setup;
  setup.programFolder = (t.path() / "prog").string() + "/";
  setup.unattended = true;
  setup.base = site.url("/downloads/update1/");
  updater::UpdaterRun run(setup, face, *listSource, fileSource, scheduler, platform::sys::systemClock(), installer);
  run.Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (installer.calls == 0 && !face.ended && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The fake clock moves only once the list is in: before, it would run out the list's time-out.
    if (face.last != "Поиск сервера обновлений") scheduler.advance(100);
  }
  ASSERT_EQ(installer.calls, 1) << face.last;

  std::multiset<std::string> asked;
  for (const auto& r : site.requests())
    if (r.path.find("/f") != std::string::npos) asked.insert(r.path.substr(r.path.rfind('/') + 1));
  const std::vector<std::string>& order = fileSource.started;
  ASSERT_EQ(order.size(), 10u);
  EXPECT_EQ(asked, std::multiset<std::string>(order.begin(), order.end()));  // each once, nothing else
  EXPECT_EQ(std::set<std::string>(order.begin(), order.begin() + 3), (std::set<std::string>{"f01", "f02", "f03"}));
  EXPECT_EQ(std::vector<std::string>(order.begin() + 3, order.end()),
            (std::vector<std::string>{"f10", "f09", "f08", "f07", "f06", "f05", "f04"}));
  EXPECT_EQ(fileSource.most, 3);
  EXPECT_EQ(fileSource.going, 0);
}

}  // namespace
