#include "wizard/conflict_question.h"

#include <utility>

#include "base/paths.h"
#include "tui/forms/form.h"
#include "wizard/binding_text.h"
#include "wizard/prompts.h"

namespace keyloom::wizard {

std::string describeConflict(const std::string& cfgPath, const config::Conflict& conflict) {
  const std::string name(pathBase(cfgPath));
  std::string text = name + " changed while the dialogue ran:";
  // What a changed or added key does now, as the file holds it.
  std::optional<config::Config> now;
  for (const config::Change& change : conflict.changes) {
    text += "\n" + change.text;
    if (change.key) {
      if (!now) {
        auto parsed = config::parseConfig(conflict.now.text, cfgPath);
        now = parsed ? std::move(*parsed) : config::Config{};
      }
      if (now->Keys) {
        if (auto it = now->Keys->find(*change.key); it != now->Keys->end()) {
          text += ": " + describeBinding(it->second);
        }
      }
    } else if (!change.now.empty()) {
      text += ": " + visibleValue(change.now);
    }
  }
  return text;
}

Result<bool> askWriteAnyway(tui::Session& forms, const std::string& cfgPath,
                            const config::Conflict& conflict) {
  bool anyway = false;
  auto moved = askField(forms, tui::Confirm(std::string(kWriteAnywayTitle), anyway),
                        Asking{.context = describeConflict(cfgPath, conflict)});
  if (!moved) return fail(moved.error());
  return anyway;
}

Error conflictError(const std::string& cfgPath, const config::Conflict& conflict) {
  std::string text = "nothing was written: " + describeConflict(cfgPath, conflict);
  std::string indented;
  for (char c : text) indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
  return Error(std::move(indented));
}

Result<bool> writeAskingOnConflict(tui::Session& forms, const std::string& cfgPath,
                                   config::Baseline seen, bool yes, const ConfigWrite& write) {
  while (true) {
    auto written = write(seen);
    if (!written) return fail(written.error());
    if (!*written) return true;
    if (yes) return fail(conflictError(cfgPath, **written));
    auto anyway = askWriteAnyway(forms, cfgPath, **written);
    if (!anyway) return fail(anyway.error());
    if (!*anyway) return false;
    // What the user has now been shown is the new baseline.
    seen = std::move((*written)->now);
  }
}

}  // namespace keyloom::wizard
