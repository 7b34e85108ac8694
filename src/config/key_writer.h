#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "config/key_entry.h"
#include "config/key_snippet.h"

namespace keyloom::config {

// Puts the entry into the top-level `keys` mapping of the file at `path`, editing the text,
// whatever the file holds when its lock is taken. A dialogue writes through
// config_write.h instead, against what it loaded.
Status appendKeyToConfig(const std::string& path, const keyEntry& entry);

// The text of `config` with the entry put in, as appendKeyToConfig writes it (`path` only
// resolves relative folders while the result is checked).
Result<std::string> placeKeyEntry(std::string_view config, const keyEntry& entry,
                                  const std::string& path);

}  // namespace keyloom::config
