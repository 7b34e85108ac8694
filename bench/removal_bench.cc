// Cost of taking a key out of config files from 1 KiB to 4 MiB (the text splice with its check
// before writing), and of the backup every write keeps (the copy flushed to disk, then the
// oldest beyond the kept twenty removed). Both should grow linearly with the file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "base/backups.h"
#include "config/key_removal.h"
#include "support/default_config.h"

namespace {

// Keys 100 and up, with key 5 in the middle.
std::string configOfSize(std::size_t bytes) {
  std::string text = keyloom::test::defaultConfigHead("/tmp/icons") + "keys:\n";
  std::string tail;
  for (int i = 100; text.size() + tail.size() < bytes; ++i) {
    (text.size() < bytes / 2 ? text : tail) +=
        fmt::format("  {}:\n    icon: icon{}.png\n    command: \"echo key {}\"\n", i, i, i);
  }
  return text + "  5:\n    icon: five.png\n    command: \"echo five\"\n" + tail;
}

void BM_RemoveKeyEntry(benchmark::State& state) {
  const std::string text = configOfSize(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto out = keyloom::config::removeKeyEntry(text, 5, "/tmp/config.yaml");
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
}

void BM_KeepBackup(benchmark::State& state) {
  char tmpl[] = "/tmp/keyloom-backup-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const std::string folder = std::string(tmpl) + "/backups";
  const std::string text = configOfSize(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto kept = keyloom::keepBackup(folder, "/tmp/config.yaml", text, text);
    if (!kept) state.SkipWithError(kept.error().message().c_str());
    if (auto st = keyloom::pruneBackups(folder, "/tmp/config.yaml"); !st) {
      state.SkipWithError(st.error().message().c_str());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
  std::filesystem::remove_all(tmpl);
}

BENCHMARK(BM_RemoveKeyEntry)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 4 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_KeepBackup)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 4 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
