#include "wizard/dialogue.h"

#include <fmt/format.h>

#include "base/file.h"
#include "base/write_access.h"
#include "config/config_write.h"
#include "tui/drawing/style.h"
#include "tui/forms/form.h"
#include "wizard/arrange.h"
#include "wizard/conflict_question.h"
#include "wizard/grid.h"
#include "wizard/icons.h"
#include "wizard/key_questions.h"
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
  // Without a terminal to answer on, nobody could answer a question asked again.
  return DialogueIO{.forms = forms,
                    .out = STDOUT_FILENO,
                    .err = STDERR_FILENO,
                    .colors = tui::colorDepth(STDOUT_FILENO),
                    .refusalEndsRun = isatty(forms.in()) != 1};
}

namespace {

// -move N:M or -copy N:M: the confirmation unless -yes, then the write; nobody is asked again,
// so a refusal ends the run.
Status arrangeGiven(const std::string& cfgPath, const config::Config& cfg,
                    const config::Baseline& loaded, const GivenAnswers& given,
                    const DialogueIO& io) {
  const GivenAnswers::Arranging& g = *given.arrange;
  const bool copy = g.kind == config::Arrangement::Copy;
  auto holds = [&](std::int64_t n) { return cfg.Keys && cfg.Keys->contains(n); };
  if (!holds(g.from)) {
    return fail(fmt::format("key {} is free: nothing to {}", g.from, copy ? "copy" : "move"));
  }
  config::KeyArrangement a{g.kind, g.from, g.to, false};
  if (holds(g.to)) {
    if (!given.swap && !given.replace) {
      return fail(fmt::format("key {} is occupied: {} needs {}", g.to, copy ? "-copy" : "-move",
                              copy ? "-replace" : "-swap or -replace"));
    }
    if (given.swap) a.kind = config::Arrangement::Swap;
    a.replace = given.replace;
  }
  ArrangePlan plan{a, given.yes};
  if (!given.yes) {
    Asking how;
    if (a.replace) how.context = fmt::format("(replaces key {})", a.to);
    auto moved = askField(io.forms, tui::Confirm(arrangementQuestion(a), plan.confirmed), how);
    if (!moved) return fail(moved.error());
  }
  auto refused = writeArrangement(cfgPath, loaded, plan, io, given.yes);
  if (!refused) return fail(refused.error());
  if (*refused) return fail(Error::wrap("write config", **refused));
  return {};
}

}  // namespace

Status runOnce(const std::string& cfgPath, const DialogueIO& io, const GivenAnswers& given) {
  config::Warnings warnings;
  config::Baseline loaded;
  auto cfg = config::loadWithBaseline(cfgPath, warnings, loaded);
  if (!cfg) return fail(Error::wrap("load config", cfg.error()));
  auto reg = modules::LoadRegistry(config::ModulesPath(cfgPath), warnings);
  if (!reg) return fail(Error::wrap("load modules", reg.error()));
  // Nobody answers questions for a write that cannot happen.
  if (auto st = checkReplaceable(cfgPath); !st)
    return fail(Error::wrap("write config", st.error()));
  for (const std::string& w : warnings) print(io.err, w + "\n");

  // Drawn by the same write as the slot list's first frame where both go to one terminal; when
  // the command line chose the key, no slot list follows.
  // A background the terminal reported to an earlier form colours the grid where COLORFGBG
  // does not say.
  const std::string grid = renderGridFor(io.out, io.colors, cfg->Keys, io.background());
  if (given.key || given.remove || given.arrange) {
    print(io.out, grid);
  } else {
    io.forms.printAhead(io.out, grid);
  }
  if (given.remove) {
    const std::int64_t n = *given.remove;
    if (!cfg->Keys || !cfg->Keys->contains(n)) return fail(freeKeyRemoval(n));
    // Nobody is asked again here: a refusal ends the run.
    auto refused = removeKey(cfgPath, *cfg, loaded, n, io, given.yes);
    if (!refused) return fail(refused.error());
    if (*refused) return fail(Error::wrap("write config", **refused));
    return {};
  }

  if (given.arrange) return arrangeGiven(cfgPath, *cfg, loaded, given, io);

  // The slot, the action, the icon, the summary and the write question, with a way back.
  auto asked = askKeyQuestions(
      io, *cfg, *reg,
      [&](std::int64_t index) { return removeKey(cfgPath, *cfg, loaded, index, io, given.yes); },
      [&](const ArrangePlan& plan) { return writeArrangement(cfgPath, loaded, plan, io); }, given);
  if (!asked) return fail(asked.error());
  // The removal, a move or copy and an unchanged key have said how they ended.
  if (asked->removal || asked->arranged || asked->unchanged) return {};
  if (!asked->write) {
    print(io.out, "  Skipped.\n");
    return {};
  }
  const config::keyEntry& entry = asked->entry;
  // A file changed meanwhile is asked about; only a failure to write ends the run.
  auto written = writeAskingOnConflict(
      io.forms, cfgPath, std::move(loaded), given.yes,
      [&](const config::Baseline& seen) -> Result<std::optional<config::Conflict>> {
        auto r = config::appendKeyToConfig(cfgPath, entry, seen, writeBackups(io));
        if (!r) return fail(Error::wrap("write config", r.error()));
        return r;
      });
  if (!written) return fail(written.error());
  if (!*written) {
    print(io.out, "  Skipped.\n");
    return {};
  }
  print(io.out, renderKeyAdded(entry.Index, io.colors, io.background()));
  return {};
}

int runDialogues(const std::string& cfgPath, const DialogueIO& io, const GivenAnswers& given) {
  for (;;) {
    if (auto st = runOnce(cfgPath, io, given); !st) {
      print(io.err, "error: " + st.error().message() + "\n");
      return 1;
    }
    // Answers on the command line are for one dialogue, and the run ends with it.
    if (given.any()) break;
    // An abort or a failing terminal here ends the run as a no would; an answer from a file
    // that is neither yes nor no is an error, as at every other question.
    auto again = askYesNo(io.forms, "Add another key?");
    if (!again && tui::isRefused(again.error())) {
      print(io.err, "error: " + again.error().message() + "\n");
      return 1;
    }
    if (!again || !*again) break;
  }
  print(io.out, renderClosingLine(io.colors, io.background()));
  return 0;
}

Status runOnce(const std::string& cfgPath) {
  tui::Session forms;
  return runOnce(cfgPath, terminalIO(forms));
}

int runDialogues(const std::string& cfgPath, const GivenAnswers& given) {
  // One session for the whole run: keys typed while one form ends belong to the next.
  tui::Session forms;
  return runDialogues(cfgPath, terminalIO(forms), given);
}

}  // namespace keyloom::wizard
