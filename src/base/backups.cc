/*
 * Keeps earlier texts of a file as separate files in one folder, with the file names as the only
 * index. keepBackup and listBackups both start from the prefix that namePrefix computes from the
 * identity, so callers get the identity from backupIdentity first; a differently spelled path
 * would find nothing. keepBackup lists what is there to choose a later moment, then creates the
 * copy exclusively, and pruneBackups lists again and unlinks from the old end. Nothing is held in
 * memory between calls.
 */
#include "base/backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "base/atomic_file.h"
#include "base/environment.h"
#include "base/file.h"
#include "base/paths.h"

namespace keyloom {
namespace {

// Long enough to tell files apart by eye; the rest of the name must fit NAME_MAX.
constexpr std::size_t kReadableMax = 120;

// 32-bit FNV-1a, with the product wrapping at 32 bits. The value is part of the names on disk, so
// a change here would cut off the backups already kept.
std::uint32_t fnv32(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// "home_ann_.config_keyloom_config.yaml.1a2b3c4d.": the path, readable, and what tells apart
// paths that read alike.
std::string namePrefix(const std::string& identity) {
  std::string readable;
  for (char c : std::string_view(identity).substr(identity.starts_with('/') ? 1 : 0)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    // One underscore for each other byte: "/a/b" and "/a_b" both read "a_b", and only the hash
    // separates them.
    readable.push_back(plain ? c : '_');
  }
  // The front is cut, because the end of a path holds the file's own name. At most 120 bytes here,
  // 10 for the hash and its dots, 27 for the moment and 22 for the rest make 179.
  if (readable.size() > kReadableMax) readable.erase(0, readable.size() - kReadableMax);
  // Hashes the whole identity, including what was cut or replaced above.
  return fmt::format("{}.{:08x}.", readable, fnv32(identity));
}

// "2026-12-20T17-34-05.123456Z": sorts as the moments do, and holds no colon.
std::string momentInName(std::int64_t micros) {
  const std::time_t secs = static_cast<std::time_t>(micros / 1000000);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros % 1000000);
}

// Whole seconds only, so two backups from one second look alike here; `micros` still tells them
// apart.
std::string momentShown(std::int64_t micros) {
  const std::time_t secs = static_cast<std::time_t>(micros / 1000000);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<std::int64_t> parseMoment(std::string_view s) {
  std::tm tm{};
  int us = 0;
  const std::string text(s);
  int used = 0;
  // %n does not count towards the 7 and is reached only after the Z has matched. A missing Z
  // leaves `used` at 0, and trailing text makes it smaller than the size, so both are refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d-%2d-%2d.%6dZ%n", &tm.tm_year, &tm.tm_mon,
                  &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &us, &used) != 7 ||
      static_cast<std::size_t>(used) != text.size()) {
    return std::nullopt;
  }
  // A tm counts years from 1900 and months from 0; this reverses what momentInName added.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC, as gmtime_r wrote them; mktime would shift them by the local
  // zone.
  return static_cast<std::int64_t>(::timegm(&tm)) * 1000000 + us;
}

std::optional<Backup> parseName(const std::string& folder, std::string_view name,
                                std::string_view prefix) {
  constexpr std::string_view ext = ".yaml";
  if (!name.starts_with(prefix) || !name.ends_with(ext)) return std::nullopt;
  std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
  // The last dot, since the moment has one of its own before the microseconds.
  const std::size_t dot = middle.rfind('.');
  if (dot == std::string_view::npos || middle.size() - dot - 1 != 16) return std::nullopt;
  auto micros = parseMoment(middle.substr(0, dot));
  if (!micros) return std::nullopt;
  char* end = nullptr;
  const std::string hex(middle.substr(dot + 1));
  const unsigned long long after = std::strtoull(hex.c_str(), &end, 16);
  // Stopping short of the end means that a character was not a hex digit.
  if (end != hex.c_str() + hex.size()) return std::nullopt;
  return Backup{folder + "/" + std::string(name), momentShown(*micros), *micros,
                static_cast<std::uint64_t>(after)};
}

std::int64_t nowMicros() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A new file holding `text`, 0600 whatever the umask, on disk before it counts.
Result<bool> writePrivateFile(const std::string& path, std::string_view text) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    // A taken name is no error but false, so that keepBackup can try the next moment.
    if (errno == EEXIST) return false;
    return fail(Error::fromErrno("open " + path, errno));
  }
  // The caller's errno arrives by value, so the close and unlink here cannot overwrite it.
  auto undo = [&](std::string_view op, int code) {
    ::close(fd);
    ::unlink(path.c_str());
    return fail(Error::fromErrno(std::string(op) + " " + path, code));
  };
  // The umask can take bits away from the mode given to open; fchmod sets them exactly.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return undo("chmod", errno);
  if (auto st = writeAll(fd, text); !st) return undo("write", st.error().errnoCode());
  if (::fsync(fd) != 0) return undo("sync", errno);
  // Not through undo, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(path.c_str());
    return fail(Error::fromErrno("close " + path, code));
  }
  return true;
}

}  // namespace

