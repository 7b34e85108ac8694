#pragma once

// Two texts of the configuration compared as the daemon reads them, for the write's check
// (nothing else read differently) and for what another program changed since a dialogue loaded
// the file (the conflict).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "yaml/node.h"

namespace keyloom::config {

// Compares the first documents of a configuration before and after a write as trees of values,
// as a reader sees them: aliases followed, merge keys applied, scalars by what they read as
// (`0x5` and `5` are one number, `~` and an empty value one null). Every top-level section
// must read the same, and under `keys` every entry but the one for key `index`.
//
// Gives the name of the first thing that reads differently ("notes", "key 7"), nothing when
// all is the same, or an error when the documents reuse their anchors too often to compare.
Result<std::optional<std::string>> firstDifference(const yaml::Document& before,
                                                   const yaml::Document& after, std::int64_t index);

// As firstDifference, for an edit that gives keys new numbers: under `keys`, key N of `after`
// must read as key sourceOf[N] of `before` (no key N at all where that is nothing), every key
// not named as it did.
Result<std::optional<std::string>> firstDifferenceRenumbered(
    const yaml::Document& before, const yaml::Document& after,
    const std::map<std::int64_t, std::optional<std::int64_t>>& sourceOf);

// The first setting of key `index`'s entry, but those named in `skip`, that reads differently
// after than before (by its name in the file), nothing when all read the same.
Result<std::optional<std::string>> firstDifferentSetting(const yaml::Document& before,
                                                         const yaml::Document& after,
                                                         std::int64_t index,
                                                         const std::vector<std::string>& skip);

// One thing another program changed, in the file's terms.
struct Change {
  std::string text;                 // "key 3 was removed", "\"brightness\" was changed"
  std::optional<std::int64_t> key;  // the key it is about, when the file still holds it
  std::string now;                  // a changed setting's new value, on one line
  bool operator==(const Change&) const = default;
};

// What another program took away from `before` to make `after`, compared as firstDifference
// does, one line each in the file's terms: "key 3 was removed", "\"brightness\" was changed".
// Sections and keys that only `after` has are no loss, but for the keys in `slots`, those an
// edit touches: added, changed or removed, they are listed too ("key 10 was added").
Result<std::vector<Change>> changesSince(const yaml::Document& before, const yaml::Document& after,
                                         const std::vector<std::int64_t>& slots);

}  // namespace keyloom::config
