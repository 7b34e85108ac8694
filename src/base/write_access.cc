#include "base/write_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"

namespace keyloom {
namespace {

bool mayWrite(const std::string& path, int how) {
  return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

// Whether a new file of this process could be given the old one's owner and group: only root
// changes an owner, and others only to a group they belong to.
bool canKeepOwner(const struct stat& st) {
  if (::geteuid() == 0) return true;
  if (st.st_uid != ::geteuid()) return false;
  if (st.st_gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n < 0) return true;  // cannot tell
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  if (::getgroups(n, groups.data()) < 0) return true;
  return std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
}

}  // namespace

Result<std::optional<struct stat>> replaceableTarget(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<struct stat>();
    return fail(Error::fromErrno("stat " + target, errno));
  }
  if (S_ISDIR(st.st_mode)) return fail(Error::fromErrno("write " + target, EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(Error("write " + target + ": not a regular file"));
  if ((st.st_mode & S_IWUSR) == 0) {
    return fail(
        fmt::format("write {}: the file is read-only (mode {:04o}); give its owner write "
                    "permission to change it",
                    target, st.st_mode & 07777));
  }
  return std::optional<struct stat>(st);
}

Error otherOwnerError(std::string_view tag, const std::string& target, const struct stat& st) {
  // Numbers, not names: the program is linked statically, without the name services.
  return Error::tagged(tag, fmt::format("write {}: it belongs to user {}, group {}, which a new "
                                        "file in its place could not keep",
                                        target, st.st_uid, st.st_gid));
}

Status checkReplaceable(const std::string& path) {
  auto target = resolveLinks(path);
  if (!target) return fail(target.error());
  auto old = replaceableTarget(*target);
  if (!old) return fail(old.error());
  if (!*old || mayWrite(*target, W_OK)) return {};  // created, or rewritten in place at worst
  const std::filesystem::path parent = std::filesystem::path(*target).parent_path();
  const std::string dir = parent.empty() ? std::string(".") : parent.string();
  if (!mayWrite(dir, W_OK | X_OK)) {
    return fail(Error::fromErrno(fmt::format("create temporary file in {}", dir), EACCES));
  }
  if (!canKeepOwner(**old)) return fail(otherOwnerError("", *target, **old));
  return {};
}

}  // namespace keyloom
