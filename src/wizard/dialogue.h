#pragma once

#include <string>

#include "base/error.h"

namespace keyloom::wizard {

// One key dialogue: load, grid, prompts, icon, summary, write.
Status runOnce(const std::string& cfgPath);

// Dialogues until "Add another key?" is declined or aborted, then the closing line.
// Returns the exit status: 0, or 1 after "error: %v" on standard error.
int runDialogues(const std::string& cfgPath);

}  // namespace keyloom::wizard
