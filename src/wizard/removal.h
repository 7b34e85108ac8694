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

// The key's binding as the removal question shows it: an empty line, "  Key N:", each line of
// its binding indented by four spaces, an empty line.
std::string renderRemovalSummary(std::int64_t index, const config::KeyConfig& key,
                                 tui::ColorDepth colors);

// The backups the dialogue's writes keep, with their warnings on the dialogue's standard error.
config::BackupPlan writeBackups(const DialogueIO& io);

// Shows key `index`'s binding as `cfg` holds it and asks "Remove key N from config?" (starting
// on No); on yes takes its entry out of the file at `cfgPath`, against what the dialogue loaded
// (`loaded`), and prints "  ✓ Key N removed from config.", on no "  Skipped.". A failed
// removal, or a file changed meanwhile, is "write config: …".
Status removeKey(const std::string& cfgPath, const config::Config& cfg,
                 const config::Baseline& loaded, std::int64_t index, const DialogueIO& io);

}  // namespace keyloom::wizard
