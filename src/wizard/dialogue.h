#pragma once

// One run of key dialogues: load the files, show the grid, ask the questions, write or remove
// the key, and ask for another; where a dialogue asks and prints (DialogueIO).

#include <optional>
#include <string>

#include <unistd.h>

#include "base/error.h"
#include "config/config.h"
#include "modules/modules.h"
#include "tui/forms/session.h"
#include "wizard/given_answers.h"

namespace keyloom::wizard {

// Where a dialogue asks and prints. terminalIO() is the real one: forms as the session on
// standard input and standard error says, the program's lines on standard output.
struct DialogueIO {
  tui::Session& forms;
  int out = STDOUT_FILENO;  // the grid, the summary and the result lines
  int err = STDERR_FILENO;  // warnings about the files, and the error that ends the run
  // Bold and colour on the lines written to `out`.
  tui::ColorDepth colors = tui::ColorDepth::None;
  // A refused answer (a removal the file refuses, "Module function" with no modules) ends the
  // run, as where answers come from a file; else the question is asked again with the reason.
  bool refusalEndsRun = true;

  // The terminal's background for the lines on `out`: as COLORFGBG names it, else as the
  // terminal reported it to a form.
  tui::Background background() const {
    return tui::shownBackground(forms.facts().background.value_or(tui::Background::Unknown));
  }
};

DialogueIO terminalIO(tui::Session& forms);

// A yes/no form starting on No.
Result<bool> askYesNo(tui::Session& forms, const std::string& title);

// One key dialogue: load, grid, prompts, icon, summary, write. A file the write could not
// replace is refused right after loading. The questions `given` answers are not asked; -remove
// removes its key instead.
Status runOnce(const std::string& cfgPath);
Status runOnce(const std::string& cfgPath, const DialogueIO& io, const GivenAnswers& given = {});

// Dialogues until "Add another key?" is declined or aborted, then the closing line; with
// answers given, one dialogue and no such question. Returns the exit status: 0, or 1 after
// "error: %v" on standard error.
int runDialogues(const std::string& cfgPath, const GivenAnswers& given = {});
int runDialogues(const std::string& cfgPath, const DialogueIO& io, const GivenAnswers& given = {});

}  // namespace keyloom::wizard
