#pragma once

// The configuration file held from its read to its replace: the advisory lock that makes a
// second writer wait, the second read where the file changed just before the first, and the
// replace that never loses another program's save.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <time.h>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/replace_hooks.h"

namespace keyloom {

// A file held for one read, edit and replace. An exclusive advisory lock (flock, which ends with
// the process) is taken on the file itself; since a replace renames a new file over it, the lock
// is checked after it is granted to be on the file that the path names now, and taken afresh on
// that one when another writer replaced it meanwhile. So a second writer waits and reads the
// first one's result. Where the file system has no locks, it goes on without one.
class LockedFile {
 public:
  // Follows links, opens, locks and reads the file (at most `limit` bytes). Open and read
  // failures read "open PATH: …" and "read PATH: …". `hooks` hear of the steps ("read",
  // "settled", then the replace's) and of what the replace went on without.
  static Result<LockedFile> open(const std::string& path, std::size_t limit = SIZE_MAX,
                                 ReplaceHooks hooks = {});

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  const std::string& text() const { return text_; }
  bool locked() const { return locked_; }

  // Makes sure the text is not taken from the moment an editor has emptied the file and not
  // yet written it. A file last changed more than `gap` (plus the granularity of its change
  // time) before the read began is taken as read: an editor's save would have ended by then.
  // Otherwise the file is read again until two reads `gap` apart agree, for at most `limit`;
  // each read again is announced as the step "read again". A file that another program
  // renames over this one meanwhile is locked and read in its place. Fails with "read PATH:
  // the file keeps changing" when no two reads agree.
  Status settle(std::chrono::milliseconds gap = std::chrono::milliseconds(20),
                std::chrono::milliseconds limit = std::chrono::milliseconds(1000));

  // Replaces the text as replaceReadFile does, the lock still held: a save by another program
  // since the read is never lost (the replace fails with the tag kSavedMeanwhile). Temporary
  // files that a killed writer left beside the file are removed first; one this replace could
  // not remove is told to the hooks' `warn`.
  Status replace(std::string_view data);

 private:
  LockedFile() = default;
  Result<std::string> reread() const;
  bool quietBeforeRead(std::chrono::milliseconds gap) const;

  int fd_ = -1;
  timespec readStart_{};  // CLOCK_REALTIME, the clock of the file's change time
  bool locked_ = false;
  std::size_t limit_ = SIZE_MAX;
  std::string path_;
  std::string target_;
  std::string text_;
  ReplaceHooks hooks_;
};

// How far the change time of the file behind `fd` may lie before the moment of the change: the
// file system's granularity, and at least the tick of the clock the kernel stamps it with. 1 s
// for a file system not known here (and for one that keeps whole seconds), 2 s for the FAT
// family; none (nullopt) where the stamps come from another machine's clock (NFS, SMB, FUSE,
// 9p, Ceph), whose offset from ours is unknown.
std::optional<std::chrono::nanoseconds> changeTimeGranularity(int fd);

}  // namespace keyloom
