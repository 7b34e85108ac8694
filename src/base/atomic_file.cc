#include "base/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

#include <fmt/format.h>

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

// A file-size limit must turn into EFBIG from write(), not into a signal that kills the
// program with the temporary file still on disk.
class IgnoreFileSizeSignal {
 public:
  IgnoreFileSizeSignal() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    saved_ = ::sigaction(SIGXFSZ, &ign, &old_) == 0;
  }
  ~IgnoreFileSizeSignal() {
    if (saved_) ::sigaction(SIGXFSZ, &old_, nullptr);
  }
  IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
  IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

 private:
  struct sigaction old_ {};
  bool saved_ = false;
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
  // Closes and reports the close's own failure (a delayed write error on some file systems).
  int close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

Status writeAll(int fd, std::string_view data, off_t at, const std::string& what) {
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

Result<std::string> readAll(int fd, const std::string& what) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::fromErrno("read " + what, errno));
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::string randomSuffix() {
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only the name's uniqueness is at stake, and O_EXCL guards that.
    static unsigned counter = 0;
    unsigned v = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (auto& b : bytes) b = static_cast<unsigned char>(v >>= 5);
  }
  std::string s;
  for (unsigned char b : bytes) s += fmt::format("{:02x}", b);
  return s;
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
Status rewriteInPlace(const std::string& target, std::string_view data) {
  Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) return fail(Error::fromErrno("open " + target, errno));
  auto old = readAll(fd.get(), target);
  if (!old) return fail(old.error());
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
  Status st = writeAll(fd.get(), data, 0, target);
  if (st && ::ftruncate(fd.get(), newSize) != 0)
    st = fail(Error::fromErrno("write " + target, errno));
  if (st && ::fsync(fd.get()) != 0) st = fail(Error::fromErrno("sync " + target, errno));
  if (!st) {
    if (writeAll(fd.get(), *old, 0, target)) (void)::ftruncate(fd.get(), oldSize);
    return st;
  }
  if (int code = fd.close(); code != 0) return fail(Error::fromErrno("close " + target, code));
  return {};
}

}  // namespace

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
  const std::string& target = *resolved;

  std::optional<struct stat> old;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(Error::fromErrno("write " + target, EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(Error("write " + target + ": not a regular file"));
    old = st;
  } else if (errno != ENOENT) {
    return fail(Error::fromErrno("stat " + target, errno));
  }

  IgnoreFileSizeSignal noSignal;
  const std::string dir = folderOf(target);
  std::string tmp;
  int fdNum = -1;
  for (int attempt = 0; attempt < 100 && fdNum < 0; ++attempt) {
    tmp = dir + "/." + baseOf(target) + ".tmp-" + randomSuffix();
    // A new file gets 0644 less the umask; an old one's bits are set below, whatever the umask.
    fdNum = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0644);
    if (fdNum < 0 && errno != EEXIST) break;
  }
  if (fdNum < 0) {
    int code = errno;
    if (old && folderRefusesNewFile(code) && ::access(target.c_str(), W_OK) == 0) {
      return rewriteInPlace(target, data);
    }
    return fail(Error::fromErrno("create temporary file in " + dir, code));
  }

  Fd fd(fdNum);
  auto discard = [&](Error e) -> Status {
    ::unlink(tmp.c_str());
    return fail(std::move(e));
  };
  if (old) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
      // Not ours to give away (an unprivileged run): at least keep the group when allowed.
      (void)::fchown(fd.get(), static_cast<uid_t>(-1), old->st_gid);
    }
    if (::fchmod(fd.get(), old->st_mode & 07777) != 0) {
      return discard(Error::fromErrno("chmod " + tmp, errno));
    }
  }
  if (auto w = writeAll(fd.get(), data, 0, target); !w) return discard(w.error());
  if (::fsync(fd.get()) != 0) return discard(Error::fromErrno("sync " + target, errno));
  if (int code = fd.close(); code != 0) return discard(Error::fromErrno("close " + target, code));

  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int code = errno;
    ::unlink(tmp.c_str());
    if (old && cannotRenameOver(code) && ::access(target.c_str(), W_OK) == 0) {
      return rewriteInPlace(target, data);
    }
    return fail(Error::fromErrno("rename " + tmp + " to " + target, code));
  }
  // The rename itself must survive a crash; a folder that cannot be synced is no failure of
  // the write, which is complete.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) (void)::fsync(dirFd.get());
  return {};
}

}  // namespace keyloom
