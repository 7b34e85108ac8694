#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "base/error.h"
#include "config/config.h"
#include "modules/modules.h"
#include "tui/forms/session.h"
#include "wizard/given_answers.h"
#include "wizard/key_entry.h"

namespace keyloom::wizard {

// Where a dialogue asks and prints. terminalIO() is the real one: forms as the session on
// standard input and standard error says, the program's lines on standard output.
struct DialogueIO {
  tui::Session& forms;
  int out = STDOUT_FILENO;  // the grid, the summary and the result lines
  int err = STDERR_FILENO;  // warnings about the files, and the error that ends the run
  // Bold and colour on the lines written to `out`.
  tui::ColorDepth colors = tui::ColorDepth::None;
};

DialogueIO terminalIO(tui::Session& forms);

// A yes/no form starting on No.
Result<bool> askYesNo(tui::Session& forms, const std::string& title);

// The key's action: the module chain for exactly "module", the shell command for any other
// answer.
Result<keyEntry> configureKey(tui::Session& forms, std::string_view actionType, std::int64_t keyIdx,
                              const modules::Registry& reg);

// One key dialogue: load, grid, prompts, icon, summary, write. The questions `given` answers
// are not asked; -remove removes its key instead.
Status runOnce(const std::string& cfgPath);
Status runOnce(const std::string& cfgPath, const DialogueIO& io, const GivenAnswers& given = {});

// Dialogues until "Add another key?" is declined or aborted, then the closing line; with
// answers given, one dialogue and no such question. Returns the exit status: 0, or 1 after
// "error: %v" on standard error.
int runDialogues(const std::string& cfgPath, const GivenAnswers& given = {});
int runDialogues(const std::string& cfgPath, const DialogueIO& io, const GivenAnswers& given = {});

}  // namespace keyloom::wizard
