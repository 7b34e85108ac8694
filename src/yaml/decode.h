#pragma once

// Decoding a node tree into records as the daemon's reader does: kinds, repeated keys, merges,
// tags, collected and reported together.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "yaml/merge.h"
#include "yaml/node.h"
#include "yaml/scalar.h"

namespace keyloom::yaml {

// Decodes a node tree into records leniently. Kind errors and repeated keys are collected
// over the whole walk and reported together by finish(); decoding goes on after each one.
// Null leaves the destination unchanged.
class Decoder {
 public:
  explicit Decoder(const Document& doc);

  // The node an alias refers to (the node itself otherwise); null once the work budget is
  // spent, so a document that reuses large anchors many times stops instead of exploding.
  const Node* deref(const Node* n);
  bool isNull(const Node* n);

  // The mapping `n` holds, or null when `n` is null/absent or not a mapping (a kind error).
  const Node* mapping(const Node* n);
  // Calls entry(key, value) or entry(key, value, merged) for each pair, after recording a
  // repeated key: first the mapping's own pairs, then those that merge keys bring in and no
  // pair before gives.
  template <class F>
  void entries(const Node* m, F&& f) {
    auto entry = [&](const Node* k, const Node* v, bool merged) {
      if constexpr (std::is_invocable_v<F&, const Node*, const Node*, bool>) {
        f(k, v, merged);
      } else {
        f(k, v);
      }
    };
    const bool merges = hasMergeKeys(*m);
    Seen seen(m->pairs.size());
    for (std::size_t i = 0; i < m->pairs.size(); ++i) {
      if (merges && isMergeKey(*m->pairs[i].first)) continue;
      checkRepeated(m, i, seen);
      entry(m->pairs[i].first, m->pairs[i].second, false);
    }
    if (!merges) return;
    for (const MergedPair& p : merged(m)) {
      if (p.merged()) entry(p.key, p.value, true);
    }
  }
  // A record: field(name, value) for each key; keys the record lacks are the caller's to skip.
  template <class F>
  void record(const Node* n, F&& field) {
    const Node* m = mapping(n);
    if (m == nullptr) return;
    entries(m, [&](const Node* k, const Node* v, bool) {
      if (auto name = keyView(k)) {
        field_ = *name;
        field(*name, v);
      }
    });
  }

  // A mapping into `out`: absent stays absent, {} gives an empty map. key(node) gives the
  // key or nullopt (after a kind error); value(node, slot) fills a default-made value.
  template <class Map, class KeyFn, class ValueFn>
  void map(const Node* n, std::optional<Map>& out, KeyFn&& key, ValueFn&& value) {
    const Node* m = mapping(n);
    if (m == nullptr) return;
    Map& result = out.emplace();
    entries(m, [&](const Node* k, const Node* v, bool merged) {
      auto name = key(k);
      if (!name) {
        typename Map::mapped_type scratch{};
        value(v, scratch);  // still checked, then dropped
        return;
      }
      // A merged key gives way to every key before it, written or merged.
      if (merged && result.contains(*name)) return;
      auto& slot = result[std::move(*name)];
      slot = {};  // a repeated key starts afresh: the last one counts
      value(v, slot);
    });
  }

  // The text of any scalar; a `!!binary` one gives its decoded bytes. A tag that the daemon
  // would refuse for a text, or a `!!binary` that is not base64, gives a warning and the text
  // as written.
  void text(const Node* n, std::string& out);
  void integer(const Node* n, std::int64_t& out);
  void integer(const Node* n, std::uint16_t& out);
  // A mapping of texts; absent stays absent, a null value gives the empty text.
  void textMap(const Node* n, std::optional<std::map<std::string, std::string>>& out);

  // A key as text (null gives ""); a collection key is a kind error.
  std::optional<std::string> keyText(const Node* key);
  std::optional<std::string_view> keyView(const Node* key);
  // A key as an integer; anything else is a kind error.
  std::optional<std::int64_t> integerKey(const Node* key);

  // "yaml: unmarshal errors:\n  line N: ..." when anything went wrong.
  Status finish() const;
  // What the daemon would refuse among the values decoded, in the order met.
  const std::vector<Warning>& warnings() const { return warnings_; }

 private:
  std::optional<std::int64_t> toInteger(const Node* site, const Node* n, std::int64_t min,
                                        std::int64_t max, std::string_view expected);
  // Keys met so far in one mapping; small mappings are scanned, large ones hashed.
  struct Seen {
    static constexpr std::size_t kScanUpTo = 16;
    explicit Seen(std::size_t pairs) {
      if (pairs > kScanUpTo) hashed.reserve(pairs);
    }
    std::unordered_map<std::string_view, std::size_t> hashed;
  };
  void checkRepeated(const Node* m, std::size_t i, Seen& seen);
  // The pairs of a mapping with merges applied; a bad merge is recorded and gives none.
  std::vector<MergedPair> merged(const Node* m);
  void problem(const Node* site, std::string text);
  // Records a warning when a tagged text is one the daemon refuses.
  void checkTag(const Node* site, const Node& n);

  std::size_t budget_;
  bool exhausted_ = false;
  std::vector<std::string> problems_;
  std::vector<Warning> warnings_;
  std::string_view field_;  // the record field or map key being decoded, for warnings
};

// Adds one line for each warning of the document and of its decoding, in the file's order:
// "warning: NAME line N: the daemon cannot read this file: TEXT", NAME being the file's own
// name without its folder.
void addWarningLines(std::string_view path, const Document& doc, const Decoder& decoder,
                     std::vector<std::string>& out);

}  // namespace keyloom::yaml
