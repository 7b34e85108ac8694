// What a reader that polls the file sees while the wizard replaces it, for both ways of writing:
// through a new file renamed over the old one, and in place (a folder that takes no new file).
// Each iteration is one replace, alternating between a longer and a shorter text; a second
// thread reads the file without pause meanwhile. Counters: `reads` made during the replaces,
// `bad_reads` that were neither the old text nor the new one (the new one filled up with a
// comment counts as new: it reads the same), and `bad_per_1000_replaces`.
//
// The in-place runs need a folder the writer may not add files to: run as root, the benchmark
// leaves the folder root's and writes as nobody.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/file.h"
#include "support/default_config.h"

namespace {

std::string configWithKeys(int keys) {
  std::string text = keyloom::test::defaultConfigHead("/tmp/icons") + "keys:\n";
  for (int i = 1; i <= keys; ++i) {
    text += fmt::format("  {}:\n    icon: icon{}.png\n    command: \"echo key {}\"\n", i, i, i);
  }
  return text;
}

// The new text, or the new text filled up to the old size with a comment line.
bool readsAsOneOf(const std::string& seen, const std::string& a, const std::string& b) {
  for (const std::string* t : {&a, &b}) {
    if (seen == *t) return true;
    if (seen.starts_with(*t) && seen.size() > t->size() && seen[t->size()] == '#' &&
        seen.find_first_not_of(" \n", t->size() + 1) == std::string::npos) {
      return true;
    }
  }
  return false;
}

void pollingReader(benchmark::State& state, bool inPlace) {
  char tmpl[] = "/tmp/keyloom-poll-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const std::string dir = tmpl;
  const std::string path = dir + "/config.yaml";
  const std::string longer = configWithKeys(static_cast<int>(state.range(0)) + 1);
  const std::string shorter = configWithKeys(static_cast<int>(state.range(0)));
  if (!keyloom::replaceFile(path, shorter)) state.SkipWithError("setup write");
  ::chmod(dir.c_str(), 0755);
  uid_t wasUid = ::geteuid();
  if (inPlace) {
    if (wasUid != 0) {
      ::chmod(dir.c_str(), 0555);
    } else if (::chown(path.c_str(), 65534, 65534) != 0 || ::setresuid(-1, 65534, 0) != 0) {
      state.SkipWithError("cannot write as nobody");
    }
  }
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, bad{0};
  std::string firstBad;
  std::thread reader([&] {
    while (!stop.load()) {
      auto seen = keyloom::readFile(path);
      ++reads;
      if (!seen || !readsAsOneOf(*seen, longer, shorter)) {
        if (bad++ == 0 && seen) {
          // Where it parts from the longer text, the shorter one's size being a prefix of it.
          std::size_t at = 0;
          while (at < seen->size() && at < longer.size() && (*seen)[at] == longer[at]) ++at;
          firstBad = fmt::format("first bad read: {} bytes, the longer text's until byte {}",
                                 seen->size(), at);
        }
      }
    }
  });
  bool toLonger = true;
  for (auto _ : state) {
    if (auto st = keyloom::replaceFile(path, toLonger ? longer : shorter); !st) {
      state.SkipWithError(st.error().message().c_str());
      break;
    }
    toLonger = !toLonger;
  }
  stop = true;
  reader.join();
  if (inPlace && wasUid == 0) (void)::setresuid(-1, 0, 0);
  ::chmod(dir.c_str(), 0755);
  state.SetLabel(firstBad);
  state.counters["reads"] = static_cast<double>(reads.load());
  state.counters["bad_reads"] = static_cast<double>(bad.load());
  state.counters["bad_per_1000_replaces"] =
      1000.0 * static_cast<double>(bad.load()) / static_cast<double>(state.iterations());
  std::filesystem::remove_all(dir);
}

void BM_PollingReaderRename(benchmark::State& state) {
  pollingReader(state, false);
}
void BM_PollingReaderInPlace(benchmark::State& state) {
  pollingReader(state, true);
}

// Texts of about 1.3 KiB (within one page) and 23 KiB (six pages).
BENCHMARK(BM_PollingReaderRename)
    ->Arg(20)
    ->Arg(400)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollingReaderInPlace)
    ->Arg(20)
    ->Arg(400)
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
