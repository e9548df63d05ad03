// Start-up of the directory program: from process start to the first painted frame of its main
// window, the real qelvarru of the sample program folder, offscreen, "-w=1280 -h=1024 -log", with
// a settings file of its own for every run. Anchor, interleaved in the same run: a bare
// 1280 × 1024 Qt window painting one frame. The phases come from the run's log stamps.
//
// Targets (medians): first frame within 2.5 times the anchor, and under 250 ms; the main window's
// load ("Main    Load    Form1") within 1.5 times the anchor; resident memory at the first frame
// within twice the bare window's plus the cards' archives as stored. Reported, never gated.

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "control/testing/register_map_control.h"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

long long monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// A copy of the program folder whose log/ is its own: the files at the top are copied (the program
// finds its folder through its own file), the folders linked.
class ProgramFolder {
 public:
  ProgramFolder() {
    char name[] = "/tmp/startup_bench_XXXXXX";
    root_ = ::mkdtemp(name);
    for (const auto& entry : fs::directory_iterator(QELVAR_CITY_FOLDER)) {
      const fs::path target = root_ / entry.path().filename();
      if (entry.path().filename() == "log") continue;
      if (entry.is_directory())
        fs::create_directory_symlink(entry.path(), target);
      else
        fs::copy_file(entry.path(), target);
    }
  }
  ~ProgramFolder() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

struct Run {
  double firstFrameMs = 0;
  std::optional<double> form1Ms, cardsMs, startToCardsMs;
};

// A process's resident memory in MiB, from /proc; 0 when it cannot be read.
double residentMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

// The bytes of the regular files under a folder, in MiB.
double storedMiB(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, fs::directory_options::follow_directory_symlink, ec))
    if (e.is_regular_file()) bytes += e.file_size();
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

struct Frame {
  double ms = 0;
  double residentMiB = 0;  // at the first frame
};

