#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace keyloom::config {

// The key being built in one dialogue. A non-empty Module makes it a module key.
struct keyEntry {
  std::int64_t Index = 0;
  std::string Icon;
  std::string Module;
  std::string Function;
  std::optional<std::map<std::string, std::string>> Params;
  std::string Command;
};

}  // namespace keyloom::config
