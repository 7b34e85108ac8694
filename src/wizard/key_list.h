#pragma once

// -list: every key the configuration binds, for a person or, as JSON, for a script.

#include <string>

#include "base/error.h"
#include "config/config.h"

namespace keyloom::wizard {

// One line per key, in number order, numbers outside the pad's 0 to 31 included: the number,
// two blanks and the binding in the one-line form of the context lines ("5  echo hi, icon
// x.png").
std::string renderKeyList(const config::KeyMap& keys);

// A JSON array, in number order: one object per key with "key" (a number) and each setting of
// the entry that the daemon reads as set, under its YAML name ("icon", "command", "module",
// "function", "params", "icon_true", "icon_false", "poll"). Ends with a line feed.
std::string renderKeyListJson(const config::KeyMap& keys);

// What -list prints for the file at cfgPath, or "load config: …"; the file's warnings go to
// `warnings`, one line each. Nothing is created.
Result<std::string> listKeys(const std::string& cfgPath, bool json, std::string& warnings);

}  // namespace keyloom::wizard
