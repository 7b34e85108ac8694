#pragma once

// Merge keys (`<<`): the pairs of a mapping as a reader sees them once merges are applied.

#include <cstddef>
#include <vector>

#include "base/error.h"
#include "yaml/node.h"

namespace keyloom::yaml {

// One key/value pair of a mapping as a reader sees it once merge keys (`<<`) are applied.
struct MergedPair {
  const Node* key = nullptr;    // as written (may be an alias)
  const Node* value = nullptr;  // as written (may be an alias)
  // The mapping that holds the pair when it came in through a merge (after aliases, and
  // through nested merges the innermost one); null for a pair written in the mapping itself.
  const Node* from = nullptr;

  bool merged() const { return from != nullptr; }
};

// How keys are matched when a merged key meets one already present: by their text, or for
// mappings keyed by numbers by their integer value (`010` and `8` are one key).
enum class KeyIdentity { Text, Number };

// A bare `<<` (plain, untagged, `!` or `!!merge`): a quoted "<<" is an ordinary key. Inline:
// every key of every mapping is asked.
inline bool isMergeKey(const Node& key) {
  return key.text.size() == 2 && key.text[0] == '<' && key.text[1] == '<' &&
         key.kind == NodeKind::Scalar && key.style == ScalarStyle::Plain &&
         (key.tag.empty() || key.tag == "!" || key.tag == "tag:yaml.org,2002:merge");
}
// Whether a mapping has a merge key among its own pairs.
inline bool hasMergeKeys(const Node& mapping) {
  for (const auto& [k, v] : mapping.pairs) {
    if (isMergeKey(*k)) return true;
  }
  return false;
}

// The effective pairs of a mapping: first its own pairs in document order (merge keys left
// out, repeated keys kept for the caller to judge), then each merged pair that no pair before
// it already gives. Keys written in the mapping win over merged ones; of a sequence of merged
// mappings an earlier one wins; merges nest. Nothing is copied: pairs point into the tree.
// `budget` counts the nodes visited and is shared with the caller's own walk, so a document
// that merges large anchors many times stops at a bounded cost. Failures: "line N: map merge
// requires a mapping or a sequence of mappings as the value"; once the budget is spent,
// "document contains excessive aliasing" (and `budget` is 0).
Result<std::vector<MergedPair>> mergedPairs(const Node& mapping, std::size_t& budget,
                                            KeyIdentity identity = KeyIdentity::Text);

}  // namespace keyloom::yaml