std::string backupFolder() {
  std::string base(environmentValue("XDG_STATE_HOME"));
  if (base.empty()) base = joinPath({environmentValue("HOME"), ".local", "state"});
  return joinPath({base, "keyloom", "backups"});
}

Result<std::string> backupIdentity(const std::string& path) {
  auto resolved = resolveLinks(path);
  if (!resolved) return fail(resolved.error());
  std::string dir = pathDir(*resolved);
  const std::string_view base = pathBase(*resolved);
  char buf[PATH_MAX];
  // Only the folder goes through realpath, so a file that does not exist yet gets an identity too.
  if (::realpath(dir.c_str(), buf) != nullptr) return joinPath({buf, base});
  // The folder could not be resolved: an absolute path is cleaned as text, a relative one is put
  // after the working folder.
  if (resolved->starts_with('/')) return cleanPath(*resolved);
  if (::getcwd(buf, sizeof buf) == nullptr) return fail(Error::fromErrno("getcwd", errno));
  return joinPath({buf, *resolved});
}

std::uint64_t textFingerprint(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

Result<std::vector<Backup>> listBackups(const std::string& folder, const std::string& identity) {
  std::vector<Backup> out;
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return out;
    return fail(Error::fromErrno("open " + folder, errno));
  }
  const std::string prefix = namePrefix(identity);
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    // Backups of other files and foreign names yield nothing and are skipped.
    if (auto b = parseName(folder, e->d_name, prefix)) out.push_back(std::move(*b));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const Backup& a, const Backup& b) {
    // Two writers can share a microsecond with different fingerprints; the path then keeps the
    // order fixed.
    return a.micros != b.micros ? a.micros < b.micros : a.path < b.path;
  });
  return out;
}

Result<Backup> keepBackup(const std::string& folder, const std::string& identity,
                          std::string_view before, std::string_view after) {
  if (auto st = makeFolders(folder, S_IRWXU); !st) return fail(st.error());
  // Private even when the folder was there already.
  if (::chmod(folder.c_str(), S_IRWXU) != 0) {
    return fail(Error::fromErrno("chmod " + folder, errno));
  }
  auto existing = listBackups(folder, identity);
  if (!existing) return fail(existing.error());
  // Always the newest, even when the clock has gone back since the last one.
  std::int64_t micros = nowMicros();
  // If the newest is at 5000000 and the clock now says 4000000, this takes 5000001.
  if (!existing->empty()) micros = std::max(micros, existing->back().micros + 1);
  const std::string prefix = namePrefix(identity);
  const std::uint64_t fp = textFingerprint(after);
  // Another process may create the same name after the listing; each further try moves one
  // microsecond on.
  for (int tries = 0; tries < 100; ++tries, ++micros) {
    std::string name = fmt::format("{}{}.{:016x}.yaml", prefix, momentInName(micros), fp);
    std::string path = folder + "/" + name;
    auto made = writePrivateFile(path, before);
    if (!made) return fail(made.error());
    if (*made) return Backup{std::move(path), momentShown(micros), micros, fp};
  }
  return fail(Error::fromErrno("create a backup in " + folder, EEXIST));
}

Status pruneBackups(const std::string& folder, const std::string& identity, std::size_t keep) {
  auto all = listBackups(folder, identity);
  if (!all) return fail(all.error());
  if (all->size() <= keep) return {};
  // Oldest first: with 23 backups and `keep` 20, indexes 0, 1 and 2 go.
  for (std::size_t i = 0; i + keep < all->size(); ++i) {
    // One that is already gone, perhaps through another process, counts as removed.
    if (::unlink((*all)[i].path.c_str()) != 0 && errno != ENOENT) {
      return fail(Error::fromErrno("remove " + (*all)[i].path, errno));
    }
  }
  return {};
}

}  // namespace keyloom
