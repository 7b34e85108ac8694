// Cost of what -list prints: the one-line form and the JSON array, for a full pad and for a
// file of many keys, and the whole run of `keyloom-init -list` on a full pad.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>

#include "pipe_process.h"
#include "temp_dir.h"
#include "wizard/key_list.h"

namespace {

using keyloom::config::KeyMap;

KeyMap keys(std::int64_t n) {
  KeyMap out;
  for (std::int64_t i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      out[i].Command = fmt::format("xdg-open https://example.org/{}", i);
    } else {
      out[i].Module = "slack";
      out[i].Function = "set_status";
      out[i].Params = {{{"emoji", ":coffee:"}, {"text", "In a meeting"}}};
    }
    out[i].Icon = fmt::format("icon-{}.png", i);
  }
  return out;
}

void BM_RenderKeyList(benchmark::State& state) {
  const KeyMap k = keys(state.range(1));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text =
        state.range(0) ? keyloom::wizard::renderKeyListJson(k) : keyloom::wizard::renderKeyList(k);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderKeyList)
    ->ArgNames({"json", "keys"})
    ->ArgsProduct({{0, 1}, {32, 10000}})
    ->Unit(benchmark::kMicrosecond);

// The program from start to end: loading the file, the list, the exit.
void BM_ListRun(benchmark::State& state) {
  auto dir = keyloom::test::TempDir::make();
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string text = "keys:\n";
  for (int i = 0; i < 32; ++i)
    text += fmt::format("  {}: {{command: \"echo {}\", icon: i.png}}\n", i, i);
  if (!dir->write("config.yaml", text)) {
    state.SkipWithError("cannot write the config");
    return;
  }
  const std::string cfg = dir->file("config.yaml");
  keyloom::e2e::Command cmd;
  cmd.argv = {KEYLOOM_BIN, "-config", cfg, "-list"};
  if (state.range(0)) cmd.argv.push_back("-json");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto r = keyloom::e2e::runPiped(cmd, "");
    const auto end = std::chrono::steady_clock::now();
    if (!r || !r->status.success()) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_ListRun)
    ->ArgNames({"json"})
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
