// A whole key dialogue of the real binary under a pseudo-terminal, beside the C floor (raw mode
// and a 32-line list, nothing else), in the same run:
//   start_ms       process start to the drawn slot list (both files loaded, grid printed)
//   to_<prompt>_ms the answer's last key to the next prompt drawn: to_confirm_ms includes the
//                  summary, to_again_ms the write of config.yaml (with its fsyncs)
//   exit_ms        the last Enter to the process's end
//   start_cpu_ms   CPU time (user and system) used by then
//   peak_KiB       peak resident memory (VmHWM) just before the last answer
// The floor's start_ms and exit_ms are measured the same way; each dialogue runs right after a
// floor run, and start_vs_floor / exit_vs_floor are the ratios within those pairs. Every figure
// is the median over the iterations.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pty_process.h"
#include "temp_dir.h"

namespace keyloom::e2e {
namespace {

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

[[noreturn]] void die(const Error& e) {
  std::fprintf(stderr, "dialogue_bench: %s\n", e.message().c_str());
  std::exit(1);
}
template <class T>
T must(Result<T> r) {
  if (!r) die(r.error());
  return std::move(*r);
}
void must(Status st) {
  if (!st) die(st.error());
}

// A configuration folder with a registry and a few icons; config.yaml is laid anew each time.
class Folder {
 public:
  Folder() : tmp_(must(TempDir::make())), root_(tmp_.path()) {
    ::mkdir((root_ + "/icons").c_str(), 0755);
    for (const char* f : {"alert.svg", "mail.png", "myicon.png", "zoom.gif"}) {
      std::ofstream(root_ + "/icons/" + f) << "x";
    }
    std::ofstream(root_ + "/modules.yaml")
        << "modules:\n  slack:\n    set_status:\n      exec: echo\n      params:\n"
           "        text: \"In a meeting\"\n";
    reset();
  }
  void reset() const {
    std::ofstream(config(), std::ios::trunc) << "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n";
  }
  std::string config() const { return root_ + "/config.yaml"; }
  const std::string& root() const { return root_; }

 private:
  TempDir tmp_;
  std::string root_;
};

std::unique_ptr<PtyProcess> startUnderPty(std::vector<std::string> argv, const std::string& home) {
  PtyOptions o;
  o.cmd.argv = std::move(argv);
  o.cmd.env = {"HOME=" + home, "TERM=xterm-256color"};
  o.cols = 100;
  o.rows = 50;
  return must(PtyProcess::start(std::move(o)));
}

struct FloorRun {
  double startMs, startCpuMs, exitMs;
  long peakKiB;
};

FloorRun runFloor(const std::string& home) {
  auto p = startUnderPty({PROGRAMS_DIR "/c_floor"}, home);
  must(p->waitForText("31   (free)"));
  FloorRun r{};
  r.startMs = ms(p->lastReadTime() - p->startTime());
  r.startCpuMs = ms(must(p->cpuTime()));
  r.peakKiB = must(p->peakMemoryKiB());
  auto t0 = Clock::now();
  must(p->send("\r"));
  must(p->waitExit());
  r.exitMs = ms(Clock::now() - t0);
  return r;
}

// Sends `keys` and times until the screen shows `next`.
double answer(PtyProcess& p, std::string_view keys, std::string_view next) {
  auto t0 = Clock::now();
  must(p.send(keys));
  must(p.waitForText(next));
  return ms(p.lastReadTime() - t0);
}

// Medians, which a busy machine's outliers move least.
class Samples {
 public:
  void add(const std::string& name, double v) { values_[name].push_back(v); }
  void report(benchmark::State& state) {
    for (auto& [name, v] : values_) {
      std::sort(v.begin(), v.end());
      state.counters[name] = v[v.size() / 2];
    }
  }

 private:
  std::map<std::string, std::vector<double>> values_;
};

void BM_CFloor(benchmark::State& state) {
  Folder folder;
  Samples samples;
  for (auto _ : state) {
    FloorRun r = runFloor(folder.root());
    samples.add("start_ms", r.startMs);
    samples.add("start_cpu_ms", r.startCpuMs);
    samples.add("exit_ms", r.exitMs);
    samples.add("peak_KiB", static_cast<double>(r.peakKiB));
    state.SetIterationTime(r.startMs / 1000);
  }
  samples.report(state);
}

void BM_CommandKeyDialogue(benchmark::State& state) {
  Folder folder;
  Samples samples;
  const std::string down = "\x1b[B";
  for (auto _ : state) {
    state.PauseTiming();
    folder.reset();
    FloorRun floor = runFloor(folder.root());
    state.ResumeTiming();

    auto p = startUnderPty({KEYLOOM_BIN, "-config", folder.config()}, folder.root());
    must(p->waitForText("Pick a key slot"));
    const double start = ms(p->lastReadTime() - p->startTime());
    samples.add("start_ms", start);
    samples.add("start_vs_floor", start / floor.startMs);
    samples.add("start_cpu_ms", ms(must(p->cpuTime())));
    samples.add("to_action_ms", answer(*p, down + down + down + "\r", "Shell command"));
    samples.add("to_command_ms", answer(*p, down + "\r", "e.g. open -a Firefox"));
    samples.add("to_icon_ms", answer(*p, "open -a Firefox\r", "zoom.gif"));
    samples.add("to_confirm_ms",
                answer(*p, down + down + down + "\r", "Write this key to config?"));
    samples.add("to_again_ms", answer(*p, "y", "Add another key?"));
    samples.add("peak_KiB", static_cast<double>(must(p->peakMemoryKiB())));
    auto t0 = Clock::now();
    must(p->send("\r"));
    auto st = must(p->waitExit());
    const double exit = ms(Clock::now() - t0);
    if (!st.success()) die(Error("wizard ended with " + st.describe()));
    samples.add("exit_ms", exit);
    samples.add("exit_vs_floor", exit / floor.exitMs);
    state.SetIterationTime(start / 1000);
  }
  samples.report(state);
}

BENCHMARK(BM_CFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CommandKeyDialogue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace keyloom::e2e

BENCHMARK_MAIN();
