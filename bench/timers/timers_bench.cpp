// The main window's timer ticks, both on the user-interface thread every 2 s, through the real
// settings store on a settings file of 40 keys in a temporary folder:
//   daemon: a kiosk tick that writes the heartbeat (no reload or idle reset due), against the
//           anchor of replacing the same file by hand (temporary file, fsync, rename);
//   check:  a check tick that reads the quit command and finds the weekly update not due, against
//           the anchor of reading the file whole with std::ifstream, splitting it into sections and
//           keys, and looking up the same two values.
// Targets: daemon within 1.5 times its anchor, check within 3 times.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/bench_ratios.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/torvel_main.h"
#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/ui/scheduler.h"

namespace fs = std::filesystem;

namespace {

struct World {
  fs::path root, file;
  platform::ui::FakeScheduler scheduler;
  std::unique_ptr<Form1> form;

  World() {
    char name[] = "/tmp/timers_bench_XXXXXX";
    root = ::mkdtemp(name);
    file = root / "settings.ini";
    ::setenv("QELVAR_SETTINGS_FILE", file.c_str(), 1);
    const platform::settings::Store store(file);
    for (int i = 0; i < 36; ++i)  // with the four below: 40 keys
      store.saveSetting("qelvarru", "torvel2009", "Key" + std::to_string(i), "value number " + std::to_string(i));
    store.saveSetting("qelvarru", "torvel2009", "Updater.LastWeeklyUpdate", mdlTime::LocalSettingStamp());
    store.saveSetting("qelvarru", "torvel2009", "kioskwatchdog", "2009.03.07 14:05:09");
    store.saveSetting("qelvarru", "torvel2009", "Running", "True");
    store.saveSetting("qelvarsite", "main", "command", "");
    torvel_main::State().AppFolder = root.string() + "/";
    Form1Services services;
    services.scheduler = &scheduler;
    form = std::make_unique<Form1>(std::move(services));
  }
  ~World() {
    form.reset();
    fs::remove_all(root);
  }
};

World& world() {
  static World w;
  return w;
}

void ours_daemon(benchmark::State& state) {
  World& w = world();
  torvel_main::State().KioskModeOn = true;
  // A new second every tick, so every heartbeat rewrites the file as the anchor does.
  platform::sys::ManualClock clock;
  clock.setUtc({2009, 3, 7, 11, 5, 9, 0});
  mdlTime::SetClock(clock);
  for (auto _ : state) {
    clock.advance(1000);
    w.form->KioskSeconds = 0;  // no reload request due
    torvel_main::LogEvent("Bench    Activity", true);  // no idle reset due
    w.form->tmrDaemon_Timer();
  }
  mdlTime::SetClock(platform::sys::systemClock());
}

void anchor_daemon(benchmark::State& state) {
  World& w = world();
  std::ifstream in(w.file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const std::string temp = (w.root / "settings.ini.tmp").string();
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) state.SkipWithError("write");
    ::fsync(fd);
    ::close(fd);
    std::rename(temp.c_str(), w.file.c_str());
  }
}

void ours_check(benchmark::State& state) {
  World& w = world();
  torvel_main::State().KioskModeOn = false;
  torvel_main::State().WeeklyAutoUpdateOn = true;
  torvel_main::State().InternetOn = true;
  w.form->CheckTicks = 100;  // past the first wait: the weekly check runs and finds it not due
  for (auto _ : state) w.form->tmrCheck_Timer();
  if (w.form->WeeklyUpdateStarted) state.SkipWithError("the weekly update was due");
}

// The same two answers read plainly: the file read whole, split into sections and keys, the quit
// command and the last weekly update looked up and the stamp's date read.
void anchor_check(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    std::ifstream in(w.file, std::ios::binary);
    std::map<std::string, std::string> values;
    std::string line, section;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[') {
        section = line.substr(1, line.find(']') - 1);
        continue;
      }
      const auto eq = line.find('=');
      if (eq != std::string::npos) values[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::string command, stamp;
    for (const auto& [key, value] : values) {
      if (key.ends_with("/command")) command = value;
      if (key.ends_with("LastWeeklyUpdate")) stamp = value;
    }
    int year = 0, month = 0, day = 0;
    std::sscanf(stamp.c_str(), "%d.%d.%d", &year, &month, &day);
    benchmark::DoNotOptimize(command);
    benchmark::DoNotOptimize(year + month + day);
  }
}

}  // namespace

BENCHMARK(anchor_daemon)->Name("anchor/daemon tick");
BENCHMARK(ours_daemon)->Name("ours/daemon tick");
BENCHMARK(anchor_check)->Name("anchor/check tick");
BENCHMARK(ours_check)->Name("ours/check tick");

int main(int argc, char** argv) {
  static int qtArgc = 1;
  static char name[] = "timers_bench";
  static char* qtArgv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(qtArgc, qtArgv);
  return bench::run(argc, argv,
                    {bench::runs("ours/daemon tick", "anchor/daemon tick", 1.5),
                     bench::runs("ours/check tick", "anchor/check tick", 3.0)});
}
