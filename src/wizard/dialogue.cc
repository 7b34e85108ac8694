#include "wizard/dialogue.h"

#include <unistd.h>

#include "base/file.h"
#include "config/key_writer.h"
#include "tui/form.h"
#include "tui/style.h"
#include "wizard/grid.h"
#include "wizard/icons.h"
#include "wizard/prompts.h"
#include "wizard/summary.h"

namespace keyloom::wizard {

Result<bool> askYesNo(const std::string& title) {
  bool answer = false;
  if (auto st = runField(tui::Confirm(title, answer)); !st) return fail(st.error());
  return answer;
}

DialogueIO terminalIO() {
  DialogueIO io;
  io.renderGrid = renderGridForStdout;
  io.pickKeySlot = pickKeySlot;
  io.pickActionType = pickActionType;
  io.configureModuleKey = configureModuleKey;
  io.configureCommandKey = configureCommandKey;
  io.pickIcon = pickIcon;
  io.confirm = askYesNo;
  // Written unbuffered, so each line is out before the next form draws. A stream that cannot
  // be written leaves nowhere to say so.
  io.out = [](std::string_view s) { (void)writeAll(STDOUT_FILENO, s); };
  io.err = [](std::string_view s) { (void)writeAll(STDERR_FILENO, s); };
  io.color = tui::colorEnabled(STDOUT_FILENO);
  return io;
}

Status runOnce(const std::string& cfgPath, const DialogueIO& io) {
  config::Warnings warnings;
  auto cfg = config::Load(cfgPath, warnings);
  if (!cfg) return fail(Error::wrap("load config", cfg.error()));
  auto reg = modules::LoadRegistry(config::ModulesPath(cfgPath), warnings);
  if (!reg) return fail(Error::wrap("load modules", reg.error()));
  for (const std::string& w : warnings) io.err(w + "\n");

  io.out(io.renderGrid(cfg->Keys));

  auto keyIdx = io.pickKeySlot(cfg->Keys);
  if (!keyIdx) return fail(keyIdx.error());
  auto actionType = io.pickActionType();
  if (!actionType) return fail(actionType.error());

  auto made = *actionType == "module" ? io.configureModuleKey(*keyIdx, *reg)
                                      : io.configureCommandKey(*keyIdx);
  if (!made) return fail(made.error());
  keyEntry entry = std::move(*made);

  auto icon = io.pickIcon(cfg->IconsDir);
  if (!icon) return fail(icon.error());
  entry.Icon = std::move(*icon);

  io.out(renderSummary(entry, io.color));

  auto confirm = io.confirm("Write this key to config?");
  if (!confirm) return fail(confirm.error());
  if (!*confirm) {
    io.out("  Skipped.\n");
    return {};
  }
  if (auto st = config::appendKeyToConfig(cfgPath, entry, config::slotOf(*cfg, entry.Index)); !st) {
    return fail(Error::wrap("write config", st.error()));
  }
  io.out(renderKeyAdded(entry.Index, io.color));
  return {};
}

int runDialogues(const std::string& cfgPath, const DialogueIO& io) {
  for (;;) {
    if (auto st = runOnce(cfgPath, io); !st) {
      io.err("error: " + st.error().message() + "\n");
      return 1;
    }
    // An abort or a failing terminal here ends the run as a no would.
    auto again = io.confirm("Add another key?");
    if (!again || !*again) break;
  }
  io.out(renderClosingLine(io.color));
  return 0;
}

Status runOnce(const std::string& cfgPath) {
  return runOnce(cfgPath, terminalIO());
}

int runDialogues(const std::string& cfgPath) {
  return runDialogues(cfgPath, terminalIO());
}

}  // namespace keyloom::wizard
