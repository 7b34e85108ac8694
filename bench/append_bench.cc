// Cost of adding a key to config files from 1 KiB to 4 MiB: the text edit alone and the whole
// write (read, edit, check, safe replace). Both should grow linearly with the file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "config/config_write.h"
#include "config/entry_placement.h"
#include "support/default_config.h"

namespace {

using keyloom::config::keyEntry;

// Entries are added until the text reaches the wanted size, so it can overshoot by up to one
// entry: with a three-digit index each entry is 57 bytes. Keys count up from 100, which keeps them
// unique and leaves low indexes free for newKey().
std::string configOfSize(std::size_t bytes) {
  std::string text = keyloom::test::defaultConfigHead("/tmp/icons") + "keys:\n";
  for (int i = 100; text.size() < bytes; ++i) {
    text += fmt::format("  {}:\n    icon: icon{}.png\n    command: \"echo key {}\"\n", i, i, i);
  }
  return text;
}

keyEntry newKey() {
  keyEntry e;
  // Below the first generated index of 100, so the entry is new to each generated text.
  e.Index = 5;
  e.Icon = "myicon.png";
  e.Command = "open -a Firefox";
  return e;
}

void BM_PlaceKeyEntry(benchmark::State& state) {
  const std::string text = configOfSize(static_cast<std::size_t>(state.range(0)));
  const keyEntry e = newKey();
  for (auto _ : state) {
    auto out = keyloom::config::placeKeyEntry(text, e, "/tmp/config.yaml");
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // The real length, not range(0), because configOfSize() may overshoot and the fit needs the true
  // N.
  state.SetComplexityN(static_cast<int64_t>(text.size()));
}

void BM_AppendKeyToConfig(benchmark::State& state) {
  char tmpl[] = "/tmp/keyloom-append-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const std::string dir = tmpl;
  const std::string path = dir + "/config.yaml";
  const std::string text = configOfSize(static_cast<std::size_t>(state.range(0)));
  const keyEntry e = newKey();
  for (auto _ : state) {
    state.PauseTiming();
    if (!keyloom::replaceFile(path, text)) state.SkipWithError("setup write");
    state.ResumeTiming();
    // Against what the file holds, without the pause between the two reads that must agree
    // (a sleep, not work).
    auto st = keyloom::config::appendKeyToConfig(
        path, e, keyloom::config::Baseline{.any = true},
        keyloom::config::WritePlan{.settleGap = std::chrono::milliseconds(0)});
    if (!st) state.SkipWithError(st.error().message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
  std::filesystem::remove_all(dir);
}

// Seven sizes, each four times the last: 1 KiB, 4 KiB, 16 KiB and so on to 4 MiB.
BENCHMARK(BM_PlaceKeyEntry)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 4 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_AppendKeyToConfig)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 4 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
