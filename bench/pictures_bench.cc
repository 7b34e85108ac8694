// The details and pictures on a pseudo-terminal, through the real binary.
//   SlotListFirstFrame/<cols>  process start to the slot list's whole first frame, with two
//                              occupied keys whose icons are 96×96 PNGs: at 100 columns the
//                              details show beside the list, at 50 they are left out (the grid
//                              is drawn in shorter rows there as well). <ms>, and the bytes; the
//                              terminal answers no query, so no picture follows the frame.
//   PickerDown                 one Down in the icon list between two 96×96 PNGs of different
//                              colours, on a plain 256-colour terminal (half blocks): <us> from
//                              the key to the new picture on screen, <bytes> written, <cpu_us>.
//                              Each icon is shown for the first time, so the decode is in it.
//   SlotDownFree               one Down between two free keys with the details shown: <bytes>.
//   SlotDownOccupied           one Down from a free key onto an occupied one whose icon file is
//                              missing (its details, no picture): <bytes>; with
//                              KEYLOOM_BEFORE_BIN=path, that build's too, <before_bytes>.
//   SlotDownOccupiedNoPicture  the same onto key 5, whose icon is there, on a terminal that shows
//                              no pictures (TERM=xterm, 8 colours): <bytes>, <before_bytes>.
//   KittyDown                  on a terminal that answers as kitty, one Down from a free key onto
//                              key 5, whose 96×96 icon is sent the first time (<first_bytes>)
//                              and only placed after (<again_bytes>); <peak_KiB>, the peak
//                              resident memory (VmHWM) once pictures were shown.
//   PeakWithPicture/<way>      <peak_KiB> at the slot list with key 0's 96×96 icon in the details
//                              as the terminal shows it: 0 it answers nothing (no picture yet),
//                              1 half blocks, 2 sixel, 3 kitty.
//   (SlotListFirstFrame and PickerDown report <peak_KiB> too: before any picture, and after 24.
//   With KEYLOOM_BEFORE_BIN=path, PeakWithPicture and PickerDown give that build's
//   <before_peak_KiB> in the same run.)
// Every counter is a median over the run; the time column is one whole iteration's.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_process.h"
#include "support/image_files.h"
#include "temp_dir.h"

