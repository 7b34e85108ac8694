#include "config/write_check.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "config/document_compare.h"
#include "config/key_snippet.h"
#include "yaml/emit.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

constexpr std::string_view kRefused = "key {} not written, the file was left unchanged: {}";

}  // namespace

Error refusal(const keyEntry& e, std::string_view why) {
  return Error(fmt::format(kRefused, e.Index, why));
}

Error refusal(const keyEntry& e, std::string_view why, Error cause) {
  return Error::wrap(fmt::format(kRefused, e.Index, why), std::move(cause));
}

Status checkValues(const keyEntry& e) {
  auto valid = [](std::string_view s) { return yaml::representable(s); };
  bool ok = valid(e.Icon);
  if (isModuleKey(e)) {
    ok = ok && valid(e.Module) && valid(e.Function);
    if (e.Params) {
      for (const auto& [k, v] : *e.Params) ok = ok && valid(k) && valid(v);
    }
  } else {
    ok = ok && valid(e.Command);
  }
  if (!ok) return fail(refusal(e, "a value is not valid UTF-8 and cannot be written in YAML"));
  return {};
}

Status checkWrite(const yaml::Document& beforeDoc, const Config& before, std::string_view text,
                  const keyEntry& e, const std::string& path) {
  // The reader's own message would point at lines of the new text, which the user never sees.
  constexpr std::string_view kWouldNotLoad = "the new text would not load";
  auto afterDoc = yaml::parse(text);
  if (!afterDoc) return fail(refusal(e, kWouldNotLoad));
  auto after = Decode(*afterDoc, path);
  if (!after) return fail(refusal(e, kWouldNotLoad));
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
