#pragma once

// A key's entry rendered as YAML text: block lines at any indent, or one pair in braces. Text
// work only: where the lines go is entry_placement's.

#include <cstddef>
#include <string>
#include <string_view>

#include "config/key_entry.h"

namespace keyloom::config {

// The entry as YAML lines under `keys` (two-space indent, every line ends with "\n").
std::string renderKeySnippet(const keyEntry& e);

// Block lines of one entry: key number at `indent`, fields one `step` deeper, parameters two.
// `key` is the key as the file already spells it ("0x05"); empty: the number in decimal.
std::string renderEntry(const keyEntry& e, std::size_t indent, std::size_t step,
                        std::string_view key = {});

// The entry as one flow pair, for a `keys` mapping written in braces, or an entry in braces.
std::string renderFlowEntry(const keyEntry& e, std::string_view key = {});

}  // namespace keyloom::config
