#include "wizard/setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>

#include "base/atomic_file.h"
#include "base/file.h"
#include "base/paths.h"
#include "config/config.h"
#include "defaults/defaults.h"
#include "yaml/emit.h"

namespace keyloom::wizard {
namespace {

Status mkdirAll(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(Error::fromErrno("mkdir " + path, ENOTDIR));
  }
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  if (start > 1) {
    if (auto parent = mkdirAll(path.substr(0, start - 1), mode); !parent) return parent;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    int code = errno;
    // Someone else may have made it in the meantime.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(Error::fromErrno("mkdir " + path, code));
  }
  return {};
}

bool missing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Writes a new file; false when something appeared at the path after the status query, which
// is then left alone. A link to a file not made yet is followed, as any write through it would
// be: the file appears where the link points and the link stays a link. A file that could not
// be written whole is removed again, so the next run makes it afresh instead of keeping a
// broken one.
Result<bool> createFile(const std::string& path, std::string_view text) {
  auto resolved = resolveLinks(path);
  const std::string target = resolved ? *resolved : path;
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return fail(Error::fromErrno("open " + path, errno));
  }
  if (auto st = writeAll(fd, text); !st) {
    ::close(fd);
    ::unlink(target.c_str());
    return fail(Error::fromErrno("write " + path, st.error().errnoCode()));
  }
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(target.c_str());
    return fail(Error::fromErrno("close " + path, code));
  }
  return true;
}

Status createIfMissing(const std::string& path, std::string_view text, const LineWriter& report) {
  if (!missing(path)) return {};
  auto made = createFile(path, text);
  if (!made) return fail(std::move(made.error()));
  if (*made) report(fmt::format("Created {}\n", path));
  return {};
}

// The icons_dir value. Load resolves a relative value against the configuration file's folder,
// so a folder relative to the working folder is written absolute; a value that YAML would read
// back as something else is written double-quoted.
std::string iconsDirValue(const std::string& cfgPath, const std::string& iconsDir) {
  std::string value = iconsDir;
  if (!value.starts_with('/') && pathDir(cfgPath) != ".") {
    if (char* cwd = ::getcwd(nullptr, 0)) {
      value = joinPath({cwd, iconsDir});
      std::free(cwd);
    }
  }
  // No YAML form holds a path that is not UTF-8 (a folder named in Latin-1), and a file holding
  // it would never load. "icons" alone names the same folder, read against the file's own.
  if (!yaml::representable(value)) return "icons";
  return yaml::plainOrQuoted(value);
}

}  // namespace

std::string defaultConfigText(const std::string& cfgPath) {
  std::string iconsDir = joinPath({pathDir(cfgPath), "icons"});
  return fmt::format(
      "# keyloom configuration\n"
      "icons_dir: {}\n"
      "brightness: 70\n"
      "\n"
      "device:\n"
      "  vendor_id: 0x0fd9\n"
      "  product_id: 0x00ba\n"
      "\n"
      "keys: {{}}\n",
      iconsDirValue(cfgPath, iconsDir));
}

Status bootstrap(const std::string& cfgPath, const LineWriter& report) {
  std::string iconsDir = joinPath({pathDir(cfgPath), "icons"});
  if (auto st = mkdirAll(iconsDir, 0755); !st) return st;
  if (auto st = createIfMissing(cfgPath, defaultConfigText(cfgPath), report); !st) return st;
  return createIfMissing(config::ModulesPath(cfgPath), defaults::ModulesExampleYAML, report);
}

}  // namespace keyloom::wizard
