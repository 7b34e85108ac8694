#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "yaml/node.h"

namespace keyloom::yaml {

enum class ScalarType { Null, Bool, Int, Float, Str };

// YAML 1.2 core schema: only plain, untagged scalars are resolved; a standard tag decides by
// itself; any other scalar is text.
ScalarType resolve(const Node& scalar);

// A scalar as a signed 64-bit integer by the decoding rules: the integer forms (sign, 0x, 0o,
// 0b, decimal) and numbers with a fraction cut toward zero. Aliases are not followed.
struct IntegerValue {
  enum Status { Ok, NotInteger, OutOfRange } status = NotInteger;
  std::int64_t value = 0;
};
IntegerValue integerValue(const Node& scalar);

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
  // Calls entry(key, value) for each pair, after recording a repeated key.
  template <class F>
  void entries(const Node* m, F&& entry) {
    Seen seen(m->pairs.size());
    for (std::size_t i = 0; i < m->pairs.size(); ++i) {
      checkRepeated(m, i, seen);
      entry(m->pairs[i].first, m->pairs[i].second);
    }
  }
  // A record: field(name, value) for each key; keys the record lacks are the caller's to skip.
  template <class F>
  void record(const Node* n, F&& field) {
    const Node* m = mapping(n);
    if (m == nullptr) return;
    entries(m, [&](const Node* k, const Node* v) {
      if (auto name = keyView(k)) field(*name, v);
    });
  }

  // A mapping into `out`: absent stays absent, {} gives an empty map. key(node) gives the
  // key or nullopt (after a kind error); value(node, slot) fills a default-made value.
  template <class Map, class KeyFn, class ValueFn>
  void map(const Node* n, std::optional<Map>& out, KeyFn&& key, ValueFn&& value) {
    const Node* m = mapping(n);
    if (m == nullptr) return;
    Map& result = out.emplace();
    entries(m, [&](const Node* k, const Node* v) {
      auto name = key(k);
      if (!name) {
        typename Map::mapped_type scratch{};
        value(v, scratch);  // still checked, then dropped
        return;
      }
      auto& slot = result[std::move(*name)];
      slot = {};  // a repeated key starts afresh: the last one counts
      value(v, slot);
    });
  }

  // The text of any scalar.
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
  void problem(const Node* site, std::string text);

  std::size_t budget_;
  bool exhausted_ = false;
  std::vector<std::string> problems_;
};

}  // namespace keyloom::yaml
