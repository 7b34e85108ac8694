#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/locked_file.h"

namespace keyloom::config {

// Where a write tells what it went on without ("warning: no backup was kept: …"), one line
// ending in a line feed.
using WriteWarning = std::function<void(std::string_view)>;

// Where a write keeps the text it replaces: the program's writes use backupFolder(); an empty
// folder keeps nothing (the tests of the writer itself).
struct BackupPlan {
  std::string folder;
  WriteWarning warn;  // told when no backup could be kept
};

// Replaces the locked file's text with `text`, first keeping the text as it was in the plan's
// folder, so that the write can be undone; the oldest backups of the file beyond the kept
// number go afterwards. A backup that cannot be kept does not stop the write: the plan's
// `warn` hears why. A failed replace takes its backup away again.
Status replaceKeepingBackup(LockedFile& file, const std::string& path, std::string_view text,
                            const BackupPlan& plan);

}  // namespace keyloom::config
