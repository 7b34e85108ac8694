#include "wizard/removal.h"

#include <fmt/format.h>

#include "base/backups.h"
#include "base/file.h"
#include "config/config_write.h"
#include "tui/drawing/style.h"
#include "tui/widgets/select_field.h"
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

Result<SlotChoice> pickSlotOrRemoval(tui::Session& forms, const std::optional<config::KeyMap>& keys,
                                     const std::string& iconsDir) {
  std::int64_t keyIdx = 0;
  bool remove = false;
  auto list = slotList(keys, iconsDir, keyIdx);
  // Option i is key i.
  auto occupied = [&keys](std::size_t i) {
    return keys && keys->contains(static_cast<std::int64_t>(i));
  };
  list->addAction({.keys = {tui::Key::of(tui::KeyKind::Delete), tui::Key::character("d")},
                   .hint = {"del/d", "remove"},
                   .word = "d",
                   .lineHint = "  (d and a key's number removes that key, e.g. d 5)",
                   .offered = occupied,
                   .taken = [&remove](std::size_t) { remove = true; }});
  if (auto st = runField(forms, std::move(list)); !st) return fail(st.error());
  return SlotChoice{keyIdx, remove};
}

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
