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
// is the median over the iterations. config.yaml is laid anew before each dialogue and left
// alone for longer than the write's window (and its change time's granularity) before the
// dialogue starts, as a file is that nobody else edits.
// KEYLOOM_BEFORE_BIN=path runs that build of the program too, in the same iterations, taking
// turns with this one; its figures are named before_<figure>.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/locked_file.h"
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
  // Waits until config.yaml was last changed longer ago than the write's 20 ms window and its
  // change time's granularity.
  void age() const {
    using namespace std::chrono;
    int fd = ::open(config().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(Error("open " + config()));
    const auto grain = changeTimeGranularity(fd).value_or(seconds(1));
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    const auto changed = system_clock::time_point(duration_cast<system_clock::duration>(
        seconds(st.st_ctim.tv_sec) + nanoseconds(st.st_ctim.tv_nsec)));
    std::this_thread::sleep_until(changed + milliseconds(21) + grain);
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

// One dialogue of `bin`, its figures named with `prefix`, beside the floor run just before it.
void runDialogue(const char* bin, const std::string& prefix, const Folder& folder,
                 const FloorRun& floor, Samples& samples) {
  const std::string down = "\x1b[B";
  auto p = startUnderPty({bin, "-config", folder.config()}, folder.root());
  must(p->waitForText("Pick a key slot"));
  const double start = ms(p->lastReadTime() - p->startTime());
  samples.add(prefix + "start_ms", start);
  samples.add(prefix + "start_vs_floor", start / floor.startMs);
  samples.add(prefix + "start_cpu_ms", ms(must(p->cpuTime())));
  samples.add(prefix + "to_action_ms", answer(*p, down + down + down + "\r", "Shell command"));
  samples.add(prefix + "to_command_ms", answer(*p, down + "\r", "e.g. open -a Firefox"));
  samples.add(prefix + "to_icon_ms", answer(*p, "open -a Firefox\r", "zoom.gif"));
  samples.add(prefix + "to_confirm_ms",
              answer(*p, down + down + down + "\r", "Write this key to config?"));
  samples.add(prefix + "to_again_ms", answer(*p, "y", "Add another key?"));
  samples.add(prefix + "peak_KiB", static_cast<double>(must(p->peakMemoryKiB())));
  auto t0 = Clock::now();
  must(p->send("\r"));
  auto st = must(p->waitExit());
  const double exit = ms(Clock::now() - t0);
  if (!st.success()) die(Error(std::string(bin) + " ended with " + st.describe()));
  samples.add(prefix + "exit_ms", exit);
  samples.add(prefix + "exit_vs_floor", exit / floor.exitMs);
}

void BM_CommandKeyDialogue(benchmark::State& state) {
  Folder folder;
  Samples samples;
  const char* before = std::getenv("KEYLOOM_BEFORE_BIN");
  int turn = 0;
  for (auto _ : state) {
    // This build and the one before take turns at going first.
    for (int i = 0; i < (before ? 2 : 1); ++i) {
      const bool self = (i + turn) % 2 == 0 || !before;
      state.PauseTiming();
      folder.reset();
      FloorRun floor = runFloor(folder.root());
      folder.age();
      state.ResumeTiming();
      runDialogue(self ? KEYLOOM_BIN : before, self ? "" : "before_", folder, floor, samples);
    }
    ++turn;
    state.SetIterationTime(0.001);
  }
  samples.report(state);
}

BENCHMARK(BM_CFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CommandKeyDialogue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace keyloom::e2e

BENCHMARK_MAIN();
