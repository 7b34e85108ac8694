#include "wizard/dialogue.h"

#include "base/file.h"
#include "config/config_write.h"
#include "tui/drawing/style.h"
#include "tui/forms/form.h"
#include "wizard/grid.h"
#include "wizard/icons.h"
#include "wizard/prompts.h"
#include "wizard/removal.h"
#include "wizard/summary.h"

namespace keyloom::wizard {

Result<bool> askYesNo(tui::Session& forms, const std::string& title) {
  bool answer = false;
  if (auto st = runField(forms, tui::Confirm(title, answer)); !st) return fail(st.error());
  return answer;
}

DialogueIO terminalIO(tui::Session& forms) {
  return DialogueIO{.forms = forms,
                    .out = STDOUT_FILENO,
                    .err = STDERR_FILENO,
                    .colors = tui::colorDepth(STDOUT_FILENO)};
}

namespace {

// Unbuffered, so each line is out before the next form draws. A stream that cannot be written
// leaves nowhere to say so.
void print(int fd, std::string_view text) {
  (void)writeAll(fd, text);
}

}  // namespace

Result<keyEntry> configureKey(tui::Session& forms, std::string_view actionType, std::int64_t keyIdx,
                              const modules::Registry& reg) {
  return actionType == "module" ? configureModuleKey(forms, keyIdx, reg)
                                : configureCommandKey(forms, keyIdx);
}

Status runOnce(const std::string& cfgPath, const DialogueIO& io) {
  config::Warnings warnings;
  config::Baseline loaded;
  auto cfg = config::LoadWithBaseline(cfgPath, warnings, loaded);
  if (!cfg) return fail(Error::wrap("load config", cfg.error()));
  auto reg = modules::LoadRegistry(config::ModulesPath(cfgPath), warnings);
  if (!reg) return fail(Error::wrap("load modules", reg.error()));
  for (const std::string& w : warnings) print(io.err, w + "\n");

  print(io.out, renderGridFor(io.out, io.colors, cfg->Keys));

  auto slot = pickSlotOrRemoval(io.forms, cfg->Keys, cfg->IconsDir);
  if (!slot) return fail(slot.error());
  if (slot->remove) return removeKey(cfgPath, *cfg, loaded, slot->key, io);
  auto actionType = pickActionType(io.forms);
  if (!actionType) return fail(actionType.error());

  auto made = configureKey(io.forms, *actionType, slot->key, *reg);
  if (!made) return fail(made.error());
  keyEntry entry = std::move(*made);

  auto icon = pickIcon(io.forms, cfg->IconsDir);
  if (!icon) return fail(icon.error());
  entry.Icon = std::move(*icon);

  print(io.out, renderSummary(entry, io.colors));

  auto confirm = askYesNo(io.forms, "Write this key to config?");
  if (!confirm) return fail(confirm.error());
  if (!*confirm) {
    print(io.out, "  Skipped.\n");
    return {};
  }
  auto written = config::appendKeyToConfig(cfgPath, entry, loaded, writeBackups(io));
  if (!written) return fail(Error::wrap("write config", written.error()));
  if (*written) return fail(Error::wrap("write config", config::conflictRefusal(entry, **written)));
  print(io.out, renderKeyAdded(entry.Index, io.colors));
  return {};
}

int runDialogues(const std::string& cfgPath, const DialogueIO& io) {
  for (;;) {
    if (auto st = runOnce(cfgPath, io); !st) {
      print(io.err, "error: " + st.error().message() + "\n");
      return 1;
    }
    // An abort or a failing terminal here ends the run as a no would.
    auto again = askYesNo(io.forms, "Add another key?");
    if (!again || !*again) break;
  }
  print(io.out, renderClosingLine(io.colors));
  return 0;
}

Status runOnce(const std::string& cfgPath) {
  tui::Session forms;
  return runOnce(cfgPath, terminalIO(forms));
}

int runDialogues(const std::string& cfgPath) {
  // One session for the whole run: keys typed while one form ends belong to the next.
  tui::Session forms;
  return runDialogues(cfgPath, terminalIO(forms));
}

}  // namespace keyloom::wizard
