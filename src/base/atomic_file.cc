#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/file.h"

namespace keyloom {
namespace {

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Stops from outside wait while the file is replaced: blocked signals stay pending and are
// delivered when the old mask comes back, after the new file is in place or the temporary one
// is gone.
class HoldStopSignals {
 public:
  HoldStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    held_ = ::pthread_sigmask(SIG_BLOCK, &stops, &old_) == 0;
  }
  ~HoldStopSignals() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  HoldStopSignals(const HoldStopSignals&) = delete;
  HoldStopSignals& operator=(const HoldStopSignals&) = delete;

 private:
  sigset_t old_{};
  bool held_ = false;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Closes and reports the close's own failure (a delayed write error on some file systems).
  int close() {
    int fd = release();
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Unlike writeAll, writes at a position and names the file in its failure.
Status writeAllAt(int fd, std::string_view data, off_t at, const std::string& what) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::fromErrno("write " + what, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return {};
}

constexpr std::size_t kSuffixBytes = 6;

std::string randomSuffix() {
  unsigned char bytes[kSuffixBytes];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only the name's uniqueness is at stake, and O_EXCL (or link) guards that.
    static unsigned counter = 0;
    unsigned v = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (auto& b : bytes) b = static_cast<unsigned char>(v >>= 5);
  }
  std::string s;
  for (unsigned char b : bytes) s += fmt::format("{:02x}", b);
  return s;
}

std::string tempPrefix(const std::string& target) {
  return fmt::format(".{}.tmp-", baseOf(target));
}

std::string tempName(const std::string& dir, const std::string& target) {
  return dir + "/" + tempPrefix(target) + randomSuffix();
}

// A name that tempName could have given for `target`.
bool isTempNameOf(std::string_view name, const std::string& target) {
  const std::string prefix = tempPrefix(target);
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 2 * kSuffixBytes) return false;
  for (char c : name.substr(prefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool folderRefusesNewFile(int code) {
  return code == EACCES || code == EPERM;
}

bool cannotRenameOver(int code) {
  // A file mounted on its own (a container's bind mount) or a folder that forbids it.
  return code == EBUSY || code == EXDEV || code == EACCES || code == EPERM;
}

// Rewrites the file in place: room for the new size first, so that a full disk or a size
// limit fails before a byte of the old text is overwritten; if writing fails after all, the
// old text is put back.
Status rewriteInPlace(const std::string& target, std::string_view data,
                      const std::string_view* expected) {
  Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) return fail(Error::fromErrno("open " + target, errno));
  auto old = readOpenFile(fd.get(), target);
  if (!old) return fail(old.error());
  if (expected != nullptr && *old != *expected) {
    return fail(Error::tagged(kSavedMeanwhile, "another program saved " + target + " meanwhile"));
  }
  const off_t newSize = static_cast<off_t>(data.size());
  const off_t oldSize = static_cast<off_t>(old->size());
  if (newSize > oldSize) {
    int rc = ::posix_fallocate(fd.get(), 0, newSize);
    if (rc == EOPNOTSUPP || rc == EINVAL) rc = ::ftruncate(fd.get(), newSize) == 0 ? 0 : errno;
    if (rc != 0) {
      (void)::ftruncate(fd.get(), oldSize);
      return fail(Error::fromErrno("write " + target, rc));
    }
  }
  Status st = writeAllAt(fd.get(), data, 0, target);
  if (st && ::ftruncate(fd.get(), newSize) != 0)
    st = fail(Error::fromErrno("write " + target, errno));
  if (st && ::fsync(fd.get()) != 0) st = fail(Error::fromErrno("sync " + target, errno));
  if (!st) {
    if (writeAllAt(fd.get(), *old, 0, target)) (void)::ftruncate(fd.get(), oldSize);
    return st;
  }
  if (int code = fd.close(); code != 0) return fail(Error::fromErrno("close " + target, code));
  return {};
}

Result<ReplacedBy> inPlace(const std::string& target, std::string_view data,
                           const std::string_view* expected) {
  if (auto st = rewriteInPlace(target, data, expected); !st) return fail(st.error());
  return ReplacedBy::InPlace;
}

// The new file's owner, bits and text, flushed to disk.
Status fillTemp(int fd, const std::optional<struct stat>& old, std::string_view data,
                const std::string& target) {
  if (old) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Not ours to give away (an unprivileged run): at least keep the group when allowed.
      (void)::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0) {
      return fail(Error::fromErrno("chmod temporary file for " + target, errno));
    }
  }
  if (auto w = writeAllAt(fd, data, 0, target); !w) return w;
  if (::fsync(fd) != 0) return fail(Error::fromErrno("sync " + target, errno));
  return {};
}

// A file without a name until it is complete, so that a kill mid-write leaves nothing behind;
// then named beside the target, ready to be renamed over it. Empty when the file system or
// the system offers no such file, and the caller writes a named one.
Result<std::optional<std::string>> completeUnnamedTemp(const std::string& dir,
                                                       const std::string& target,
                                                       const std::optional<struct stat>& old,
                                                       std::string_view data) {
  // A new file gets 0644 less the umask; an old one's bits are set in fillTemp.
  Fd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, old ? 0600 : 0644));
  if (fd.get() < 0) return std::optional<std::string>();
  if (auto st = fillTemp(fd.get(), old, data, target); !st) return fail(st.error());
  const std::string self = fmt::format("/proc/self/fd/{}", fd.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tmp = tempName(dir, target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (int code = fd.close(); code != 0) {
        ::unlink(tmp.c_str());
        return fail(Error::fromErrno("close " + target, code));
      }
      return std::optional<std::string>(std::move(tmp));
    }
    if (errno != EEXIST) break;
  }
  return std::optional<std::string>();  // no /proc to name it by
}

