/*
 * Flattens a mapping that holds merge keys into one list of pairs: its own pairs first, then those
 * its merges bring in, nested merges followed depth first. One set of key identities serves the
 * whole walk, so a merged pair is added only when no pair before it has the same key. Steps are
 * paid from the caller's budget, which stops documents that reuse anchors heavily.
 */
#include "yaml/merge.h"

#include <fmt/format.h>

#include <string>
#include <unordered_set>

#include "yaml/scalar.h"

namespace keyloom::yaml {
namespace {

class Merger {
 public:
  Merger(std::size_t& budget, KeyIdentity identity) : budget_(budget), identity_(identity) {}

  Status run(const Node& m) {
    const bool merges = hasMergeKeys(m);
    out_.reserve(m.pairs.size());
    for (const auto& [k, v] : m.pairs) {
      if (isMergeKey(*k)) continue;
      if (!spend()) return fail(exhausted());
      // Own pairs are added without asking seen_, so repeated own keys all stay in the list. The
      // null third member marks them as not merged.
      out_.push_back({k, v, nullptr});
      if (merges) seen_.insert(keyOf(k));
    }
    return merges ? mergesOf(m) : Status{};
  }

  std::vector<MergedPair> take() { return std::move(out_); }

 private:
  bool spend() {
    if (budget_ == 0) return false;
    --budget_;
    return true;
  }

  static Error exhausted() { return Error("document contains excessive aliasing"); }

  static const Node* follow(const Node* n) {
    while (n->kind == NodeKind::Alias) n = n->target;
    return n;
  }

  // The merges that `m` holds, in order, each merged mapping after the ones before it.
  Status mergesOf(const Node& m) {
    for (const auto& [k, v] : m.pairs) {
      if (!isMergeKey(*k)) continue;
      if (!spend()) return fail(exhausted());
      const Node* value = follow(v);
      if (value->kind == NodeKind::Mapping) {
        if (auto st = source(*value); !st) return st;
        continue;
      }
      if (value->kind != NodeKind::Sequence) return fail(badValue(v));
      // Earlier items win: if two mappings in the sequence both give "a", the first one's pair is
      // kept.
      for (const Node* item : value->items) {
        if (!spend()) return fail(exhausted());
        const Node* merged = follow(item);
        if (merged->kind != NodeKind::Mapping) return fail(badValue(item));
        if (auto st = source(*merged); !st) return st;
      }
    }
    return {};
  }

  // A mapping merged in: its own pairs that nothing before gives, then its own merges.
  Status source(const Node& m) {
    // These pairs go in before the mapping's own merges, so a key written here beats the same key
    // from a mapping it merges.
    for (const auto& [k, v] : m.pairs) {
      if (isMergeKey(*k)) continue;
      if (!spend()) return fail(exhausted());
      if (seen_.insert(keyOf(k)).second) out_.push_back({k, v, &m});
    }
    return mergesOf(m);
  }

  static Error badValue(const Node* site) {
    return Error(
        fmt::format("line {}: map merge requires a mapping or a sequence of mappings as the value",
                    site->start.line + 1));
  }

  // The prefix keeps kinds of key apart: by number, 1 becomes "#1", otherwise its text gives "=1".
  // Collection keys are told apart by node address, so two with equal content remain different
  // keys.
  std::string keyOf(const Node* key) const {
    const Node* k = follow(key);
    if (k->kind != NodeKind::Scalar) return fmt::format("@{}", static_cast<const void*>(k));
    if (identity_ == KeyIdentity::Number) {
      IntegerValue v = integerValue(*k);
      if (v.status == IntegerValue::Ok) return fmt::format("#{}", v.value);
    }
    // A null key reads as the empty text, as the decoder reads it.
    if (resolve(*k) == ScalarType::Null) return "=";
    return "=" + k->text;
  }

  // A reference to the caller's counter, so steps spent here stay spent after the call.
  std::size_t& budget_;
  KeyIdentity identity_;
  std::unordered_set<std::string> seen_;
  std::vector<MergedPair> out_;
};

}  // namespace

Result<std::vector<MergedPair>> mergedPairs(const Node& mapping, std::size_t& budget,
                                            KeyIdentity identity) {
  Merger merger(budget, identity);
  if (auto st = merger.run(mapping); !st) {
    if (budget == 0) return fail(Error("document contains excessive aliasing"));
    return fail(std::move(st.error()));
  }
  return merger.take();
}

}  // namespace keyloom::yaml
