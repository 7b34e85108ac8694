#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/file.h"
#include "base/paths.h"
#include "base/rewrite_in_place.h"
#include "base/write_access.h"

namespace keyloom {
namespace {

enum class ReplacedBy { Rename, InPlace };

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Signals from outside wait while the file is replaced: blocked signals stay pending and are
// delivered when the old mask comes back, after the new file is in place or the temporary one
// is gone. All of them but those a fault of the program itself raises, which cannot wait:
// every signal that ends the program by default (SIGUSR1, SIGALRM, SIGPIPE, real-time ones …)
// is held, and so is a stop.
class HoldStopSignals {
 public:
  HoldStopSignals() {
    sigset_t stops;
    sigfillset(&stops);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
      sigdelset(&stops, fault);
    }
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

std::string tempPrefix(const std::string& target) {
  return fmt::format(".{}.tmp-", pathBase(target));
}

std::string tempName(const std::string& dir, const std::string& target) {
  return dir + "/" + tempPrefix(target) + randomName();
}

// A name that tempName could have given for `target`.
bool isTempNameOf(std::string_view name, const std::string& target) {
  const std::string prefix = tempPrefix(target);
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kRandomNameLength) return false;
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

Status renameOver(const std::string& from, const std::string& to) {
  while (::rename(from.c_str(), to.c_str()) != 0) {
    if (errno != EINTR) return fail(Error::fromErrno("rename " + from + " to " + to, errno));
  }
  return {};
}

Result<ReplacedBy> inPlace(const std::string& target, std::string_view data,
                           const std::string_view* expected, const ReplaceHooks& hooks) {
  if (auto st = rewriteInPlace(target, data, expected, hooks); !st) return fail(st.error());
  return ReplacedBy::InPlace;
}

constexpr std::string_view kOtherOwner = "other owner";

// The file that a caller read, through its descriptor, and the text it read.
struct Held {
  int fd;
  std::string_view text;
};

// Removes what a replace no longer needs; one that stays is told of, for the next replace
// removes it (removeStaleTemporaryFiles).
void removeLeftover(const std::string& name, const ReplaceHooks& hooks) {
  if (name.empty() || ::unlink(name.c_str()) == 0 || errno == ENOENT) return;
  hooks.warning(fmt::format("warning: could not remove {}: {}\n", name, std::strerror(errno)));
}

Result<std::string> readHeld(const Held& held, const std::string& target) {
  if (::lseek(held.fd, 0, SEEK_SET) != 0) return fail(Error::fromErrno("read " + target, errno));
  return readOpenFile(held.fd, target);
}

// An editor that saves in place (truncate, then write) may have written to the file that was
// read, which the path no longer names: it is renamed back, so that its text, and whatever
// the editor writes to it yet, is the file's. Where no second name could be kept, the text it
// holds once it stops changing is written back instead.
Status putBackWhenSavedMeanwhile(const Held& held, const std::string& target,
                                 const std::string& kept, const ReplaceHooks& hooks) {
  auto now = readHeld(held, target);
  hooks.reached("checked");
  if (!now || *now == held.text) return {};
  const std::string saved = "another program saved " + target + " while it was written";
  Status back;
  if (!kept.empty()) {
    back = renameOver(kept, target);
  } else {
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         std::chrono::steady_clock::now() < deadline;) {
      const timespec pause{0, 20'000'000};
      ::nanosleep(&pause, nullptr);
      auto again = readHeld(held, target);
      if (!again) break;
      if (*again == *now && !now->empty()) break;
      now = std::move(again);
    }
    back = replaceFile(target, *now, hooks);
  }
  if (!back) {
    return fail(Error::tagged(kSavedMeanwhile, saved + ", and its text could not be put back: " +
                                                   back.error().message()));
  }
  return fail(Error::tagged(kSavedMeanwhile, saved + "; its text was put back"));
}

// The new file's owner, bits and text, flushed to disk. A file that cannot keep the old one's
// owner and group fails with the tag kOtherOwner.
Status fillTemp(int fd, const std::optional<struct stat>& old, std::string_view data,
                const std::string& target) {
  if (old) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      return fail(otherOwnerError(kOtherOwner, target, *old));
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0) {
      return fail(Error::fromErrno("chmod temporary file for " + target, errno));
    }
  }
  if (auto w = writeAllAt(fd, data, 0, target); !w) return w;
  return syncFile(fd, target);
}

