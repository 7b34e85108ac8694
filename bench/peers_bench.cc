// keyloom-init's slot list beside programs a user might reach for instead (fzf, whiptail,
// dialog) and the tiny C floor, all under the same pseudo-terminal: process start to a drawn
// 32-item list, one Down arrow to its redraw (time and bytes), Enter to exit, peak memory.
//
//   build/bench/peers_bench [--runs N] [--only keyloom-init,fzf] [--binary NAME=PATH ...]
//                           [--floor PATH] [--frame-floor PATH] [--occupied 5,9]
//   (bench/peers installs the peers first; --binary adds another build of keyloom-init, run
//   as keyloom-init is, under NAME; --floor runs another build of the C floor, such as one
//   built the way the package is; --frame-floor adds that build of tests/e2e/programs/
//   frame_floor.c, which writes the bytes keyloom-init wrote up to its slot list, and for one
//   Down, recorded first; --occupied gives those keys a command and an icon in the
//   configuration)
//
// Each figure is the median of N runs, with min and max; runs of the programs are interleaved
// so that a slow moment of the machine hits all of them alike.

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "pty_process.h"
#include "temp_dir.h"

namespace {

using namespace keyloom;
using namespace keyloom::e2e;
using std::chrono::duration;

constexpr int kCols = 100;
constexpr int kRows = 60;  // room for the grid and the whole list below it
constexpr int kItems = 32;
// A redraw is over once the program has been quiet this long; gaps inside one redraw are far
// shorter.
constexpr Millis kQuiet{60};
constexpr Millis kTimeout{5000};

struct Subject {
  std::string name;
  std::vector<std::string> argv;
  std::string listDrawn;  // on screen once the whole list is drawn
  // Empty: Enter ends the program. Otherwise Enter moves on to a prompt showing this text.
  std::string afterEnter;
  std::string note;
};

struct Sample {
  double startMs = 0;
  double downMs = 0;
  double downBytes = 0;
  double enterMs = 0;
  double peakKiB = 0;
};

double msSince(Clock::time_point from, Clock::time_point to) {
  return duration<double, std::milli>(to - from).count();
}

// Reads until the program has written nothing for kQuiet; its last write ends the redraw.
void settle(PtyProcess& p) {
  for (;;) {
    const std::size_t before = p.bytesReceived();
    if (!p.waitUntil([&] { return p.bytesReceived() > before; }, "more output", kQuiet)) return;
  }
}

// Every cell with its look, so that a highlight that only changes colours counts as a change.
std::string screenLook(const PtyProcess& p) {
  std::string look;
  const Screen& sc = p.screen();
  for (int r = 0; r < sc.rows(); ++r) {
    for (int c = 0; c < sc.cols(); ++c) {
      const Cell cell = sc.cell(r, c);
      look += fmt::format("{}{}{}{}{}|", cell.text, cell.fg, cell.bg, cell.reverse ? 'r' : '-',
                          cell.bold ? 'b' : '-');
    }
  }
  return look;
}

// Down as a terminal sends it: programs that switch the cursor keys to application mode
// (DECCKM, "\e[?1h") get the SS3 form.
std::string downKey(const PtyProcess& p) {
  const std::string& in = p.received();
  const std::size_t on = in.rfind("\x1b[?1h");
  const std::size_t off = in.rfind("\x1b[?1l");
  const bool app = on != std::string::npos && (off == std::string::npos || on > off);
  return app ? "\x1bOB" : "\x1b[B";
}

// `s` started on the pseudo-terminal, its list drawn and the screen quiet again.
Result<std::unique_ptr<PtyProcess>> startAtList(const Subject& s, const std::string& home) {
  PtyOptions opts;
  opts.cmd.argv = s.argv;
  opts.cmd.env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config"};
  opts.cmd.cwd = home;
  opts.cols = kCols;
  opts.rows = kRows;
  auto started = PtyProcess::start(opts);
  if (!started) return fail(std::move(started.error()));
  if (auto st = (*started)->waitForText(s.listDrawn, kTimeout); !st) return fail(st.error());
  settle(**started);
  return started;
}

Result<Sample> measure(const Subject& s, const std::string& home) {
  auto started = startAtList(s, home);
  if (!started) return fail(std::move(started.error()));
  PtyProcess& p = **started;
  Sample out;
  out.startMs = msSince(p.startTime(), p.lastReadTime());

  const std::string lookBefore = screenLook(p);
  const std::size_t before = p.bytesReceived();
  const auto downAt = Clock::now();
  if (auto st = p.send(downKey(p)); !st) return fail(st.error());
  if (auto st = p.waitUntil([&] { return p.bytesReceived() > before; }, "the redraw", kTimeout);
      !st) {
    return fail(st.error());
  }
  settle(p);
  out.downMs = msSince(downAt, p.lastReadTime());
  out.downBytes = static_cast<double>(p.bytesReceived() - before);
  if (screenLook(p) == lookBefore) return fail("Down changed nothing on the screen");

  auto peak = p.peakMemoryKiB();
  if (!peak) return fail(std::move(peak.error()));
  out.peakKiB = static_cast<double>(*peak);

  const auto enterAt = Clock::now();
  if (auto st = p.press(Key::Enter); !st) return fail(st.error());
  if (s.afterEnter.empty()) {
    auto ended = p.waitExit(kTimeout);
    if (!ended) return fail(std::move(ended.error()));
    out.enterMs = msSince(enterAt, Clock::now());
  } else {
    if (auto st = p.waitForText(s.afterEnter, kTimeout); !st) return fail(st.error());
    settle(p);
    out.enterMs = msSince(enterAt, p.lastReadTime());
    (void)p.press(Key::CtrlC);
    (void)p.waitExit(kTimeout);
  }
  return out;
}

// What `s` writes up to its list drawn, and for one Down there: the frames the frame floor
// writes.
Result<std::pair<std::string, std::string>> recordFrames(const Subject& s,
                                                         const std::string& home) {
  auto started = startAtList(s, home);
  if (!started) return fail(std::move(started.error()));
  PtyProcess& p = **started;
  std::string first = p.received();
  if (auto st = p.send(downKey(p)); !st) return fail(st.error());
  if (auto st =
          p.waitUntil([&] { return p.bytesReceived() > first.size(); }, "the redraw", kTimeout);
      !st) {
    return fail(st.error());
  }
  settle(p);
  std::string down = p.received().substr(first.size());
  (void)p.press(Key::CtrlC);
  (void)p.waitExit(kTimeout);
  return std::pair{std::move(first), std::move(down)};
}

struct Stat {
  double median = 0, min = 0, max = 0;
};

Stat statOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}

