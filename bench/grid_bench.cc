// Cost of building the key grid, printed once per dialogue: empty and fully occupied, with and
// without colour, at full and narrowed width.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "wizard/grid.h"

namespace {

using keyloom::config::KeyMap;
using keyloom::wizard::GridLayout;

KeyMap fullMap() {
  KeyMap keys;
  for (int n = 0; n < keyloom::wizard::gridKeys; ++n) {
    keys[n].Icon = fmt::format("icon-{}-日本.png", n);
  }
  return keys;
}

void BM_RenderGrid(benchmark::State& state) {
  const std::optional<KeyMap> keys = state.range(0) ? std::optional(fullMap()) : std::nullopt;
  const GridLayout layout{.colors = state.range(1) != 0 ? keyloom::tui::ColorDepth::Colors256
                                                        : keyloom::tui::ColorDepth::None,
                          .cellWidth = static_cast<int>(state.range(2))};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string grid = keyloom::wizard::renderGrid(keys, layout);
    bytes = grid.size();
    benchmark::DoNotOptimize(grid.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderGrid)
    ->ArgNames({"occupied", "colour", "cell"})
    ->ArgsProduct({{0, 1}, {0, 1}, {9, 8}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
