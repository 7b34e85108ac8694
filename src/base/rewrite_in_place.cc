#include "base/rewrite_in_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/atomic_file.h"
#include "base/environment.h"
#include "base/file.h"
#include "base/paths.h"

namespace keyloom {
namespace {

// The first byte at which the two texts differ.
std::size_t firstChange(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// A comment line that fills the new text up to `size` bytes, so that a reader between the write
// and the shrink reads the new text (a comment after its last line break changes no value);
// empty when the new text ends without a line break.
std::string paddingTo(std::string_view data, std::size_t size) {
  if (data.size() >= size || !data.ends_with('\n')) return {};
  std::string pad(size - data.size(), ' ');
  pad[0] = '#';
  if (pad.size() > 1) pad.back() = '\n';
  return pad;
}

// Where the old text of a file that could not be put back is kept: the user's state folder,
// else the temporary one. Empty when neither takes it.
std::string keepCopy(const std::string& target, std::string_view text) {
  std::vector<std::string> folders;
  if (const auto state = environmentValue("XDG_STATE_HOME"); state.starts_with('/')) {
    folders.push_back(std::string(state) + "/keyloom");
  } else if (const auto home = environmentValue("HOME"); home.starts_with('/')) {
    folders.push_back(std::string(home) + "/.local/state/keyloom");
  }
  const auto tmp = environmentValue("TMPDIR");
  folders.push_back(tmp.starts_with('/') ? std::string(tmp) : std::string("/tmp"));
  for (const std::string& dir : folders) {
    if (!makeFolders(dir, 0700)) continue;
    const std::string name = dir + "/" + std::string(pathBase(target)) + ".old-" + randomName();
    if (auto made = createNewFile(name, text, 0600); made && *made) return name;
  }
  return {};
}

}  // namespace

Status rewriteInPlace(const std::string& target, std::string_view data,
                      const std::string_view* expected, const ReplaceHooks& hooks) {
  UniqueFd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(Error::fromErrno("open " + target, errno));
  auto old = readOpenFile(fd.get(), target);
  if (!old) return fail(old.error());
  if (expected != nullptr && *old != *expected) {
    return fail(Error::tagged(kSavedMeanwhile, "another program saved " + target + " meanwhile"));
  }
  const std::size_t from = firstChange(*old, data);
  if (from == old->size() && from == data.size()) return {};
  if (data.size() > old->size()) {
    const int rc =
        ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) ? errno : 0;
    // A file system without reservations leaves the size check to the write itself.
    if (rc != 0 && rc != EOPNOTSUPP && rc != ENOSYS && rc != EINTR) {
      return fail(Error::fromErrno("write " + target, rc));
    }
  }
  hooks.reached("in place: room reserved");
  const std::string tail = std::string(data.substr(from)) + paddingTo(data, old->size());
  Status st = writeAllAt(fd.get(), tail, static_cast<off_t>(from), target);
  if (st) hooks.reached("in place: written");
  if (st && data.size() < old->size()) {
    st = syncFile(fd.get(), target);
    if (st) st = truncateFile(fd.get(), static_cast<off_t>(data.size()), target);
  }
  if (st) st = syncFile(fd.get(), target);
  if (!st) {
    // Back to the old text: its bytes from the first change, its size, then a look whether
    // the file holds it again.
    (void)writeAllAt(fd.get(), std::string_view(*old).substr(from), static_cast<off_t>(from),
                     target);
    (void)truncateFile(fd.get(), static_cast<off_t>(old->size()), target);
    (void)syncFile(fd.get(), target);
    auto now = ::lseek(fd.get(), 0, SEEK_SET) == 0 ? readOpenFile(fd.get(), target)
                                                   : Result<std::string>(fail(""));
    if (now && *now == *old) return st;
    const std::string copy = keepCopy(target, *old);
    if (copy.empty()) {
      return fail(Error::wrap(target + " could not be put back as it was, and no copy of its old "
                                       "text could be kept",
                              st.error()));
    }
    return fail(Error::wrap(
        target + " could not be put back as it was; its old text is kept in " + copy, st.error()));
  }
  // Synced: the new text is the file's, whatever the close says, and the descriptor is gone.
  (void)fd.close();
  return {};
}

}  // namespace keyloom