// A file without a name until it is complete, so that a kill mid-write leaves nothing behind;
// then named beside the target, ready to be renamed over it. Empty when the file system or
// the system offers no such file, and the caller writes a named one.
Result<std::optional<std::string>> completeUnnamedTemp(const std::string& dir,
                                                       const std::string& target,
                                                       const std::optional<struct stat>& old,
                                                       std::string_view data) {
  // A new file gets 0644 less the umask; an old one's bits are set in fillTemp.
  UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, old ? 0600 : 0644));
  if (fd.get() < 0) return std::optional<std::string>();
  if (auto st = fillTemp(fd.get(), old, data, target); !st) return fail(st.error());
  const std::string self = fmt::format("/proc/self/fd/{}", fd.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tmp = tempName(dir, target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (int code = fd.close(); code != 0 && code != EINTR) {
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
  UniqueFd fd(fdNum);
  Status st = fillTemp(fd.get(), old, data, target);
  // The descriptor is gone after an interrupted close too, and the text was synced before.
  if (int code = st ? fd.close() : 0; code != 0 && code != EINTR) {
    st = fail(Error::fromErrno("close " + target, code));
  }
  if (!st) {
    ::unlink(tmp.c_str());
    return fail(st.error());
  }
  return tmp;
}

// A second name for the file about to be replaced, so that it can be put back as it is, with
// whatever a program that has it open writes to it later. Empty where links are not made.
std::string keepOldName(const std::string& dir, const std::string& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = tempName(dir, target);
    if (::link(target.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

Result<ReplacedBy> replaceResolved(const std::string& target, std::string_view data,
                                   const Held* held, const ReplaceHooks& hooks) {
  const std::string_view* expected = held != nullptr ? &held->text : nullptr;
  auto looked = replaceableTarget(target);
  if (!looked) return fail(looked.error());
  const std::optional<struct stat> old = *looked;

  HoldStopSignals hold;
  const std::string dir = folderOf(target);
  // Where a new file cannot take the old one's place, the old one is rewritten, if it may be.
  auto fallBack = [&](const Error& why, bool applies) -> Result<ReplacedBy> {
    if (old && applies && ::access(target.c_str(), W_OK) == 0)
      return inPlace(target, data, expected, hooks);
    return fail(why);
  };
  auto unnamed = completeUnnamedTemp(dir, target, old, data);
  if (!unnamed) return fallBack(unnamed.error(), unnamed.error().hasTag(kOtherOwner));
  std::string tmp;
  if (*unnamed) {
    tmp = std::move(**unnamed);
  } else {
    auto named = completeNamedTemp(dir, target, old, data);
    if (!named) {
      return fallBack(named.error(), named.error().hasTag(kOtherOwner) ||
                                         folderRefusesNewFile(named.error().errnoCode()));
    }
    tmp = std::move(*named);
  }

  const std::string kept = held != nullptr ? keepOldName(dir, target) : std::string();
  hooks.reached("temporary file written");
  if (auto st = renameOver(tmp, target); !st) {
    removeLeftover(tmp, hooks);
    removeLeftover(kept, hooks);
    return fallBack(st.error(), cannotRenameOver(st.error().errnoCode()));
  }
  hooks.reached("renamed");
  Status outcome;
  if (held != nullptr) outcome = putBackWhenSavedMeanwhile(*held, target, kept, hooks);
  removeLeftover(kept, hooks);
  // The rename itself must survive a crash; a folder that cannot be synced is no failure of
  // the write, which is complete.
  UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) (void)::fsync(dirFd.get());
  if (!outcome) return fail(outcome.error());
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

Status replaceFile(const std::string& path, std::string_view data, const ReplaceHooks& hooks) {
  auto resolved = resolveLinks(path);
  if (!resolved) return fail(resolved.error());
  auto how = replaceResolved(*resolved, data, nullptr, hooks);
  if (!how) return fail(how.error());
  return {};
}

Status replaceReadFile(const std::string& path, std::string_view data, int fd,
                       std::string_view text, const ReplaceHooks& hooks) {
  auto resolved = resolveLinks(path);
  if (!resolved) return fail(resolved.error());
  const Held held{fd, text};
  auto how = replaceResolved(*resolved, data, &held, hooks);
  if (!how) return fail(how.error());
  return {};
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
