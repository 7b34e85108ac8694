#include "wizard/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>

#include "base/file.h"
#include "base/paths.h"
#include "config/config.h"
#include "defaults/defaults.h"
#include "yaml/emit.h"

namespace keyloom::wizard {
namespace {

bool missing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

Status createIfMissing(const std::string& path, std::string_view text, const LineWriter& report) {
  if (!missing(path)) return {};
  // Something may appear at the path after the status query: it is then left alone.
  auto made = createNewFile(path, text, 0644);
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
  return fmt::format(
      "# keyloom configuration\n"
      "icons_dir: {}\n"
      "brightness: {}\n"
      "\n"
      "device:\n"
      "  vendor_id: 0x{:04x}\n"
      "  product_id: 0x{:04x}\n"
      "\n"
      "keys: {{}}\n",
      iconsDirValue(cfgPath, config::defaultIconsDir(cfgPath)), config::kDefaultBrightness,
      config::kDefaultVendorID, config::kDefaultProductID);
}

Status bootstrap(const std::string& cfgPath, const LineWriter& report) {
  if (auto st = makeFolders(config::defaultIconsDir(cfgPath), 0755); !st) return st;
  if (auto st = createIfMissing(cfgPath, defaultConfigText(cfgPath), report); !st) return st;
  return createIfMissing(config::ModulesPath(cfgPath), defaults::ModulesExampleYAML, report);
}

}  // namespace keyloom::wizard
