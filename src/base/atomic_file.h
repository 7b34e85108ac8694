#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom {

// Replaces the whole text of the file at `path` so that a reader (the daemon) sees either the old
// text or the new one, never a mix or a shortened file:
// - a symbolic link is followed to its target, so the link stays a link;
// - the text goes to a fresh temporary file beside the target, gets the old file's permission
//   bits, is flushed to disk and renamed over the target, then the folder is flushed;
// - when the folder cannot take a new file (or the target cannot be renamed over, as a mounted
//   file) but the target itself is writable, it is rewritten in place, its new size reserved
//   first;
// - on any failure the old file is left as it was and no temporary file remains;
// - a file that does not exist yet is created with 0644 less the umask.
Status replaceFile(const std::string& path, std::string_view data);

// The path that a write to `path` lands on: symbolic links followed, also when the last one
// points at a file that does not exist yet.
Result<std::string> resolveLinks(const std::string& path);

}  // namespace keyloom
