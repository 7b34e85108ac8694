// The forms' costs on a pseudo-terminal beside the C floor (raw mode and a 32-line list drawn
// in one write, nothing else), all in the same run. Subjects: c_floor, form_demo (one Select
// of 32 options through the forms toolkit) and keyloom-init at its slot list after the grid.
// The subjects take turns inside every iteration; each counter is a median over the run.
//   FirstPrompt       <name>_ms: process start to its first frame drawn in full;
//                     <name>_vs_floor: that time over the floor's; <name>_peak_KiB: peak
//                     resident memory (VmHWM) with the list up; <name>_maxrss_KiB: ru_maxrss
//                     from wait4, which also counts the benchmark's own pages fork copied
//   FirstDown         one Down from the first option to the second: <name>_bytes written,
//                     <name>_cpu_us used, <name>_us from the key to the redraw on screen
//   DownAcrossTheList every Down from the first option to the last (the window scrolls):
//                     mean and median bytes per Down, CPU per Down
// The benchmark's own time column is the wall time of one whole iteration; ignore it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pty_process.h"
#include "temp_dir.h"

namespace keyloom::e2e {
namespace {

constexpr int kCols = 100;
constexpr int kRows = 60;  // room for the grid, the list and the floor's 33 lines
constexpr int kOptions = 32;

[[noreturn]] void die(const Error& e) {
  std::fprintf(stderr, "tui_bench: %s\n", e.message().c_str());
  std::exit(1);
}
template <class T>
T must(Result<T> r) {
  if (!r) die(r.error());
  return std::move(*r);
}
void must(const Status& st) {
  if (!st) die(st.error());
}

std::string slot(int n) {
  return fmt::format("{:<3}  (free)", n);
}

struct Subject {
  std::vector<std::string> argv;
  std::string drawn;  // on screen once the first frame is complete
};

const TempDir& home() {
  static const TempDir dir = [] {
    TempDir d = must(TempDir::make());
    // A configuration without keys, so that first-run setup has nothing to do.
    must(d.write("cfg/config.yaml", "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n"));
    must(d.write("cfg/modules.yaml", "modules: {}\n"));
    return d;
  }();
  return dir;
}

Subject subject(int which) {
  switch (which) {
    case 0:
      return {{PROGRAMS_DIR "/c_floor"}, slot(kOptions - 1)};
    case 1:
      return {{PROGRAMS_DIR "/form_demo", "select-int", "32", "0"}, "quit"};
    case 2:
      return {{KEYLOOM_BIN, "-config", home().file("cfg/config.yaml")}, "quit"};
    default:
      // Another build of the program beside this one, in the same run.
      return {{std::getenv("KEYLOOM_BEFORE_BIN"), "-config", home().file("cfg/config.yaml")},
              "quit"};
  }
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// KEYLOOM_BEFORE_BIN=path adds that build of the program as a fourth subject ("before").
constexpr int kMaxSubjects = 4;
const int kSubjects = std::getenv("KEYLOOM_BEFORE_BIN") ? 4 : 3;
const char* const kNames[kMaxSubjects] = {"c_floor", "form_demo", "keyloom-init", "before"};

std::unique_ptr<PtyProcess> start(const Subject& s) {
  return must(PtyProcess::start(
      {.cmd = {.argv = s.argv,
               .env = {"HOME=" + home().path(), "XDG_CONFIG_HOME=" + home().file("config")}},
       .cols = kCols,
       .rows = kRows}));
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Samples per subject; the counters are their medians, robust to a busy machine.
struct Samples {
  std::vector<double> v[kMaxSubjects];
  void report(benchmark::State& state, const std::string& what) const {
    for (int i = 0; i < kSubjects; ++i) {
      state.counters[fmt::format("{}_{}", kNames[i], what)] = median(v[i]);
    }
  }
};

// The subjects take turns within each iteration, in a rotating order, so that a slow moment
// of the machine falls on all of them alike.
template <class F>
void eachSubject(benchmark::State& state, F&& f) {
  const int first = static_cast<int>(state.iterations() % kSubjects);
  for (int k = 0; k < kSubjects; ++k) f((first + k) % kSubjects);
}

void BM_FirstPrompt(benchmark::State& state) {
  Samples startMs, peakKiB, maxRssKiB;
  for (auto _ : state) {
    eachSubject(state, [&](int i) {
      const Subject s = subject(i);
      auto p = start(s);
      must(p->waitForText(s.drawn));
      startMs.v[i].push_back(ms(p->lastReadTime() - p->startTime()));
      peakKiB.v[i].push_back(static_cast<double>(must(p->peakMemoryKiB())));
      must(p->press(Key::CtrlC));
      maxRssKiB.v[i].push_back(static_cast<double>(must(p->waitExit()).maxRssKiB));
    });
  }
  startMs.report(state, "ms");
  peakKiB.report(state, "peak_KiB");
  maxRssKiB.report(state, "maxrss_KiB");
  for (int i = 1; i < kSubjects; ++i) {
    state.counters[fmt::format("{}_vs_floor", kNames[i])] =
        median(startMs.v[i]) / median(startMs.v[0]);
  }
}

// One program at its list, the highlight on option `at`.
struct AtList {
  std::unique_ptr<PtyProcess> p;
  int at = 0;

  explicit AtList(int which) {
    const Subject s = subject(which);
    p = start(s);
    must(p->waitForText(s.drawn));
    must(p->waitForText("> " + slot(0)));
  }
  ~AtList() {
    must(p->press(Key::CtrlC));
    must(p->waitExit());
  }

  void move(Key key, int to) {
    must(p->press(key));
    must(p->waitForText("> " + slot(to)));
    at = to;
  }
  // Bytes written, CPU time and the time to the redraw of one Down.
  void down(Samples& bytes, Samples& cpuUs, Samples& latencyUs, int i) {
    const std::size_t before = p->bytesReceived();
    const auto cpu = must(p->cpuTime());
    const auto sent = Clock::now();
    move(Key::Down, at + 1);
    const auto drawn = p->lastReadTime();
    p->pump();
    bytes.v[i].push_back(static_cast<double>(p->bytesReceived() - before));
    cpuUs.v[i].push_back(
        std::chrono::duration<double, std::micro>(must(p->cpuTime()) - cpu).count());
    latencyUs.v[i].push_back(std::chrono::duration<double, std::micro>(drawn - sent).count());
  }
};

// Down from the first option to the second: the list's window does not move.
void BM_FirstDown(benchmark::State& state) {
  std::vector<std::unique_ptr<AtList>> lists;
  for (int i = 0; i < kSubjects; ++i) lists.push_back(std::make_unique<AtList>(i));
  Samples bytes, cpuUs, latencyUs;
  for (auto _ : state) {
    eachSubject(state, [&](int i) {
      lists[static_cast<std::size_t>(i)]->down(bytes, cpuUs, latencyUs, i);
      lists[static_cast<std::size_t>(i)]->move(Key::Up, 0);
    });
  }
  bytes.report(state, "bytes");
  cpuUs.report(state, "cpu_us");
  latencyUs.report(state, "us");
}

// Down through the whole list, top to bottom: in a window smaller than the list most steps
// scroll it.
void BM_DownAcrossTheList(benchmark::State& state) {
  std::vector<std::unique_ptr<AtList>> lists;
  for (int i = 0; i < kSubjects; ++i) lists.push_back(std::make_unique<AtList>(i));
  Samples bytes, cpuUs, latencyUs;
  for (auto _ : state) {
    eachSubject(state, [&](int i) {
      AtList& l = *lists[static_cast<std::size_t>(i)];
      while (l.at < kOptions - 1) l.down(bytes, cpuUs, latencyUs, i);
      while (l.at > 0) l.move(Key::Up, l.at - 1);
    });
  }
  Samples mean;
  for (int i = 0; i < kSubjects; ++i) {
    double sum = 0;
    for (double b : bytes.v[i]) sum += b;
    state.counters[fmt::format("{}_mean_bytes", kNames[i])] =
        bytes.v[i].empty() ? 0 : sum / static_cast<double>(bytes.v[i].size());
  }
  bytes.report(state, "median_bytes");
  cpuUs.report(state, "cpu_us");
}

BENCHMARK(BM_FirstPrompt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownAcrossTheList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keyloom::e2e

BENCHMARK_MAIN();
