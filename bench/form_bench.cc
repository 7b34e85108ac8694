// In-process cost of the form machinery, without a terminal: what one key costs to decode,
// to apply and to turn into the bytes of a redraw.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tui/drawing/screen.h"
#include "tui/forms/form.h"
#include "tui/forms/form_model.h"
#include "tui/terminal/keys.h"

namespace keyloom::tui {
namespace {

std::vector<Option<std::int64_t>> slots() {
  std::vector<Option<std::int64_t>> o;
  for (int i = 0; i < 32; ++i) o.push_back({fmt::format("{:<3}  (free)", i), i});
  return o;
}

// One Down at the top of the 32-slot list, drawn in colour: model, frame and diff.
void BM_DownAtTheTop(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::int64_t v = 0;
    auto f = Select("Pick a key slot", slots(), v);
    FormModel model({f.get()}, Size{80, 24}, ColorDepth::Colors256);
    Screen screen;
    screen.update(model.render(), 80);
    state.ResumeTiming();
    model.handle(Key::of(KeyKind::Down));
    std::string out = screen.update(model.render(), 80);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DownAtTheTop);

// Down through the whole list and back, including the steps that scroll the window.
void BM_WalkTheList(benchmark::State& state) {
  std::int64_t v = 0;
  auto f = Select("Pick a key slot", slots(), v);
  FormModel model({f.get()}, Size{80, 24}, ColorDepth::Colors256);
  Screen screen;
  screen.update(model.render(), 80);
  std::size_t bytes = 0, steps = 0;
  for (auto _ : state) {
    for (KeyKind k : {KeyKind::Down, KeyKind::Up}) {
      for (int i = 0; i < 31; ++i) {
        model.handle(Key::of(k));
        bytes += screen.update(model.render(), 80).size();
        ++steps;
      }
    }
  }
  state.counters["bytes_per_step"] = static_cast<double>(bytes) / static_cast<double>(steps);
  state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_WalkTheList);

// Typing a filter into a list of 500 icon names: each letter matches every row again.
void BM_FilterALongList(benchmark::State& state) {
  std::vector<Option<std::string>> icons;
  for (int i = 0; i < 500; ++i) icons.push_back({fmt::format("Ünïcödé-icon{}.png", i), ""});
  std::size_t keys = 0;
  for (auto _ : state) {
    std::string v;
    auto f = Select("Pick an icon from /tmp/icons", icons, v);
    FormModel model({f.get()}, Size{80, 24}, ColorDepth::Colors256);
    model.render();
    for (std::string_view c : {"/", "i", "c", "n", "3"}) {
      model.handle(Key::character(c));
      benchmark::DoNotOptimize(model.render());
      ++keys;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(keys));
}
BENCHMARK(BM_FilterALongList);

// Tab through a form of forty inputs in a window of 24 rows, which scrolls to follow.
void BM_TabThroughATallForm(benchmark::State& state) {
  std::vector<std::string> values(40, "default value");
  std::vector<std::unique_ptr<Field>> fields;
  std::vector<Field*> raw;
  for (std::size_t i = 0; i < values.size(); ++i) {
    fields.push_back(Input(fmt::format("param{}", i), "", values[i]));
    raw.push_back(fields.back().get());
  }
  std::size_t bytes = 0, steps = 0;
  for (auto _ : state) {
    FormModel model(raw, Size{80, 24}, ColorDepth::Colors256);
    Screen screen;
    screen.update(model.render(), 80);
    for (int i = 0; i < 39; ++i) {
      model.handle(Key::of(KeyKind::Tab));
      bytes += screen.update(model.render(), 80).size();
      ++steps;
    }
  }
  state.counters["bytes_per_step"] = static_cast<double>(bytes) / static_cast<double>(steps);
  state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_TabThroughATallForm);

// Typing and arrow keys as a terminal sends them, a kilobyte at a time.
void BM_DecodeKeys(benchmark::State& state) {
  std::string input;
  while (input.size() < 1024) input += "hello \xC3\xA9\x1b[A\x1b[B\x1bOH\x7f\r";
  std::size_t keys = 0;
  for (auto _ : state) {
    KeyDecoder d;
    keys += d.feed(input).size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(keys));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace
}  // namespace keyloom::tui

BENCHMARK_MAIN();
