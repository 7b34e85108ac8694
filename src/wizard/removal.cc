#include "wizard/removal.h"

#include <fmt/format.h>

#include "base/backups.h"
#include "base/file.h"
#include "config/config_write.h"
#include "tui/forms/form.h"
#include "tui/widgets/described_field.h"
#include "wizard/binding_text.h"
#include "wizard/conflict_question.h"
#include "wizard/prompts.h"
#include "wizard/summary.h"

namespace keyloom::wizard {
std::string removalDescription(const config::KeyConfig& key) {
  // The lines under a part (a function's parameters, the poll's settings) join it in
  // parentheses: the question's description is wrapped, not indented.
  std::vector<std::string> lines;
  bool open = false;
  for (const std::string& line : bindingLines(key)) {
    if (line.starts_with("  ") && !lines.empty()) {
      lines.back() += (open ? ", " : " (") + line.substr(2);
      open = true;
      continue;
    }
    if (open) lines.back() += ")";
    open = false;
    lines.push_back(line);
  }
  if (open) lines.back() += ")";
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : "\n") + l;
  return s;
}

config::WritePlan writeBackups(const DialogueIO& io) {
  return {backupFolder(), [fd = io.err](std::string_view line) { print(fd, line); }};
}

Result<std::optional<Error>> removeKey(const std::string& cfgPath, const config::Config& cfg,
                                       const config::Baseline& loaded, std::int64_t index,
                                       const DialogueIO& io, bool yes) {
  if (!cfg.Keys || !cfg.Keys->contains(index)) {
    return fail(fmt::format("key {} is not in the file", index));
  }
  bool confirm = yes;
  if (!yes) {
    auto question =
        tui::Described(removalDescription(cfg.Keys->at(index)),
                       tui::Confirm(fmt::format("Remove key {} from config?", index), confirm));
    if (auto st = runField(io.forms, std::move(question)); !st) return fail(st.error());
  }
  if (!confirm) {
    print(io.out, "  Skipped.\n");
    return std::nullopt;
  }
  // A file changed meanwhile is asked about, as for a write: yes removes the key from the file
  // as it is then (asking again if it changes once more), no keeps it.
  config::Baseline seen = loaded;
  while (true) {
    auto removed = config::removeKeyFromConfig(cfgPath, index, seen, writeBackups(io));
    if (!removed && removed.error().hasTag(config::kRemovalRefused)) {
      return std::optional<Error>(std::move(removed.error()));
    }
    if (!removed) return fail(Error::wrap("write config", removed.error()));
    if (!*removed) break;
    if (yes) return fail(conflictError(cfgPath, **removed));
    bool anyway = false;
    auto asked =
        askField(io.forms, tui::Confirm(fmt::format("Remove key {} anyway?", index), anyway),
                 Asking{.context = describeConflict(cfgPath, **removed)});
    if (!asked) return fail(asked.error());
    if (!anyway) {
      print(io.out, "  Skipped.\n");
      return std::nullopt;
    }
    seen = std::move((*removed)->now);
  }
  print(io.out, renderKeyRemoved(index, io.colors, io.background()));
  return std::nullopt;
}

}  // namespace keyloom::wizard
