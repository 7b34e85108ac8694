#pragma once

// The key a dialogue builds and the writer takes (keyEntry), and how it reads back once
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
};

bool isModuleKey(const keyEntry& e);
// A module key with at least one parameter: only then is there a params heading.
bool hasParams(const keyEntry& e);

// What Load reads from the entry as it is written: a module key's module, function and (when
// it has any) parameters, else its command; the fields of the other kind are not written.
KeyConfig keyConfigOf(const keyEntry& e);

}  // namespace keyloom::config
