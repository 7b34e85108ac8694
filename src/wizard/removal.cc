#include "wizard/removal.h"

#include <fmt/format.h>

#include "base/backups.h"
#include "base/file.h"
#include "config/config_write.h"
#include "tui/drawing/style.h"
#include "wizard/binding_text.h"
#include "wizard/prompts.h"
#include "wizard/summary.h"

namespace keyloom::wizard {
namespace {

constexpr tui::Style headingStyle = tui::Style().bold().foreground("12");

void print(int fd, std::string_view text) {
  (void)writeAll(fd, text);
}

}  // namespace

std::string renderRemovalSummary(std::int64_t index, const config::KeyConfig& key,
                                 tui::ColorDepth colors) {
  std::string s = "\n" + headingStyle.render(fmt::format("  Key {}:", index), colors) + "\n";
  for (const std::string& line : bindingLines(key)) s += "    " + line + "\n";
  return s + "\n";
}

config::BackupPlan writeBackups(const DialogueIO& io) {
  return {backupFolder(), [fd = io.err](std::string_view line) { print(fd, line); }};
}

Status removeKey(const std::string& cfgPath, const config::Config& cfg,
                 const config::Baseline& loaded, std::int64_t index, const DialogueIO& io) {
  if (!cfg.Keys || !cfg.Keys->contains(index)) {
    return fail(fmt::format("key {} is not in the file", index));
  }
  print(io.out, renderRemovalSummary(index, cfg.Keys->at(index), io.colors));
  auto confirm = askYesNo(io.forms, fmt::format("Remove key {} from config?", index));
  if (!confirm) return fail(confirm.error());
  if (!*confirm) {
    print(io.out, "  Skipped.\n");
    return {};
  }
  auto removed = config::removeKeyFromConfig(cfgPath, index, loaded, writeBackups(io));
  if (!removed) return fail(Error::wrap("write config", removed.error()));
  if (*removed) {
    return fail(Error::wrap("write config", config::removalConflict(index, **removed)));
  }
  print(io.out, renderKeyRemoved(index, io.colors));
  return {};
}

}  // namespace keyloom::wizard
