#pragma once

// Copies of a file as it was before each of the program's writes, kept so that a write can be
// undone. All of them lie in one private folder (0700, each file 0600), named by the file they
// belong to and the moment of the write:
//   home_ann_.config_keyloom_config.yaml.1a2b3c4d.2026-12-20T17-34-05.123456Z.<after>.yaml
// where 1a2b3c4d tells apart files whose readable names agree, and <after> is a fingerprint
// of the text the write left, so that an undo can tell whether the file has changed since.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace keyloom {

// How many backups of one file are kept; older ones are removed after each write.
inline constexpr std::size_t kBackupsKept = 20;

// $XDG_STATE_HOME/keyloom/backups, or $HOME/.local/state/keyloom/backups when XDG_STATE_HOME
// is unset or empty (.local/state/… relative to the working folder when HOME is empty too).
std::string backupFolder();

// The absolute path that names a file among the backups: links followed to the file a write
// lands on, the folder's own links resolved where it exists.
Result<std::string> backupIdentity(const std::string& path);

// A fingerprint of a text (64-bit FNV-1a), to tell whether a file still holds it.
std::uint64_t textFingerprint(std::string_view text);

struct Backup {
  std::string path;         // the backup file
  std::string moment;       // the write's moment in UTC, as "2026-12-20 17:34:05"
  std::int64_t micros = 0;  // the same, in microseconds since 1970
  std::uint64_t after = 0;  // fingerprint of the text the write left
};

// The backups of the file `identity` (from backupIdentity) in `folder`, oldest first. A folder
// that does not exist holds none.
Result<std::vector<Backup>> listBackups(const std::string& folder, const std::string& identity);

// Keeps `before` as the newest backup of `identity`, for the write that leaves `after`. The
// folder is made when missing; the copy is flushed to disk before this returns.
Result<Backup> keepBackup(const std::string& folder, const std::string& identity,
                          std::string_view before, std::string_view after);

// Removes all but the newest `keep` backups of `identity`.
Status pruneBackups(const std::string& folder, const std::string& identity,
                    std::size_t keep = kBackupsKept);

}  // namespace keyloom
