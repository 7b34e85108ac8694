#pragma once

// The entry a dialogue builds for one key, and how the daemon will read it once written.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "config/config.h"

namespace keyloom::config {

// The key being built in one dialogue. A non-empty Module makes it a module key.
struct keyEntry {
  std::int64_t Index = 0;
  std::string Icon;
  std::string Module;
  std::string Function;
  std::optional<std::map<std::string, std::string>> Params;
  std::string Command;
  // What an occupied key holds beside its action and icon, which no question asks and an edit
  // of the key keeps.
  std::string IconTrue;
  std::string IconFalse;
  std::optional<PollConfig> Poll;
};

// The key as the daemon reads the entry once written: the module's fields or the command,
// whichever the entry is, the parameters only when there are some.
KeyConfig keyConfigOf(const keyEntry& e);

// Whether two keys read the same to the daemon, which tells no parameters from an empty list.
bool sameBinding(const KeyConfig& a, const KeyConfig& b);

}  // namespace keyloom::config
