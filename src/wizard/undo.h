#pragma once

// -undo: the configuration file put back as it was before the wizard's last write to it.

#include <string>
#include <string_view>

#include "base/backups.h"
#include "base/error.h"

namespace keyloom::wizard {

// What an undo decides for a file that holds `current`, given the newest backup: the text to
// write back, or why nothing may be written ("…was changed since…", naming the backup).
Result<std::string> restoredText(std::string_view current, const Backup& newest,
                                 std::string_view backupText, const std::string& cfgPath);

struct Undone {
  std::string line;  // for standard output
  // For standard error: a temporary name the replace could not remove, the backup not taken
  // off the list.
  std::string warning;
};

// Restores the newest backup of `cfgPath` kept in `folder` through the locked, atomic replace,
// then takes that backup off the list; the undo itself keeps no backup. The line for standard
// output reads "Restored PATH as it was before the write of 2026-12-20 17:34:05 UTC.".
// Failures: "nothing to undo: …", "PATH was changed since …", and those of reading and writing.
Result<Undone> undoLastWrite(const std::string& cfgPath, const std::string& folder);

}  // namespace keyloom::wizard
