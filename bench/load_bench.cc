// Loading the configuration against libyaml's bare event parse of the same bytes.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>
#include <yaml.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "config/config.h"
#include "config_text.h"

namespace {

// Both texts are built on the first call and kept, so the timed loops never pay for building them.
// Any count other than 32 gets the 10000-key text, so a new Arg needs its own case here.
const std::string& textFor(int keys) {
  static const std::string small = configText(32);
  static const std::string large = configText(10000);
  return keys == 32 ? small : large;
}

void BM_LibyamlEvents(benchmark::State& state) {
  const std::string& text = textFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    // libyaml keeps this pointer rather than copying the bytes; the text is static and so outlives
    // the parser.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    size_t events = 0;
    for (;;) {
      yaml_event_t event;
      // On a parse error no event is produced, so the loop leaves with nothing to delete.
      if (!yaml_parser_parse(&parser, &event)) break;
      // Read before the delete, which clears the event.
      bool end = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      ++events;
      if (end) break;
    }
    yaml_parser_delete(&parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = textFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto cfg = keyloom::config::parseConfig(text, "/home/ann/.config/keyloom/config.yaml");
    if (!cfg) state.SkipWithError(cfg.error().message().c_str());
    benchmark::DoNotOptimize(cfg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Load(benchmark::State& state) {
  const std::string& text = textFor(static_cast<int>(state.range(0)));
  // A writable array, since mkdtemp puts the real name over the X's in place.
  char tmpl[] = "/tmp/keyloom-load-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  std::string path = std::string(tmpl) + "/config.yaml";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first Load.
  std::ofstream(path, std::ios::binary) << text;
  for (auto _ : state) {
    auto cfg = keyloom::config::Load(path);
    if (!cfg) state.SkipWithError(cfg.error().message().c_str());
    benchmark::DoNotOptimize(cfg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  ::unlink(path.c_str());
  ::rmdir(tmpl);
}

// The same 32 keys, each after a comment and a line under it that an editor indented with a
// tab: the daemon reads it, libyaml stops at each tab, and every stop costs one more pass.
void BM_ParseTabbedComments(benchmark::State& state) {
  std::string text;
  const std::string plain = configText(32);
  std::size_t at = 0;
  while (at < plain.size()) {
    // Needs a newline at the end of every line, as configText gives: otherwise end would be npos,
    // end + 1 would wrap to 0 and the loop would start over.
    const std::size_t end = plain.find('\n', at);
    const std::string line = plain.substr(at, end - at + 1);
    // Picks lines indented by exactly two spaces: "  0:" matches, "    icon: slack.png" does not.
    // The two id lines under device match as well, so 34 comment pairs go in for 32 keys.
    if (line.size() > 3 && line[2] != ' ' && line.starts_with("  ")) {
      text += "  # the key below\n\t# and what it does\n";
    }
    text += line;
    at = end + 1;
  }
  for (auto _ : state) {
    auto cfg = keyloom::config::parseConfig(text, "/home/ann/.config/keyloom/config.yaml");
    if (!cfg) state.SkipWithError(cfg.error().message().c_str());
    benchmark::DoNotOptimize(cfg);
  }
  // Counts the inserted comments too, so the rate is over a longer text than BM_Parse reads for 32
  // keys.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_LibyamlEvents)->Arg(32)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse)->Arg(32)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseTabbedComments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)->Arg(32)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