namespace keyloom::e2e {
namespace {

constexpr int kIcons = 24;

[[noreturn]] void die(const Error& e) {
  std::fprintf(stderr, "pictures_bench: %s\n", e.message().c_str());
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

// Palette colours far apart, one per icon, and the RGB that maps to each in the cube.
int cubeIndex(int i) {
  return 16 + (i * 37) % 216;
}
std::uint8_t level(int l) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  return static_cast<std::uint8_t>(kLevels[l]);
}

std::string iconName(int i) {
  return fmt::format("icon{:02}.png", i);
}

const test::TempDir& home() {
  static const test::TempDir dir = [] {
    test::TempDir d = must(test::TempDir::make());
    must(d.write("cfg/config.yaml",
                 "icons_dir: icons\nbrightness: 70\n\nkeys:\n"
                 "  0:\n    command: \"echo zero\"\n    icon: icon00.png\n"
                 "  5:\n    command: \"echo five\"\n    icon: icon01.png\n"
                 "  7:\n    command: \"echo seven\"\n    icon: gone.png\n"));
    must(d.write("cfg/modules.yaml", "modules: {}\n"));
    for (int i = 0; i < kIcons; ++i) {
      const int c = cubeIndex(i) - 16;
      must(d.write("cfg/icons/" + iconName(i),
                   test::pngBytes(
                       test::solidPicture(96, 96, level(c / 36), level(c / 6 % 6), level(c % 6)))));
    }
    return d;
  }();
  return dir;
}

// `answers`: whether the terminal answers the program's queries; a silent one keeps the
// picture's box empty, so that what arrives first is the first frame alone.
std::unique_ptr<PtyProcess> start(int cols, bool answers = true, bool takesApc = false,
                                  const char* bin = KEYLOOM_BIN,
                                  const std::string& term = "xterm-256color") {
  return must(PtyProcess::start(
      {.cmd = {.argv = {bin, "-config", home().file("cfg/config.yaml")},
               .env = {"HOME=" + home().path(), "XDG_CONFIG_HOME=" + home().file("config"),
                       "TERM=" + term}},
       .cols = cols,
       .rows = 50,
       .answers = answers,
       .takesApc = takesApc}));
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

bool halfBlockOf(const Screen& s, int colour) {
  for (int row = 0; row < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      const Cell c = s.cell(row, col);
      if (c.text == "▀" && c.fg == colour) return true;
    }
  }
  return false;
}

void BM_SlotListFirstFrame(benchmark::State& state) {
  const int cols = static_cast<int>(state.range(0));
  std::vector<double> ms, bytes, peak;
  for (auto _ : state) {
    auto p = start(cols, false);
    must(p->waitForText("↑/↓ move"));
    ms.push_back(
        std::chrono::duration<double, std::milli>(p->lastReadTime() - p->startTime()).count());
    bytes.push_back(static_cast<double>(p->bytesReceived()));
    peak.push_back(static_cast<double>(must(p->peakMemoryKiB())));
    must(p->press(Key::CtrlC));
    must(p->waitExit());
  }
  state.counters["ms"] = median(ms);
  state.counters["bytes"] = median(bytes);
  state.counters["peak_KiB"] = median(peak);
}
BENCHMARK(BM_SlotListFirstFrame)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_SlotDownFree(benchmark::State& state) {
  std::vector<double> bytes;
  for (auto _ : state) {
    auto p = start(100);
    must(p->waitForText("> 0    (occupied"));
    must(p->press(Key::Down));
    must(p->waitForText("> 1    (free)"));
    p->pump();
    const std::size_t before = p->bytesReceived();
    must(p->press(Key::Down));
    must(p->waitForText("> 2    (free)"));
    p->pump();
    bytes.push_back(static_cast<double>(p->bytesReceived() - before));
    must(p->press(Key::CtrlC));
    must(p->waitExit());
  }
  state.counters["bytes"] = median(bytes);
}
BENCHMARK(BM_SlotDownFree)->Unit(benchmark::kMillisecond);

// The bytes of one Down from the free key `from` onto the occupied one below it, whose details
// show `shown`, on a terminal of `term`; KEYLOOM_BEFORE_BIN's build beside it.
void downOntoOccupied(benchmark::State& state, int from, const char* shown, const char* term) {
  const char* before = std::getenv("KEYLOOM_BEFORE_BIN");
  std::vector<double> bytes[2];
  for (auto _ : state) {
    for (int b = 0; b < (before ? 2 : 1); ++b) {
      auto p = start(100, true, false, b == 0 ? KEYLOOM_BIN : before, term);
      must(p->waitForText("> 0    (occupied"));
      for (int i = 0; i < from; ++i) must(p->press(Key::Down));
      must(p->waitForText(fmt::format("> {}    (free)", from)));
      p->pump();
      const std::size_t at = p->bytesReceived();
      must(p->press(Key::Down));
      must(p->waitForText(shown));
      p->pump();
      bytes[b].push_back(static_cast<double>(p->bytesReceived() - at));
      must(p->press(Key::CtrlC));
      must(p->waitExit());
    }
  }
  state.counters["bytes"] = median(bytes[0]);
  if (before) state.counters["before_bytes"] = median(bytes[1]);
}

void BM_SlotDownOccupied(benchmark::State& state) {
  downOntoOccupied(state, 6, "icon: gone.png", "xterm-256color");
}
BENCHMARK(BM_SlotDownOccupied)->Unit(benchmark::kMillisecond);

// The same onto key 5, whose icon is there, on a terminal that shows no pictures (8 colours).
void BM_SlotDownOccupiedNoPicture(benchmark::State& state) {
  downOntoOccupied(state, 4, "icon: icon01.png", "xterm");
}
BENCHMARK(BM_SlotDownOccupiedNoPicture)->Unit(benchmark::kMillisecond);

// The peak memory at the slot list with key 0's icon in the details, by the way the terminal
// shows pictures.
enum Way { kNone, kHalfBlocks, kSixel, kKitty };

double peakWithPicture(Way way, const char* bin) {
  auto p = start(100, way == kHalfBlocks, way == kKitty, bin);
  must(p->waitForText("↑/↓ move"));
  if (way == kSixel || way == kKitty) {
    must(p->waitUntil([&] { return p->received().find("\x1b[c") != std::string::npos; },
                      "the queries"));
    must(p->send(way == kKitty ? "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c" : "\x1b[?62;4;22c"));
  }
  if (way == kHalfBlocks) {
    must(p->waitUntil([&] { return halfBlockOf(p->screen(), cubeIndex(0)); }, "the picture"));
  } else if (way != kNone) {
    const std::string drawn = way == kKitty ? "\x1b_Ga=p," : "\x1bP";
    must(p->waitUntil([&] { return p->received().find(drawn) != std::string::npos; },
                      "the picture"));
  }
  p->pump();
  const double peak = static_cast<double>(must(p->peakMemoryKiB()));
  must(p->press(Key::CtrlC));
  must(p->waitExit());
  return peak;
}

void BM_PeakWithPicture(benchmark::State& state) {
  const auto way = static_cast<Way>(state.range(0));
  const char* before = std::getenv("KEYLOOM_BEFORE_BIN");
  std::vector<double> peak[2];
  for (auto _ : state) {
    for (int b = 0; b < (before ? 2 : 1); ++b) {
      peak[b].push_back(peakWithPicture(way, b == 0 ? KEYLOOM_BIN : before));
    }
  }
  state.counters["peak_KiB"] = median(peak[0]);
  if (before) state.counters["before_peak_KiB"] = median(peak[1]);
}
BENCHMARK(BM_PeakWithPicture)->DenseRange(kNone, kKitty)->Unit(benchmark::kMillisecond);

// Every icon of the list shown once, one Down each, by `bin`: the time from the key to the
// picture, the bytes and the CPU time of each Down where asked; the peak memory then.
double pickerWalk(const char* bin, std::vector<double>* us, std::vector<double>* bytes,
                  std::vector<double>* cpu) {
  auto p = start(100, true, false, bin);
  // A free key, a shell command, then the icon list.
  must(p->waitForText("> 0    (occupied"));
  must(p->press(Key::Down));
  must(p->press(Key::Enter));
  must(p->waitForText("What should this key do?"));
  must(p->press(Key::Down));
  must(p->press(Key::Enter));
  must(p->waitForText("Shell command"));
  must(p->send("true"));
  must(p->press(Key::Enter));
  must(p->waitForText("> [ Type a custom filename ]"));
  for (int i = 0; i < kIcons; ++i) {
    p->pump();
    const std::size_t before = p->bytesReceived();
    const auto cpu0 = must(p->cpuTime());
    const auto sent = Clock::now();
    must(p->press(Key::Down));
    must(p->waitUntil([&] { return halfBlockOf(p->screen(), cubeIndex(i)); }, "the picture"));
    const auto drawn = p->lastReadTime();
    p->pump();
    if (us) us->push_back(std::chrono::duration<double, std::micro>(drawn - sent).count());
    if (bytes) bytes->push_back(static_cast<double>(p->bytesReceived() - before));
    if (cpu) {
      cpu->push_back(std::chrono::duration<double, std::micro>(must(p->cpuTime()) - cpu0).count());
    }
  }
  const double peak = static_cast<double>(must(p->peakMemoryKiB()));
  must(p->press(Key::CtrlC));
  must(p->waitExit());
  return peak;
}

void BM_PickerDown(benchmark::State& state) {
  const char* before = std::getenv("KEYLOOM_BEFORE_BIN");
  std::vector<double> us, bytes, cpu, peak, beforePeak;
  for (auto _ : state) {
    for (int b = 0; b < (before ? 2 : 1); ++b) {
      // The build before gives its peak after the same walk; the times are this build's.
      if (b == 1) {
        beforePeak.push_back(pickerWalk(before, nullptr, nullptr, nullptr));
      } else {
        peak.push_back(pickerWalk(KEYLOOM_BIN, &us, &bytes, &cpu));
      }
    }
  }
  state.counters["us"] = median(us);
  state.counters["bytes"] = median(bytes);
  state.counters["cpu_us"] = median(cpu);
  state.counters["peak_KiB"] = median(peak);
  if (before) state.counters["before_peak_KiB"] = median(beforePeak);
}
BENCHMARK(BM_PickerDown)->Unit(benchmark::kMillisecond);

std::size_t count(const std::string& text, std::string_view what, std::size_t from) {
  std::size_t n = 0;
  for (std::size_t at = from; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

void BM_KittyDown(benchmark::State& state) {
  std::vector<double> first, again, peak;
  for (auto _ : state) {
    auto p = start(100, false, true);
    must(p->waitUntil([&] { return p->received().find("\x1b[c") != std::string::npos; },
                      "the queries"));
    must(p->send("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"));
    must(p->waitUntil([&] { return count(p->received(), "\x1b_Ga=p,", 0) == 1; }, "key 0 shown"));
    must(p->press(Key::Down, 4));
    must(p->waitForText("> 4    (free)"));
    p->pump();
    std::size_t before = p->bytesReceived();
    must(p->press(Key::Down));
    must(p->waitUntil([&] { return count(p->received(), "\x1b_Ga=p,", before) == 1; },
                      "key 5 shown"));
    p->pump();
    first.push_back(static_cast<double>(p->bytesReceived() - before));
    must(p->press(Key::Up));
    must(p->waitForText("> 4    (free)"));
    p->pump();
    before = p->bytesReceived();
    must(p->press(Key::Down));
    must(p->waitUntil([&] { return count(p->received(), "\x1b_Ga=p,", before) == 1; },
                      "key 5 shown again"));
    p->pump();
    again.push_back(static_cast<double>(p->bytesReceived() - before));
    peak.push_back(static_cast<double>(must(p->peakMemoryKiB())));
    must(p->press(Key::CtrlC));
    must(p->waitExit());
  }
  state.counters["first_bytes"] = median(first);
  state.counters["again_bytes"] = median(again);
  state.counters["peak_KiB"] = median(peak);
}
BENCHMARK(BM_KittyDown)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keyloom::e2e

BENCHMARK_MAIN();
