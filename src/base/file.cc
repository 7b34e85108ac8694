#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace keyloom {

Result<std::string> readFile(const std::string& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(Error::fromErrno("open " + path, errno));
  auto data = readOpenFile(fd, path, limit);
  ::close(fd);
  return data;
}

Result<std::string> readOpenFile(int fd, const std::string& path, std::size_t limit) {
  std::string data;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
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

}  // namespace keyloom
