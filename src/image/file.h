#pragma once

// Opening an image file safely on any entry of the icons folder, and reading it in slices up to
// a limit.

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "base/error.h"

namespace keyloom::image {

// An image file opened for reading, safe on any entry: the entry is looked at first (a link is
// resolved to its target), only a regular file is opened, without blocking and without becoming
// the controlling terminal, and the opened file must be the one looked at, still regular. A
// FIFO or a device is never opened.
class ImageFile {
 public:
  // Fails with "not a regular file", "larger than 16 MiB" (more than `limit` bytes), or the
  // system's reason ("no such file or directory").
  static Result<ImageFile> open(const std::string& path, std::size_t limit);

  ImageFile(ImageFile&& other) noexcept;
  ImageFile& operator=(ImageFile&& other) noexcept;
  ~ImageFile();

  // Appends up to `most` more bytes to `into`: true once the whole file is in. A file that grew
  // past the limit meanwhile fails as a large one does.
  Result<bool> readSome(std::string& into, std::size_t most);

  const struct stat& status() const { return status_; }

 private:
  ImageFile(int fd, const struct stat& status, std::size_t limit)
      : fd_(fd), status_(status), limit_(limit) {}
  int fd_ = -1;
  struct stat status_ {};
  std::size_t limit_ = 0;
};

// "larger than 16 MiB" for a limit of 16 MiB.
std::string tooLongText(std::size_t limit);

}  // namespace keyloom::image
