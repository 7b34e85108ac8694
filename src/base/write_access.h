#pragma once

// Whether a file can be replaced at all, told before anything is done for the write: the
// checks a replace makes first, and the same failures.

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/error.h"

namespace keyloom {

// The file a replace would change (links already followed): its status, nothing when it does
// not exist yet, or why it cannot be replaced: "write PATH: is a directory", "write PATH: not a
// regular file", "write PATH: the file is read-only (mode 0444); give its owner write
// permission to change it".
Result<std::optional<struct stat>> replaceableTarget(const std::string& target);

// "write PATH: it belongs to user U, group G, which a new file in its place could not keep",
// tagged `tag`.
Error otherOwnerError(std::string_view tag, const std::string& target, const struct stat& st);

// Whether the file at `path` could be replaced: the failures above, and for a file that no new
// file can take the place of (its folder refuses new files, or a new file could not keep its
// owner and group) while it cannot be rewritten in place either, the failure the write would
// end with. A file that does not exist yet is no failure. Where it cannot tell for sure, it
// lets the write find out.
Status checkReplaceable(const std::string& path);

}  // namespace keyloom
