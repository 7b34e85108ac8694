#pragma once

// Adding a key's entry to a configuration text: where it goes (after the last entry of `keys`,
// into an empty or missing `keys`, into braces, or over the key's own entry where it stands),
// tried best first until a text passes the check before writing. Text work only; the file is
// config_write's.

#include <string>
#include <string_view>

#include "base/error.h"
#include "config/key_entry.h"

namespace keyloom::config {

// The text of `config` with the entry put into the top-level `keys` mapping, checked to load
// and to read as before everywhere but the entry (`path` only resolves relative folders while
// the result is checked). Fails, in the file's own terms, when the file does not load or its
// shape leaves no sound place: "key N not written, the file was left unchanged: …".
Result<std::string> placeKeyEntry(std::string_view config, const keyEntry& entry,
                                  const std::string& path);

}  // namespace keyloom::config