// The same with a name from the start, removed again on failure. A failure to create it keeps
// its errno kind, so the caller can tell a folder that refuses new files.
Result<std::string> completeNamedTemp(const std::string& dir, const std::string& target,
                                      const std::optional<struct stat>& old,
                                      std::string_view data) {
  std::string tmp;
  int fdNum = -1;
  for (int attempt = 0; attempt < 100 && fdNum < 0; ++attempt) {
    tmp = tempName(dir, target);
    fdNum = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0644);
    if (fdNum < 0 && errno != EEXIST) break;
  }
  if (fdNum < 0) return fail(Error::fromErrno("create temporary file in " + dir, errno));
  Fd fd(fdNum);
  Status st = fillTemp(fd.get(), old, data, target);
  if (int code = st ? fd.close() : 0; code != 0) {
    st = fail(Error::fromErrno("close " + target, code));
  }
  if (!st) {
    ::unlink(tmp.c_str());
    return fail(st.error());
  }
  return tmp;
}

Result<ReplacedBy> replaceResolved(const std::string& target, std::string_view data,
                                   const std::string_view* expected) {
  std::optional<struct stat> old;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(Error::fromErrno("write " + target, EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(Error("write " + target + ": not a regular file"));
    old = st;
  } else if (errno != ENOENT) {
    return fail(Error::fromErrno("stat " + target, errno));
  }

  HoldStopSignals hold;
  const std::string dir = folderOf(target);
  auto unnamed = completeUnnamedTemp(dir, target, old, data);
  if (!unnamed) return fail(unnamed.error());
  std::string tmp;
  if (*unnamed) {
    tmp = std::move(**unnamed);
  } else {
    auto named = completeNamedTemp(dir, target, old, data);
    if (!named) {
      const int code = named.error().errnoCode();
      if (old && folderRefusesNewFile(code) && ::access(target.c_str(), W_OK) == 0) {
        return inPlace(target, data, expected);
      }
      return fail(named.error());
    }
    tmp = std::move(*named);
  }

  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int code = errno;
    ::unlink(tmp.c_str());
    if (old && cannotRenameOver(code) && ::access(target.c_str(), W_OK) == 0) {
      return inPlace(target, data, expected);
    }
    return fail(Error::fromErrno("rename " + tmp + " to " + target, code));
  }
  // The rename itself must survive a crash; a folder that cannot be synced is no failure of
  // the write, which is complete.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) (void)::fsync(dirFd.get());
  return ReplacedBy::Rename;
}

}  // namespace

void ignoreFileSizeSignal() {
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGXFSZ, &ign, nullptr);
}

Result<std::string> resolveLinks(const std::string& path) {
  std::string cur = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0) {
      if (errno == ENOENT) return cur;  // a new file, or a link to one
      return fail(Error::fromErrno("stat " + cur, errno));
    }
    if (!S_ISLNK(st.st_mode)) return cur;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf);
    if (n < 0) return fail(Error::fromErrno("readlink " + cur, errno));
    std::string to(buf, static_cast<std::size_t>(n));
    cur = to.starts_with('/') ? to : folderOf(cur) + "/" + to;
  }
  return fail(Error::fromErrno("resolve " + path, ELOOP));
}

Status replaceFile(const std::string& path, std::string_view data) {
  auto resolved = resolveLinks(path);
  if (!resolved) return fail(resolved.error());
  auto how = replaceResolved(*resolved, data, nullptr);
  if (!how) return fail(how.error());
  return {};
}

Result<ReplacedBy> replaceFileExpecting(const std::string& path, std::string_view data,
                                        std::string_view expected) {
  auto resolved = resolveLinks(path);
  if (!resolved) return fail(resolved.error());
  return replaceResolved(*resolved, data, &expected);
}

void removeStaleTemporaryFiles(const std::string& target) {
  const std::string dir = folderOf(target);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    if (!isTempNameOf(e->d_name, target)) continue;
    const std::string name = dir + "/" + e->d_name;
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
      ::unlink(name.c_str());
    }
  }
  ::closedir(d);
}

}  // namespace keyloom
