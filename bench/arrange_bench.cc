// A move, swap or copy on the 32-key configuration beside one addition to it, as text edits
// (the splice with its check before writing) and as whole writes (the lock, the reads until
// they agree, the comparison with what was loaded, the check, the safe replace; no backup).
// Every key is occupied, so the addition is key 40 (the text edit takes any number) or key 5
// written over, and a move or copy onto key 12 replaces it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "config/config_write.h"
#include "config/entry_placement.h"
#include "config/key_move.h"
#include "config_text.h"

namespace {

using keyloom::config::Arrangement;
using keyloom::config::KeyArrangement;

const std::string kPath = "/home/ann/.config/keyloom/config.yaml";

const std::string& text32() {
  static const std::string text = configText(32);
  return text;
}

keyloom::config::keyEntry newKey(std::int64_t index) {
  keyloom::config::keyEntry e;
  e.Index = index;
  e.Icon = "myicon.png";
  e.Command = "open -a Firefox";
  return e;
}

// Arg: the addition's key number.
void BM_Addition(benchmark::State& state) {
  const auto e = newKey(state.range(0));
  for (auto _ : state) {
    auto out = keyloom::config::placeKeyEntry(text32(), e, kPath);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}

KeyArrangement arrangement(int which) {
  switch (which) {
    case 0:
      return {Arrangement::Move, 5, 40, false};
    case 1:
      return {Arrangement::Move, 5, 12, true};
    case 2:
      return {Arrangement::Swap, 5, 12, false};
    case 3:
      return {Arrangement::Copy, 5, 40, false};
  }
  return {Arrangement::Copy, 5, 12, true};
}

const char* arrangementName(int which) {
  const char* names[] = {"move_5_to_40", "move_5_onto_12", "swap_5_12", "copy_5_to_40",
                         "copy_5_onto_12"};
  return names[which];
}

// Arg: which arrangement (see arrangement()).
void BM_Arrangement(benchmark::State& state) {
  const KeyArrangement a = arrangement(static_cast<int>(state.range(0)));
  state.SetLabel(arrangementName(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto out = keyloom::config::arrangeKeyEntries(text32(), a, kPath);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}

// The whole write, in a folder of its own; the file is put back before each write, untimed.
class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/keyloom-arrange-bench-XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) dir_ = tmpl;
  }
  ~Folder() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string path() const { return dir_ + "/config.yaml"; }
  bool ok() const { return !dir_.empty(); }

 private:
  std::string dir_;
};

template <class Write>
void wholeWrites(benchmark::State& state, Write write) {
  Folder folder;
  if (!folder.ok()) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const keyloom::config::Baseline seen{text32()};
  for (auto _ : state) {
    state.PauseTiming();
    if (!keyloom::replaceFile(folder.path(), text32())) state.SkipWithError("setup write");
    state.ResumeTiming();
    auto r = write(folder.path(), seen);
    if (!r || *r) state.SkipWithError(r ? "conflict" : r.error().message().c_str());
  }
}

void BM_AdditionWrite(benchmark::State& state) {
  const auto e = newKey(state.range(0));
  wholeWrites(state, [&](const std::string& path, const keyloom::config::Baseline& seen) {
    return keyloom::config::appendKeyToConfig(path, e, seen);
  });
}

void BM_ArrangementWrite(benchmark::State& state) {
  const KeyArrangement a = arrangement(static_cast<int>(state.range(0)));
  state.SetLabel(arrangementName(static_cast<int>(state.range(0))));
  wholeWrites(state, [&](const std::string& path, const keyloom::config::Baseline& seen) {
    return keyloom::config::arrangeKeysInConfig(path, a, seen);
  });
}

BENCHMARK(BM_Addition)->Arg(40)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Arrangement)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdditionWrite)->Arg(40)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrangementWrite)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
