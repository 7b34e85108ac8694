#include "config/write_check.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/paths.h"
#include "base/quote.h"
#include "config/document_compare.h"
#include "config/key_snippet.h"
#include "config/text_geometry.h"
#include "yaml/emit.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

constexpr std::string_view kRefused = "key {} not written, the file was left unchanged: {}";

// The line of `before` that holds what stands at `line` of `after`, one text being the other
// with one span replaced: the same line outside the span, the span's first line inside it.
std::size_t lineBefore(std::string_view before, std::string_view after, std::size_t line) {
  const TextGeometry was(before);
  const std::size_t at = TextGeometry(after).lineOffset(line);
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  if (at < prefix) return was.lineNumber(at);
  if (at >= after.size() - suffix) return was.lineNumber(at - after.size() + before.size());
  return was.lineNumber(prefix);
}

}  // namespace

Status readsForDaemon(std::string_view before, std::string_view after,
                      const std::vector<yaml::Warning>& refused, const std::string& path) {
  if (refused.empty()) return {};
  if (auto beforeDoc = yaml::parse(before)) {
    if (const auto old = daemonRefusals(*beforeDoc, path); !old.empty()) {
      return fail(fmt::format("{} line {}: the daemon cannot read this file: {}", pathBase(path),
                              old.front().line, old.front().text));
    }
  }
  return fail(fmt::format("{} line {}: the daemon could not read the file with this change: {}",
                          pathBase(path), lineBefore(before, after, refused.front().line),
                          refused.front().text));
}

Error refusal(const keyEntry& e, std::string_view why) {
  return Error(fmt::format(kRefused, e.Index, why));
}

Error refusal(const keyEntry& e, std::string_view why, Error cause) {
  return Error::wrap(fmt::format(kRefused, e.Index, why), std::move(cause));
}

Status checkValues(const keyEntry& e) {
  auto valid = [](std::string_view s) { return yaml::representable(s); };
  auto validMap = [&](const std::optional<std::map<std::string, std::string>>& m) {
    if (!m) return true;
    for (const auto& [k, v] : *m) {
      if (!valid(k) || !valid(v)) return false;
    }
    return true;
  };
  bool ok = valid(e.Icon) && valid(e.IconTrue) && valid(e.IconFalse);
  if (e.Poll) {
    const PollConfig& p = *e.Poll;
    ok = ok && valid(p.Command) && valid(p.Interval) && valid(p.Match) && valid(p.Module) &&
         valid(p.Function) && validMap(p.Params);
  }
  if (isModuleKey(e)) {
    ok = ok && valid(e.Module) && valid(e.Function);
    ok = ok && validMap(e.Params);
  } else {
    ok = ok && valid(e.Command);
  }
  if (!ok) return fail(refusal(e, "a value is not valid UTF-8 and cannot be written in YAML"));
  return {};
}

Status checkWrite(const yaml::Document& beforeDoc, const Config& before,
                  std::string_view beforeText, std::string_view text, const keyEntry& e,
                  const std::string& path) {
  // The reader's own message would point at lines of the new text, which the user never sees.
  constexpr std::string_view kWouldNotLoad = "the new text would not load";
  auto afterDoc = yaml::parse(text);
  if (!afterDoc) return fail(refusal(e, kWouldNotLoad));
  std::vector<yaml::Warning> refusedAfter;
  auto after = decodeConfig(*afterDoc, path, nullptr, &refusedAfter);
  if (!after) return fail(refusal(e, kWouldNotLoad));
  if (auto st = readsForDaemon(beforeText, text, refusedAfter, path); !st) return st;
  if (after->IconsDir != before.IconsDir || after->Brightness != before.Brightness ||
      after->Device != before.Device) {
    return fail(refusal(e, "the new text would change other settings"));
  }
  if (!after->Keys || !after->Keys->contains(e.Index)) {
    return fail(refusal(e, "the new text would not hold the key"));
  }
  if (after->Keys->at(e.Index) != keyConfigOf(e)) {
    return fail(refusal(e, "the new text would read back with other values"));
  }
  std::size_t others = 0;
  if (before.Keys) {
    for (const auto& [n, k] : *before.Keys) {
      if (n == e.Index) continue;
      ++others;
      auto it = after->Keys->find(n);
      if (it == after->Keys->end() || it->second != k) {
        return fail(refusal(e, fmt::format("the new text would change key {}", n)));
      }
    }
  }
  if (after->Keys->size() != others + 1) {
    return fail(refusal(e, "the new text would hold keys that were not there"));
  }
  // The entry's own settings beside what the program writes (a user's `label`, a merge) stay.
  static const std::vector<std::string> kWritten = {"icon",   "command",   "module",     "function",
                                                    "params", "icon_true", "icon_false", "poll"};
  auto setting = firstDifferentSetting(beforeDoc, *afterDoc, e.Index, kWritten);
  if (!setting) return fail(refusal(e, setting.error().message()));
  if (*setting) {
    return fail(
        refusal(e, fmt::format("the new text would change the key's {}", quote(**setting))));
  }
  // What the records leave out: sections of the daemon's and the user's own, keys' settings
  // unknown to this program.
  auto changed = firstDifference(beforeDoc, *afterDoc, e.Index);
  if (!changed) return fail(refusal(e, changed.error().message()));
  if (*changed) {
    return fail(refusal(e, fmt::format("the new text would change {}", quote(**changed))));
  }
  return {};
}

}  // namespace keyloom::config
