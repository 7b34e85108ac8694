#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom {

// A file-size limit (RLIMIT_FSIZE) then fails the write that crosses it with EFBIG, which is
// reported and undone, instead of ending the process mid-write. The program calls it once at
// start; the writes below rely on it.
void ignoreFileSizeSignal();

// Replaces the whole text of the file at `path` so that a reader (the daemon) sees either the old
// text or the new one, never a mix or a shortened file:
// - a symbolic link is followed to its target, so the link stays a link;
// - the text goes to a temporary file beside the target (one without a name until it is
//   complete, where the file system allows), gets the old file's permission bits, is flushed to
//   disk and renamed over the target, then the folder is flushed;
// - when the folder cannot take a new file (or the target cannot be renamed over, as a mounted
//   file) but the target itself is writable, it is rewritten in place, its new size reserved
//   first;
// - on any failure the old file is left as it was and no temporary file remains;
// - SIGINT, SIGTERM and SIGHUP that arrive meanwhile take effect once the write is done or
//   undone;
// - a file that does not exist yet is created with 0644 less the umask.
Status replaceFile(const std::string& path, std::string_view data);

// The path that a write to `path` lands on: symbolic links followed, also when the last one
// points at a file that does not exist yet.
Result<std::string> resolveLinks(const std::string& path);

// A file held for one read, edit and replace. An exclusive advisory lock (flock, which ends with
// the process) is taken on the file itself; since a replace renames a new file over it, the lock
// is checked after it is granted to be on the file that the path names now, and taken afresh on
// that one when another writer replaced it meanwhile. So a second writer waits and reads the
// first one's result. Where the file system has no locks, it goes on without one.
class LockedFile {
 public:
  // Follows links, opens, locks and reads the file (at most `limit` bytes). Open and read
  // failures read "open PATH: …" and "read PATH: …".
  static Result<LockedFile> open(const std::string& path, std::size_t limit = SIZE_MAX);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  const std::string& text() const { return text_; }
  bool locked() const { return locked_; }
  // Replaces the text as replaceFile does, the lock still held. Temporary files of ours that a
  // killed writer left beside the file are removed first.
  Status replace(std::string_view data);

 private:
  LockedFile() = default;

  int fd_ = -1;
  bool locked_ = false;
  std::string target_;
  std::string text_;
};

}  // namespace keyloom
