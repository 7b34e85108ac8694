#pragma once

// The text a copied key's entry is written as, and where it goes.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "yaml/node.h"

namespace keyloom::config {

// The new texts of `text` with a copy of `entry` (a pair of the `keys` mapping `keysMap`, whose
// key is `keysKey`) under key number `to`, best first, each to be checked before it is taken:
// the entry's own text (its comments and the anchors it defines left out) after the last entry,
// then before it (a block scalar ending the file takes in what follows it), then the entry as a
// reader sees it, merges and aliases resolved, in both places. Fails with the reason when the
// entry's shape leaves no copy to make.
Result<std::vector<std::string>> copiedEntries(
    std::string_view text, const yaml::Document& doc, const yaml::Node* keysKey,
    const yaml::Node* keysMap, const std::pair<const yaml::Node*, const yaml::Node*>& entry,
    std::int64_t to);

}  // namespace keyloom::config