std::string cell(const Stat& s, int decimals) {
  return fmt::format("{:.{}f} ({:.{}f}–{:.{}f})", s.median, decimals, s.min, decimals, s.max,
                     decimals);
}

std::string ratio(double v, double floor) {
  return floor > 0 ? fmt::format("{:.2f}×", v / floor) : "–";
}

std::string firstLine(const std::string& path, const std::string& prefix) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) {
      const std::size_t colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "?";
}

std::string commandOutput(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.empty() ? "?" : out;
}

bool executable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  std::string only;  // comma-separated names; the floor always runs
  std::vector<std::pair<std::string, std::string>> binaries;  // other builds: name, path
  std::string floor = PROGRAMS_DIR "/c_floor";
  std::string frameFloor;
  std::string occupied;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string arg = argv[i];
    const std::string value = argv[i + 1];
    if (arg == "--runs") runs = std::max(1, std::atoi(value.c_str()));
    if (arg == "--only") only = fmt::format(",{},", value);
    if (arg == "--floor") floor = value;
    if (arg == "--frame-floor") frameFloor = value;
    if (arg == "--occupied") occupied = value;
    if (arg == "--binary" && value.find('=') != std::string::npos)
      binaries.emplace_back(value.substr(0, value.find('=')), value.substr(value.find('=') + 1));
  }

  auto tmp = TempDir::make();
  if (!tmp) {
    std::fprintf(stderr, "peers_bench: %s\n", tmp.error().message().c_str());
    return 1;
  }
  const std::string home = tmp->path();
  std::string items, menu;
  for (int i = 0; i < kItems; ++i) items += fmt::format("{:<3d}  (free)\n", i);
  if (auto st = tmp->write("items.txt", items); !st) {
    std::fprintf(stderr, "peers_bench: %s\n", st.error().message().c_str());
    return 1;
  }
  // A configuration, so that first-run setup has nothing to do: without keys, or with the
  // keys of --occupied set.
  std::string keys;
  for (std::size_t at = 0; at < occupied.size();) {
    const std::size_t comma = std::min(occupied.find(',', at), occupied.size());
    const std::string key = occupied.substr(at, comma - at);
    keys += fmt::format("  {}:\n    icon: key{}.png\n    command: \"echo {}\"\n", key, key, key);
    at = comma + 1;
  }
  const std::string config =
      "brightness: 70\n" + (keys.empty() ? std::string("keys: {}\n") : "keys:\n" + keys);
  if (auto st = tmp->write("cfg/config.yaml", config); !st) {
    std::fprintf(stderr, "peers_bench: %s\n", st.error().message().c_str());
    return 1;
  }
  const std::string lastItem = fmt::format("{:<3d}  (free)", kItems - 1);

  std::vector<std::string> menuArgs = {"--menu", "Pick a key slot", "44", "40",
                                       std::to_string(kItems)};
  for (int i = 0; i < kItems; ++i) {
    menuArgs.push_back(std::to_string(i));
    menuArgs.push_back("(free)");
  }
  auto withMenu = [&](std::string prog) {
    std::vector<std::string> v = {std::move(prog)};
    v.insert(v.end(), menuArgs.begin(), menuArgs.end());
    return v;
  };

  std::vector<Subject> subjects = {
      {"C floor", {floor}, lastItem, "", ""},
      {"keyloom-init",
       {KEYLOOM_BIN, "-config", home + "/cfg/config.yaml"},
       "enter select",  // the help line, drawn below the list's window
       "What should this key do?",
       "at its slot list, after the key grid; the list of 32 shows in a window of 10 rows "
       "that scrolls. Enter there leads to the next prompt: the Enter figure is the time to "
       "erase the list and draw that prompt"},
  };
  if (!frameFloor.empty()) {
    auto frames = recordFrames(subjects[1], home);
    if (!frames) {
      std::fprintf(stderr, "peers_bench: recording the frames: %s\n",
                   frames.error().message().c_str());
      return 1;
    }
    if (auto st = tmp->write("first-frame", frames->first); !st) return 1;
    if (auto st = tmp->write("down-frame", frames->second); !st) return 1;
    subjects.insert(subjects.begin() + 1,
                    {"frame floor",
                     {frameFloor, home + "/first-frame", home + "/down-frame"},
                     subjects[1].listDrawn,
                     "",
                     fmt::format("writes keyloom-init's first frame ({} bytes) in one write, "
                                 "and its Down ({} bytes)",
                                 frames->first.size(), frames->second.size())});
  }
  const Subject keyloom = subjects[frameFloor.empty() ? 1 : 2];
  for (const auto& [name, path] : binaries) {
    Subject other = keyloom;
    other.name = name;
    other.argv[0] = path;
    subjects.push_back(std::move(other));
  }
  if (executable("/usr/bin/dialog")) {
    subjects.push_back({"dialog", withMenu("/usr/bin/dialog"), "31  (free)", "", ""});
  }
  if (executable("/usr/bin/whiptail")) {
    subjects.push_back({"whiptail", withMenu("/usr/bin/whiptail"), "31 (free)", "", ""});
  }
  if (executable("/usr/bin/fzf")) {
    // fzf reads its items from standard input; dash's exec adds well under a millisecond.
    subjects.push_back(
        {"fzf",
         {"/bin/sh", "-c", "exec /usr/bin/fzf --height=40 --layout=reverse < items.txt"},
         "32/32",
         "",
         "through `sh -c 'exec fzf --height=40 --layout=reverse < items.txt'`; top down like the "
         "others, so that Down moves the highlight"});
  }

  if (!only.empty()) {
    std::erase_if(subjects, [&](const Subject& s) {
      return s.name != "C floor" && s.name != "frame floor" &&
             only.find("," + s.name + ",") == std::string::npos;
    });
  }

  // One unmeasured run each, for the page cache.
  for (const Subject& s : subjects) {
    if (auto r = measure(s, home); !r) {
      std::fprintf(stderr, "peers_bench: %s: %s\n", s.name.c_str(), r.error().message().c_str());
      return 1;
    }
  }
  std::vector<std::vector<Sample>> samples(subjects.size());
  for (int run = 0; run < runs; ++run) {
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      auto r = measure(subjects[i], home);
      if (!r) {
        std::fprintf(stderr, "peers_bench: %s: %s\n", subjects[i].name.c_str(),
                     r.error().message().c_str());
        return 1;
      }
      samples[i].push_back(*r);
    }
  }

  struct Row {
    Stat start, down, bytes, enter, peak;
  };
  std::vector<Row> rows;
  for (const auto& ss : samples) {
    auto pick = [&](double Sample::*field) {
      std::vector<double> v;
      for (const Sample& s : ss) v.push_back(s.*field);
      return statOf(v);
    };
    rows.push_back({pick(&Sample::startMs), pick(&Sample::downMs), pick(&Sample::downBytes),
                    pick(&Sample::enterMs), pick(&Sample::peakKiB)});
  }

  utsname u{};
  uname(&u);
  fmt::print("Machine: {}, {} cores, Linux {}; {} runs each, median (min–max)\n\n",
             firstLine("/proc/cpuinfo", "model name"), sysconf(_SC_NPROCESSORS_ONLN), u.release,
             runs);
  fmt::print(
      "| program | start → list drawn (ms) | Down → redrawn (ms) | Down (bytes) | Enter → exit "
      "(ms) | peak memory (KiB) |\n|---|---|---|---|---|---|\n");
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    const Row& r = rows[i];
    fmt::print("| {} | {} | {} | {} | {} | {} |\n", subjects[i].name, cell(r.start, 2),
               cell(r.down, 2), cell(r.bytes, 0), cell(r.enter, 2), cell(r.peak, 0));
  }
  fmt::print("\nRatios of the medians to the C floor:\n\n");
  const bool framed = subjects.size() > 1 && subjects[1].name == "frame floor";
  fmt::print("| program | start | {}Down (time) | Down (bytes) | Enter | memory |\n",
             framed ? "start, × the frame floor | " : "");
  fmt::print("|---|---|---|---|---|---|{}\n", framed ? "---|" : "");
  const Row& f = rows[0];
  for (std::size_t i = 1; i < subjects.size(); ++i) {
    const Row& r = rows[i];
    fmt::print("| {} | {} | {}{} | {} | {} | {} |\n", subjects[i].name,
               ratio(r.start.median, f.start.median),
               framed ? fmt::format("{:.2f}× | ", r.start.median / rows[1].start.median) : "",
               ratio(r.down.median, f.down.median), ratio(r.bytes.median, f.bytes.median),
               ratio(r.enter.median, f.enter.median), ratio(r.peak.median, f.peak.median));
  }
  fmt::print("\n");
  for (const Subject& s : subjects) {
    if (!s.note.empty()) fmt::print("- {}: {}\n", s.name, s.note);
  }
  fmt::print("- versions: {}\n",
             commandOutput("dpkg-query -W -f='${Package} ${Version}; ' fzf whiptail dialog "
                           "2>/dev/null"));
  return 0;
}
