#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom {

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
  // Replaces the text as replaceFile does, the lock still held. Temporary files that a killed
  // writer left beside the file are removed first.
  Status replace(std::string_view data);

 private:
  LockedFile() = default;

  int fd_ = -1;
  bool locked_ = false;
  std::string target_;
  std::string text_;
};

}  // namespace keyloom
