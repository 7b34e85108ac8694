#pragma once

// Reading and writing files at the descriptor level: whole reads with a size limit, opening
// without blocking on anything but a regular file, complete writes, new folders and new files
// that never replace anything, an owned descriptor, and random names for new files.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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

// Opens a file to read without ever blocking: the path is looked at first, and anything but a
// regular file or a folder (whose read fails "is a directory") is refused, before and after the
// open: "open PATH: not a regular file but a named pipe" (a socket, a character device, a block
// device), naming the file `name`. The descriptor blocks as usual once open.
Result<int> openRegular(const std::string& path, const std::string& name);
// readFile through openRegular: a configuration that is a FIFO or a device gets a clear error
// at once instead of a wait or an endless read.
Result<std::string> readRegularFile(const std::string& path, std::size_t limit = SIZE_MAX);

// Writes all of `text` to `fd`, going on after short writes and EINTR. The failure is the bare
// errno kind ("no space left on device"); callers name the operation.
Status writeAll(int fd, std::string_view text);

// writeAll for the program's own lines on its standard streams, where a failure has nowhere to
// be told. Unbuffered, so each line is out before the next form draws.
void print(int fd, std::string_view text);

// Owns a descriptor: closed when it goes, unless released.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Closes and gives the close's own errno (a delayed write error on some file systems), 0
  // when it succeeded.
  int close();

 private:
  int fd_;
};

// Unlike writeAll, writes at a position and names the file in its failure: "write WHAT: …".
Status writeAllAt(int fd, std::string_view data, off_t at, const std::string& what);
// fsync and ftruncate, going on after EINTR: "sync WHAT: …", "truncate WHAT: …".
Status syncFile(int fd, const std::string& what);
Status truncateFile(int fd, off_t size, const std::string& what);

// Random lower-case hex digits, kRandomNameLength of them, for the name of a new file. Only
// the name's uniqueness rests on them: the file is made so that it never replaces another.
inline constexpr std::size_t kRandomNameLength = 12;
std::string randomName();

// Makes the folder and every missing folder above it, each with `mode` less the umask. An
// existing folder is accepted, also one that another process makes meanwhile; a file in the
// way fails with "mkdir PATH: not a directory".
Status makeFolders(const std::string& path, mode_t mode);

// Writes `text` to a new file with `mode` less the umask, never replacing anything: false when
// something already stands at the path. A link to a file not made yet is followed, as any
// write through it would be: the file appears where the link points. A file that could not
// be written whole is removed again. Failures: "open PATH: ...", "write PATH: ...",
// "close PATH: ...", naming `path` as given.
Result<bool> createNewFile(const std::string& path, std::string_view text, mode_t mode);

}  // namespace keyloom
