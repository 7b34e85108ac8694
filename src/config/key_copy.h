#pragma once

// The text a copied key's entry is written as, and where it goes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "yaml/node.h"

namespace keyloom::config {

// Text to put in at one place of the original.
struct Insertion {
  std::size_t at = 0;
  std::string text;
};

// Where and as what a copy of `entry` (a pair of the `keys` mapping `keysMap`, whose key is
// `keysKey`) goes under key number `to`, best first, each to be checked before it is taken:
// after the last entry, then before it (a block scalar ending the file takes in what follows
// it). Unless `resolved`, as the entry's own text, its comments and the anchors it defines left
// out (nothing when its key is not a bare number); with `resolved`, as a reader sees it, merges
// and aliases resolved. Fails with the reason when the entry's shape leaves no copy to make.
Result<std::vector<Insertion>> copyInsertions(
    std::string_view text, const yaml::Document& doc, const yaml::Node* keysKey,
    const yaml::Node* keysMap, const std::pair<const yaml::Node*, const yaml::Node*>& entry,
    std::int64_t to, bool resolved);

}  // namespace keyloom::config
