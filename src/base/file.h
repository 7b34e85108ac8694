#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom {

// Reads the whole file. Failures carry the errno kind: "open PATH: no such file or directory",
// "read PATH: is a directory".
// A file longer than `limit` fails with "read PATH: file too large" (EFBIG) once the limit is
// passed, so a device such as /dev/zero cannot exhaust memory.
Result<std::string> readFile(const std::string& path, std::size_t limit = SIZE_MAX);
// The same for a file already open at `fd` (read from its current offset; `path` names it in
// messages). The descriptor stays open.
Result<std::string> readOpenFile(int fd, const std::string& path, std::size_t limit = SIZE_MAX);

// Writes all of `text` to `fd`, going on after short writes and EINTR. The failure is the bare
// errno kind ("no space left on device"); callers name the operation.
Status writeAll(int fd, std::string_view text);

}  // namespace keyloom
