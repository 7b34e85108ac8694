#pragma once

// The key a dialogue builds and the writer takes (keyEntry), and how the daemon reads it once
// written: the one bridge to the loaded record (KeyConfig).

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

bool isModuleKey(const keyEntry& e);
// A module key with at least one parameter: only then is there a params heading.
bool hasParams(const keyEntry& e);

// The key as the daemon reads the entry once written: the module's fields or the command,
// whichever the entry is, the parameters only when there are some, and what the entry keeps
// beside them (IconTrue, IconFalse, Poll).
KeyConfig keyConfigOf(const keyEntry& e);

// Whether two keys read the same to the daemon, which tells no parameters from an empty list.
bool sameBinding(const KeyConfig& a, const KeyConfig& b);

}  // namespace keyloom::config
