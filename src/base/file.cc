/*
 * Wraps POSIX descriptor calls, turning errno into Error values and restarting reads, writes,
 * syncs and truncations that a signal interrupted. Both path readers open a descriptor, hand it to
 * readOpenFile and close it whatever the outcome; the regular one opens through openRegular.
 * createNewFile resolves links, creates exclusively and passes the text to writeAll, removing its
 * file again when the write or the close fails. The functions share no state; only randomName
 * keeps a counter, for its fallback.
 */
#include "base/file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "base/atomic_file.h"

namespace keyloom {

Result<std::string> readFile(const std::string& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(Error::fromErrno("open " + path, errno));
  auto data = readOpenFile(fd, path, limit);
  ::close(fd);
  return data;
}

namespace {

// What a file that is no regular one is, for the message; empty for the regular ones and folders.
std::string_view otherKind(mode_t mode) {
  if (S_ISREG(mode) || S_ISDIR(mode)) return {};
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "of an unknown kind";
}

Error notRegular(const std::string& path, std::string_view kind) {
  return Error("open " + path + ": not a regular file but " + std::string(kind));
}

}  // namespace

Result<int> openRegular(const std::string& path, const std::string& name) {
  struct stat st {};
  // A failed stat is not reported here: the open below meets the same path and gives the error.
  if (::stat(path.c_str(), &st) == 0) {
    if (auto kind = otherKind(st.st_mode); !kind.empty()) return fail(notRegular(name, kind));
  }
  // O_NONBLOCK keeps the open from waiting for a writer if a pipe has taken the path, and O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(Error::fromErrno("open " + name, errno));
  // Swapped for a pipe between the look and the open.
  if (::fstat(fd, &st) == 0) {
    if (auto kind = otherKind(st.st_mode); !kind.empty()) {
      ::close(fd);
      return fail(notRegular(name, kind));
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Result<std::string> readRegularFile(const std::string& path, std::size_t limit) {
  auto fd = openRegular(path, path);
  if (!fd) return fail(fd.error());
  auto data = readOpenFile(*fd, path, limit);
  ::close(*fd);
  return data;
}

Result<std::string> readOpenFile(int fd, const std::string& path, std::size_t limit) {
  std::string data;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // The size is only a hint, capped by the limit; the loop below reads until end of file however
    // long the file turns out.
    data.reserve(std::min(static_cast<size_t>(st.st_size), limit));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::fromErrno("read " + path, errno));
    }
    if (n == 0) break;
    // data never grows past limit, so the subtraction cannot wrap, as adding n to the size could
    // with SIZE_MAX. With limit 10 and 8 bytes held, a read of 3 exceeds the 2 left and fails.
    if (static_cast<size_t>(n) > limit - data.size()) {
      return fail(Error::fromErrno("read " + path, EFBIG));
    }
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

Status writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::fromErrno("", errno));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void print(int fd, std::string_view text) {
  (void)writeAll(fd, text);
}

int UniqueFd::close() {
  // Given up before the close, so the destructor cannot close the same number again, even when
  // this close fails.
  int fd = release();
  return ::close(fd) == 0 ? 0 : errno;
}

Status writeAllAt(int fd, std::string_view data, off_t at, const std::string& what) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::fromErrno("write " + what, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    // The offset moves with the text, so after a short write of 3 bytes at 10 the rest goes to 13.
    at += n;
  }
  return {};
}

Status syncFile(int fd, const std::string& what) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fail(Error::fromErrno("sync " + what, errno));
  }
  return {};
}

Status truncateFile(int fd, off_t size, const std::string& what) {
  while (::ftruncate(fd, size) != 0) {
    if (errno != EINTR) return fail(Error::fromErrno("truncate " + what, errno));
  }
  return {};
}

std::string randomName() {
  unsigned char bytes[kRandomNameLength / 2];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only the name's uniqueness is at stake, and O_EXCL (or link) guards that.
    static unsigned counter = 0;
    unsigned v = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    // Each byte takes the low 8 bits after a further shift by 5, so neighbouring bytes share bits.
    for (auto& b : bytes) b = static_cast<unsigned char>(v >>= 5);
  }
  std::string s;
  for (unsigned char b : bytes) s += fmt::format("{:02x}", b);
  return s;
}

Status makeFolders(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(Error::fromErrno("mkdir " + path, ENOTDIR));
  }
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  // For "/a/b/" end is 4 and start 3, so the parent is "/a". A start of 0 or 1 means the parent is
  // the current folder or the root, which ends the recursion.
  if (start > 1) {
    if (auto parent = makeFolders(path.substr(0, start - 1), mode); !parent) return parent;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    // Kept because the lstat below may overwrite errno.
    int code = errno;
    // Someone else may have made it in the meantime.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(Error::fromErrno("mkdir " + path, code));
  }
  return {};
}

Result<bool> createNewFile(const std::string& path, std::string_view text, mode_t mode) {
  // O_EXCL refuses a link as the last element even when it points nowhere, so links are resolved
  // first; if that fails, the path is tried as given.
  auto resolved = resolveLinks(path);
  const std::string target = resolved ? *resolved : path;
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return fail(Error::fromErrno("open " + path, errno));
  }
  if (auto st = writeAll(fd, text); !st) {
    ::close(fd);
    ::unlink(target.c_str());
    // writeAll names no operation, so the message is built anew from its errno code.
    return fail(Error::fromErrno("write " + path, st.error().errnoCode()));
  }
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(target.c_str());
    return fail(Error::fromErrno("close " + path, code));
  }
  return true;
}

}  // namespace keyloom