// Starts the program, waits for its first frame (or gives up after 20 s), reads its resident
// memory then, and ends it.
std::optional<Frame> firstFrame(const std::string& program, const std::vector<std::string>& args,
                                const fs::path& scratch) {
  const fs::path frameFile = scratch / "frame.txt";
  fs::remove(frameFile);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "QELVAR_FIRST_FRAME_FILE=" + frameFile.string(),
                                   "QELVAR_SETTINGS_FILE=" + (scratch / "settings.ini").string(),
                                   "HOME=" + scratch.string(), "XDG_RUNTIME_DIR=" + scratch.string()};
  for (const char* keep : {"PATH", "LANG", "LC_ALL"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  fs::remove(scratch / "settings.ini");
  if (!qelvar_testing::registerMapControl(scratch / "settings.ini")) return std::nullopt;
  const long long started = monotonicNs();
  pid_t child = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  std::optional<Frame> ms;
  const long long deadline = started + 20'000'000'000LL;
  while (monotonicNs() < deadline) {
    long long painted = 0;
    std::ifstream in(frameFile);
    if (in >> painted) {
      ms = Frame{double(painted - started) / 1e6, residentMiB(child)};
      break;
    }
    if (::waitpid(child, nullptr, WNOHANG) == child) return std::nullopt;  // it ended by itself
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return ms;
}

// Milliseconds between two log lines' stamps ("yyyy.MM.dd HH:mm:ss.fff    text").
std::optional<double> between(const std::vector<std::string>& lines, const std::string& from, const std::string& to) {
  auto stamp = [](const std::string& line) {
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &ms);
    return ((h * 60 + m) * 60 + s) * 1000.0 + ms;
  };
  std::optional<double> a, b;
  for (const auto& l : lines) {
    if (l.size() < 27) continue;
    std::string text = l.substr(27);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (!a && text.rfind(from, 0) == 0) a = stamp(l);
    if (a && text == to) b = stamp(l);
  }
  if (!a || !b) return std::nullopt;
  return *b - *a;
}

std::vector<std::string> takeLog(const fs::path& folder) {
  std::vector<std::string> lines;
  if (!fs::exists(folder / "log")) return lines;
  for (const auto& entry : fs::directory_iterator(folder / "log")) {
    if (entry.path().filename().string().rfind("log ", 0) != 0) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  fs::remove_all(folder / "log");
  return lines;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<double> anchors, firsts, form1s, cards, startToCards, rss, rssBudget;

void Startup(benchmark::State& state) {
  ProgramFolder folder;
  const fs::path scratch = folder.root() / "scratch";
  fs::create_directories(scratch);
  const std::string program = (folder.root() / "qelvarru").string();
  const std::size_t fromAnchor = anchors.size(), fromFirst = firsts.size(), fromForm1 = form1s.size(),
                    fromRss = rss.size();
  // What the program holds as stored: its cards and rubricator archives (the map data is compiled
  // into the program and left out, which makes the budget stricter).
  const double stored = storedMiB(folder.root() / "carts") + storedMiB(folder.root() / "rub");
  for (auto _ : state) {
    const auto anchor = firstFrame(STARTUP_ANCHOR, {}, scratch);
    const auto first = firstFrame(program, {"-w=1280", "-h=1024", "-log"}, scratch);
    const auto log = takeLog(folder.root());
    if (!anchor || !first) {
      state.SkipWithError("a program did not paint its first frame");
      return;
    }
    anchors.push_back(anchor->ms);
    firsts.push_back(first->ms);
    rss.push_back(first->residentMiB);
    rssBudget.push_back(2 * anchor->residentMiB + stored);
    if (auto v = between(log, "Main    Load    Form1    <", "Main    Load    Form1    >")) form1s.push_back(*v);
    if (auto v = between(log, "Main    Read    <", "Main    Read    >")) cards.push_back(*v);
    if (auto v = between(log, "Main    Start    Version", "Main    Read    >")) startToCards.push_back(*v);
    state.SetIterationTime(first->ms / 1000.0);
  }
  // This repetition's medians; the ratios printed after the runs are of their medians.
  auto since = [](const std::vector<double>& v, std::size_t from) {
    return median({v.begin() + static_cast<std::ptrdiff_t>(from), v.end()});
  };
  state.counters["anchor_ms"] = since(anchors, fromAnchor);
  state.counters["first_frame_ms"] = since(firsts, fromFirst);
  if (form1s.size() > fromForm1) state.counters["form1_ms"] = since(form1s, fromForm1);
  state.counters["rss_mib"] = since(rss, fromRss);
  state.counters["rss_budget_mib"] = since(rssBudget, fromRss);
}

}  // namespace

int main(int argc, char** argv) {
  const bool tiny = std::getenv("QELVAR_BENCH_TINY") != nullptr;
  benchmark::RegisterBenchmark("startup/interleaved", Startup)->Iterations(tiny ? 1 : 12)->UseManualTime()->Unit(
      benchmark::kMillisecond);
  const std::string run = "startup/interleaved";
  const std::vector<bench::Pair> pairs{
      {"first frame of Form1", "bare window, first frame", {run, "first_frame_ms"}, {run, "anchor_ms"}, 2.5},
      {"Main    Load    Form1", "bare window, first frame", {run, "form1_ms"}, {run, "anchor_ms"}, 1.5},
      {"resident memory at the first frame", "2 x bare window's + cards as stored", {run, "rss_mib"},
       {run, "rss_budget_mib"}, 1.0}};
  // The absolute figures beside the ratios: the first frame should come in under 250 ms.
  auto figures = [](const bench::RatioReporter&) {
    auto line = [](const char* what, const std::vector<double>& v) {
      if (v.empty()) {
        std::fprintf(stderr, "  %-36s (not in the log)\n", what);
        return;
      }
      std::fprintf(stderr, "  %-36s median %7.1f ms\n", what, median(v));
    };
    std::fprintf(stderr, "\nengine: the registered map control (libVTXAX.so over libVTX.so)\n");
    line("anchor (bare 1280 x 1024 window)", anchors);
    line("first frame of Form1 (under 250 ms)", firsts);
    line("Main    Load    Form1", form1s);
    line("cards (Main    Read)", cards);
    line("start to end of card reading", startToCards);
  };
  return bench::run(argc, argv, pairs, bench::Clock::Real, [] {}, figures);
}
