#pragma once

// When the configuration file changed while a dialogue ran, so that writing would replace or
// lose something the user has not seen: a question, not the end of the run.

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "config/config_write.h"
#include "tui/forms/session.h"

namespace keyloom::wizard {

inline constexpr std::string_view kWriteAnywayTitle = "Write this key anyway?";

// "config.yaml changed while the dialogue ran:", then one line per change.
std::string describeConflict(const std::string& cfgPath, const config::Conflict& conflict);

// "Write this key anyway?" under what changed, starting on No.
Result<bool> askWriteAnyway(tui::Session& forms, const std::string& cfgPath,
                            const config::Conflict& conflict);

// One write against what the dialogue saw; nothing when written, else the conflict.
using ConfigWrite =
    std::function<Result<std::optional<config::Conflict>>(const config::Baseline& seen)>;

// When -yes answered the write, nobody has seen what changed: "nothing was written: config.yaml
// changed while the dialogue ran:", then one line per change, each indented by two blanks.
Error conflictError(const std::string& cfgPath, const config::Conflict& conflict);

// Writes, and after each conflict asks whether to write anyway: yes writes again against the
// file as it is then (asking again if it changes once more). True when written, false when the
// user said no. With `yes` (the command line answered the write) a conflict is the error above
// instead. Every other failure passes through.
Result<bool> writeAskingOnConflict(tui::Session& forms, const std::string& cfgPath,
                                   config::Baseline seen, bool yes, const ConfigWrite& write);

}  // namespace keyloom::wizard
