#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "config/kept_write.h"
#include "config/key_entry.h"
#include "config/key_snippet.h"

namespace keyloom::config {

// Puts the entry into the top-level `keys` mapping of the file at `path`, editing the text.
Status appendKeyToConfig(const std::string& path, const keyEntry& entry);

// What a dialogue saw in the chosen slot when it loaded the file: the key's settings, or
// nothing for a free key.
using SlotSeen = std::optional<KeyConfig>;
SlotSeen slotOf(const Config& loaded, std::int64_t index);

// The same, but only while the chosen key's entry is as the dialogue saw it: one that another
// program added, removed or changed meanwhile is not overwritten unseen, and nothing is written.
// The write keeps a backup of the text it replaces as `backups` says.
Status appendKeyToConfig(const std::string& path, const keyEntry& entry, const SlotSeen& seen,
                         const BackupPlan& backups = {});

// Takes key `index`'s entry out of the file (removeKeyEntry), under the same lock, replace and
// backup as a write, and only while the key is as the dialogue saw it (`seen`).
Status removeKeyFromConfig(const std::string& path, std::int64_t index, const SlotSeen& seen,
                           const BackupPlan& backups = {});

// The text of `config` with the entry put in, as appendKeyToConfig writes it (`path` only
// resolves relative folders while the result is checked).
Result<std::string> placeKeyEntry(std::string_view config, const keyEntry& entry,
                                  const std::string& path);

}  // namespace keyloom::config
