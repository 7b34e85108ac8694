#pragma once

// Taking a key out of the configuration from the slot list: Delete (or d) on an occupied key
// asks whether to remove it, its binding shown, and removes its entry on yes.

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "config/config.h"
#include "config/config_write.h"
#include "tui/forms/session.h"
#include "wizard/dialogue.h"

namespace keyloom::wizard {

// The key's whole binding as the removal question shows it under its title: one line for each
// part the daemon reads ("command: firefox", "icon: web.png"), a function's parameters after it
// ("function: slack.set_status (emoji: :coffee:, text: busy)").
std::string removalDescription(const config::KeyConfig& key);

// The backups the dialogue's writes keep, with their warnings on the dialogue's standard error.
config::WritePlan writeBackups(const DialogueIO& io);

// Asks "Remove key N from config?" (starting on No) with key `index`'s binding as `cfg` holds
// it under the title; on yes takes its entry out of the file at `cfgPath`, against what the
// dialogue loaded
// (`loaded`), and prints "  ✓ Key N removed from config.", on no "  Skipped.". A file changed
// meanwhile asks "Remove key N anyway?" under what changed, starting on No. Gives the reason when
// the file's text refuses the removal (nothing written, nothing printed); another failure is
// "write config: …". With `yes` (-yes on the command line) nothing is asked: the key is
// removed, and a file changed meanwhile is an error.
Result<std::optional<Error>> removeKey(const std::string& cfgPath, const config::Config& cfg,
                                       const config::Baseline& loaded, std::int64_t index,
                                       const DialogueIO& io, bool yes = false);

}  // namespace keyloom::wizard
