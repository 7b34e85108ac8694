#include "image/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace keyloom::image {

namespace {

Error systemError(int code) {
  return Error::fromErrno("", code);
}

Error notRegular() {
  return Error("not a regular file");
}

}  // namespace

std::string tooLongText(std::size_t limit) {
  if (limit >= (std::size_t{1} << 20) && limit % (std::size_t{1} << 20) == 0) {
    return "larger than " + std::to_string(limit >> 20) + " MiB";
  }
  return "larger than " + std::to_string(limit) + " bytes";
}

Result<ImageFile> ImageFile::open(const std::string& path, std::size_t limit) {
  struct stat looked {};
  if (::lstat(path.c_str(), &looked) != 0) return fail(systemError(errno));
  std::string target = path;
  if (S_ISLNK(looked.st_mode)) {
    // Icons are often links into a shared folder: look at what the link ends at, and open that
    // path, whose last part is no link.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return fail(systemError(errno));
    target = resolved;
    std::free(resolved);
    if (::lstat(target.c_str(), &looked) != 0) return fail(systemError(errno));
  }
  if (!S_ISREG(looked.st_mode)) return fail(notRegular());
  // O_NONBLOCK and O_NOCTTY matter only if something else was swapped in after the look:
  // then the open neither hangs on a FIFO nor takes a terminal, and the check below refuses it.
  int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP) return fail(notRegular());
    return fail(systemError(errno));
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    int code = errno;
    ::close(fd);
    return fail(systemError(code));
  }
  if (!S_ISREG(opened.st_mode) || opened.st_dev != looked.st_dev ||
      opened.st_ino != looked.st_ino) {
    ::close(fd);
    return fail(notRegular());
  }
  if (opened.st_size < 0 || static_cast<std::uint64_t>(opened.st_size) > limit) {
    ::close(fd);
    return fail(tooLongText(limit));
  }
  return ImageFile(fd, opened, limit);
}

ImageFile::ImageFile(ImageFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_), limit_(other.limit_) {}

ImageFile& ImageFile::operator=(ImageFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
    limit_ = other.limit_;
  }
  return *this;
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<bool> ImageFile::readSome(std::string& into, std::size_t most) {
  if (fd_ < 0) return true;
  const std::size_t start = into.size();
  // One byte past the limit tells a file that grew from one that ends there.
  std::size_t room = limit_ + 1 - std::min(start, limit_ + 1);
  // The buffer is made only as large as the file said it was (and one byte to see its end).
  const auto expected = static_cast<std::size_t>(status_.st_size);
  const std::size_t rest = expected > start ? expected - start + 1 : 4096;
  std::size_t want = std::min({most, room, rest});
  if (want == 0) want = 1;
  into.resize(start + want);
  for (;;) {
    ssize_t n = ::read(fd_, into.data() + start, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      into.resize(start);
      return fail(systemError(code));
    }
    into.resize(start + static_cast<std::size_t>(n));
    if (into.size() > limit_) return fail(tooLongText(limit_));
    if (n == 0) {
      ::close(fd_);
      fd_ = -1;
      return true;
    }
    return false;
  }
}

}  // namespace keyloom::image
