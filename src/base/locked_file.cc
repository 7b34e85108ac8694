#include "base/locked_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/atomic_file.h"
#include "base/file.h"

namespace keyloom {
namespace {

enum class LockState { Locked, NoLocks };

// How long a lock held by someone else is waited for: a writer holds it for a few
// milliseconds, so this much means a program that does not let go.
constexpr int kLockWaitMs = 10000;

Result<LockState> lockExclusive(int fd, const std::string& path) {
  for (int waited = 0;; ++waited) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockState::Locked;
    const int code = errno;
    if (code == EINTR) continue;
    if (code != EWOULDBLOCK) return LockState::NoLocks;  // ENOLCK, EOPNOTSUPP, EBADF on NFS …
    if (waited >= kLockWaitMs) {
      return fail(Error("lock " + path + ": another program holds it locked"));
    }
    const timespec ms{0, 1000000};
    ::nanosleep(&ms, nullptr);
  }
}

// Writers that replace the file one after another while we wait; each costs one reopen.
constexpr int kMaxReopens = 1000;

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Result<LockedFile> LockedFile::open(const std::string& path, std::size_t limit,
                                    ReplaceHooks hooks) {
  auto resolved = resolveLinks(path);
  if (!resolved) return fail(resolved.error());
  for (int round = 0; round < kMaxReopens; ++round) {
    LockedFile f;  // closes the descriptor on every way out but the last
    auto fd = openRegular(*resolved, path);
    if (!fd) return fail(fd.error());
    f.fd_ = *fd;
    auto state = lockExclusive(f.fd_, path);
    if (!state) return fail(state.error());
    f.locked_ = *state == LockState::Locked;
    if (f.locked_) {
      // Another writer may have renamed its new file over the one we waited on.
      struct stat held {};
      struct stat now {};
      if (::fstat(f.fd_, &held) == 0 &&
          (::stat(resolved->c_str(), &now) != 0 || !sameFile(held, now))) {
        continue;
      }
    }
    ::clock_gettime(CLOCK_REALTIME, &f.readStart_);
    auto text = readOpenFile(f.fd_, path, limit);
    if (!text) return fail(text.error());
    f.limit_ = limit;
    f.path_ = path;
    f.target_ = std::move(*resolved);
    f.text_ = std::move(*text);
    f.hooks_ = std::move(hooks);
    f.hooks_.reached("read");
    return f;
  }
  return fail(Error("lock " + path + ": the file is replaced faster than it can be read"));
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      readStart_(other.readStart_),
      locked_(other.locked_),
      limit_(other.limit_),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      text_(std::move(other.text_)),
      hooks_(std::move(other.hooks_)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    readStart_ = other.readStart_;
    locked_ = other.locked_;
    limit_ = other.limit_;
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    text_ = std::move(other.text_);
    hooks_ = std::move(other.hooks_);
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
}

Result<std::string> LockedFile::reread() const {
  if (::lseek(fd_, 0, SEEK_SET) != 0) return fail(Error::fromErrno("read " + path_, errno));
  return readOpenFile(fd_, path_, limit_);
}

std::optional<std::chrono::nanoseconds> changeTimeGranularity(int fd) {
  using namespace std::chrono_literals;
  struct statfs fs {};
  struct stat st {};
  if (::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  std::chrono::nanoseconds grain = 1s;
  switch (fs.f_type) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
      return std::nullopt;
    case MSDOS_SUPER_MAGIC:  // vfat too: change times truncated to 2 s
    case EXFAT_SUPER_MAGIC:
      return 2s;
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too; whole seconds with 128-byte inodes
    case TMPFS_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
      // Nanoseconds, when the file's change time shows any.
      if (st.st_ctim.tv_nsec != 0) grain = 0ns;
      break;
    default:
      break;
  }
  // The kernel stamps a change with its coarse clock, up to one tick behind the moment.
  timespec tick{};
  if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return 1s;
  return std::max(grain,
                  std::chrono::seconds(tick.tv_sec) + std::chrono::nanoseconds(tick.tv_nsec));
}

bool LockedFile::quietBeforeRead(std::chrono::milliseconds gap) const {
  struct stat held {};
  struct stat now {};
  if (::fstat(fd_, &held) != 0 || ::stat(target_.c_str(), &now) != 0 || !sameFile(held, now)) {
    return false;
  }
  const auto grain = changeTimeGranularity(fd_);
  if (!grain) return false;
  auto at = [](const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  return at(held.st_ctim) + gap + *grain < at(readStart_);
}

Status LockedFile::settle(std::chrono::milliseconds gap, std::chrono::milliseconds limit) {
  // Looked at after the read (and its step), so a change since shows in the change time.
  if (quietBeforeRead(gap)) {
    hooks_.reached("settled");
    return {};
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const timespec pause{
        0, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(gap).count())};
    ::nanosleep(&pause, nullptr);
    struct stat held {};
    struct stat now {};
    if (::fstat(fd_, &held) == 0 && ::stat(target_.c_str(), &now) == 0 && !sameFile(held, now)) {
      // Saved by a rename meanwhile: the new file is the one to hold and read.
      auto again = open(path_, limit_, hooks_);
      if (!again) return fail(again.error());
      *this = std::move(*again);
    } else {
      hooks_.reached("read again");
      auto text = reread();
      if (!text) return fail(text.error());
      if (*text == text_) {
        hooks_.reached("settled");
        return {};
      }
      text_ = std::move(*text);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail(Error("read " + path_ + ": the file keeps changing"));
    }
  }
}

Status LockedFile::replace(std::string_view data) {
  if (locked_) removeStaleTemporaryFiles(target_);
  return replaceReadFile(target_, data, fd_, text_, hooks_);
}

}  // namespace keyloom
