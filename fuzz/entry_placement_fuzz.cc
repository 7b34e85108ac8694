// Placing any entry in any configuration text: whenever the text loads, the new
// text loads too, holds the entry with exactly its values and every other key and setting as
// before; a refusal says why. Writing the file gives the same text, or leaves the file alone.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "check.h"
#include "config/config.h"
#include "config/config_write.h"
#include "config/entry_placement.h"
#include "config/key_entry.h"

using keyloom::config::keyEntry;
using keyloom::fuzz::check;
namespace config = keyloom::config;

namespace {

using Params = std::optional<std::map<std::string, std::string>>;

// No pairs and no map read the same.
bool sameParams(const Params& a, const Params& b) {
  const bool emptyA = !a || a->empty(), emptyB = !b || b->empty();
  if (emptyA || emptyB) return emptyA == emptyB;
  return *a == *b;
}

// A scratch file on tmpfs where there is one: the writer syncs every write.
const std::string& scratchFile() {
  static const std::string path = [] {
    std::string tmpl =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/keyloom-fuzz-XXXXXX" : "/tmp/keyloom-fuzz-XXXXXX";
    const char* dir = mkdtemp(tmpl.data());
    check(dir != nullptr, "a scratch folder can be made");
    return std::string(dir) + "/config.yaml";
  }();
  return path;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  check(static_cast<bool>(out), "the scratch file can be written");
}

// The valid UTF-8 sequences of `s`: the prompts hand over what the terminal typed, and text
// that is not UTF-8 is refused before anything else (a unit test covers that).
std::string utf8(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
    if (ok && n == 2) ok = c >= 0xc2;
    if (ok && n == 3) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xe0 && d < 0xa0) && !(c == 0xed && d >= 0xa0);
    }
    if (ok && n == 4) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      ok = c <= 0xf4 && !(c == 0xf0 && d < 0x90) && !(c == 0xf4 && d >= 0x90);
    }
    if (ok) out.append(s, i, n);
    i += ok ? n : 1;
  }
  return out;
}

keyEntry makeEntry(FuzzedDataProvider& in) {
  keyEntry e;
  e.Index = in.ConsumeIntegralInRange<std::int64_t>(0, 31);
  e.Icon = utf8(in.ConsumeRandomLengthString(24));
  if (in.ConsumeBool()) {
    e.Module = utf8(in.ConsumeRandomLengthString(16));
    e.Function = utf8(in.ConsumeRandomLengthString(16));
    const int pairs = in.ConsumeIntegralInRange(0, 3);
    if (pairs > 0) {
      e.Params.emplace();
      for (int i = 0; i < pairs; ++i) {
        std::string name = utf8(in.ConsumeRandomLengthString(12));
        (*e.Params)[name] = utf8(in.ConsumeRandomLengthString(24));
      }
    }
  } else {
    e.Command = utf8(in.ConsumeRandomLengthString(40));
  }
  return e;
}

void checkPlaced(const config::Config& before, const std::string& text, const keyEntry& e) {
  auto after = config::parseConfig(text, scratchFile());
  check(after.has_value(), "the new text loads");
  check(after->IconsDir == before.IconsDir && after->Brightness == before.Brightness &&
            after->Device.VendorID == before.Device.VendorID &&
            after->Device.ProductID == before.Device.ProductID,
        "the other settings stay");
  check(after->Keys.has_value(), "the new text has keys");
  const auto it = after->Keys->find(e.Index);
  check(it != after->Keys->end(), "the new text holds the entry");
  const config::KeyConfig& k = it->second;
  check(k.Icon == e.Icon && k.Module == e.Module && k.Command == e.Command,
        "the entry reads back with its values");
  if (!e.Module.empty()) {
    check(k.Function == e.Function && sameParams(k.Params, e.Params),
          "a module entry reads back with its function and parameters");
  }
  std::size_t others = 0;
  if (before.Keys) {
    for (const auto& [n, old] : *before.Keys) {
      if (n == e.Index) continue;
      ++others;
      const auto kept = after->Keys->find(n);
      check(kept != after->Keys->end(), "every other key stays");
      check(kept->second == old, "every other key keeps its values");
    }
  }
  check(after->Keys->size() == others + 1, "no key appears that was not there");
}

// Lines as YAML counts them: a line feed, a carriage return and line feed, or a carriage
// return alone ends one.
std::size_t linesOf(const std::string& text) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

// Every "line N" in a refusal is a line of the file. A file that does not load is refused with
// the loader's own message, which is the loader's to get right.
void checkLinesNamed(const std::string& message, const std::string& text) {
  if (message.find(": the file does not load: ") != std::string::npos) return;
  for (std::size_t at = message.find("line "); at != std::string::npos;
       at = message.find("line ", at + 1)) {
    std::size_t n = 0, i = at + 5;
    if (i >= message.size() || message[i] < '0' || message[i] > '9') continue;
    for (; i < message.size() && message[i] >= '0' && message[i] <= '9' && n < 1000000000; ++i) {
      n = n * 10 + static_cast<std::size_t>(message[i] - '0');
    }
    if (n < 1 || n > linesOf(text)) {
      std::fprintf(stderr, "%zu lines: %s\n", linesOf(text), message.c_str());
    }
    check(n >= 1 && n <= linesOf(text), "a refusal names only lines the file has");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const keyEntry entry = makeEntry(in);
  const bool throughFile = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();
  const std::string& path = scratchFile();

  auto placed = keyloom::config::placeKeyEntry(text, entry, path);
  auto before = config::parseConfig(text, path);
  if (placed) {
    check(before.has_value(), "only a text that loads is edited");
    checkPlaced(*before, *placed, entry);
  } else {
    check(!placed.error().message().empty(), "a refusal says why");
    checkLinesNamed(placed.error().message(), text);
  }

  if (throughFile) {
    writeAll(path, text);
    auto written = keyloom::config::appendKeyToConfig(
        path, entry, keyloom::config::Baseline{.any = true},
        keyloom::config::WritePlan{.settleGap = std::chrono::milliseconds(0)});
    const std::string now = readAll(path);
    if (written) {
      check(placed.has_value() && now == *placed, "the file gets the placed text");
    } else {
      check(now == text, "a refused write leaves the file as it was");
    }
  }
  return 0;
}
