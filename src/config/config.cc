#include "config/config.h"

#include <cstdlib>

#include "base/paths.h"

namespace keyloom::config {
namespace {

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string_view() : std::string_view(v);
}

}  // namespace

std::string DefaultConfigPath() {
  std::string base(env("XDG_CONFIG_HOME"));
  // An unset or empty HOME leaves ".config" relative to the working folder.
  if (base.empty()) base = joinPath({env("HOME"), ".config"});
  return joinPath({base, "keyloom", "config.yaml"});
}

std::string ModulesPath(std::string_view cfgPath) {
  return joinPath({pathDir(cfgPath), "modules.yaml"});
}

}  // namespace keyloom::config
