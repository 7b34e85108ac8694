#pragma once

// Cutting a key's entry out of a configuration text, byte for byte, checked as a write is. Text
// work only; the file is config_write's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yaml/node.h"

namespace keyloom::config {

// The text of `config` with key `index`'s entry taken out of the top-level `keys` mapping: the
// entry's own lines (or, in braces, its pair and one comma) go, every other byte stays, and the
// last entry of a block leaves `keys: {}`. The result is checked as a write is: it must load,
// lack the key, and read as before everywhere else. An entry that the rest of the file refers
// to (its anchor used elsewhere), or that reaches `keys` through a merge, is refused, the reason
// in the file's terms: "key 5 not removed, the file was left unchanged: …". `path` only resolves
// relative folders while the result is checked.
Result<std::string> removeKeyEntry(std::string_view config, std::int64_t index,
                                   const std::string& path);

// One byte range to take out of the text.
struct Cut {
  std::size_t from = 0;
  std::size_t to = 0;
};

// What removeKeyEntry takes out of the text parsed as `doc`, before its check: the ranges, and
// where " {}" goes when the entry was the block's only one. Refused as removeKeyEntry refuses.
struct EntryCuts {
  std::vector<Cut> cuts;
  std::optional<std::size_t> emptyBracesAt;
};
Result<EntryCuts> keyEntryCuts(std::string_view config, const yaml::Document& doc,
                               std::int64_t index);

}  // namespace keyloom::config
