#include "config/entry_placement.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>

#include "config/key_snippet.h"
#include "config/text_geometry.h"
#include "config/write_check.h"
#include "yaml/decode.h"

namespace keyloom::config {
namespace {

using yaml::Node;
using yaml::NodeKind;

// Bytes, not UTF-8: the file is taken as it is, and the pattern is ASCII.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

// A `keys: {}` line with the blank lines after it, as the default file ends.
const RE2& emptyKeys() {
  static const RE2 re("(?m)^keys:\\s*\\{\\}\\s*$", byteOptions());
  return re;
}

bool isNull(const Node* n) {
  return n == nullptr ||
         (n->kind == NodeKind::Scalar && yaml::resolve(*n) == yaml::ScalarType::Null);
}

// A key number as the loader reads it, by the same integer rules.
std::optional<std::int64_t> keyNumber(const Node* n) {
  if (n == nullptr || n->kind != NodeKind::Scalar) return std::nullopt;
  yaml::IntegerValue v = yaml::integerValue(*n);
  if (v.status != yaml::IntegerValue::Ok) return std::nullopt;
  return v.value;
}

// Whether `keys` is the last section of a block top level, so that its entries may simply go
// to the end of the file.
enum class Section { Last, NotLast };
// Where a new key goes in a block of entries.
enum class Slot { AfterLast, BeforeLast };

// One more pair in a mapping written in braces: after the last pair, or inside empty braces.
Result<std::string> addFlowPair(std::string_view text, const Node* map, const std::string& pair,
                                const keyEntry& e) {
  if (!map->pairs.empty()) {
    const auto& [k, v] = map->pairs.back();
    std::size_t at = std::max(k->end.offset, contentEnd(text, v));
    return splice(text, at, at, ", " + pair);
  }
  std::size_t close = map->end.offset;
  if (close == 0 || text[close - 1] != '}') {
    return fail(refusal(e, "the braces of a mapping are not where expected"));
  }
  return splice(text, close - 1, close - 1, pair);
}

// Entries inside a `keys` mapping written in braces: the pair replaced where it stands, or
// added.
Result<std::string> placeInFlow(std::string_view text, const Node* keysMap, const keyEntry& e) {
  const std::string flow = renderFlowEntry(e);
  for (const auto& [k, v] : keysMap->pairs) {
    if (keyNumber(k) == e.Index) {
      return splice(text, k->start.offset, std::max(k->end.offset, contentEnd(text, v)), flow);
    }
  }
  return addFlowPair(text, keysMap, flow, e);
}

// No `keys` at all.
Result<std::string> placeWithoutKeys(std::string_view text, const Node* root, const keyEntry& e) {
  TextGeometry t(text);
  if (root == nullptr) return withLineFeed(text) + "\nkeys:\n" + renderEntry(e, 2, 2);
  if (root->flow) return addFlowPair(text, root, "keys: {" + renderFlowEntry(e) + "}", e);
  const std::size_t col = pairColumn(text, root->pairs.front().first);
  std::string block(1, '\n');
  block.append(col, ' ').append("keys:\n").append(renderEntry(e, col + 2, 2));
  std::size_t last = contentEnd(text, root);
  if (t.onlyCommentsFrom(last)) return withLineFeed(text) + block;
  // Something follows the mapping (another document): stay inside this one.
  std::size_t at = t.lineEnd(last);
  return splice(text, at, at, block);
}

// A `keys` with no entries (null, or braces in a block file): the value's text goes, the
// entries follow its line; the line's comment stays.
std::string placeIntoEmpty(std::string_view text, const Node* keysKey, const Node* value,
                           Section section, const keyEntry& e) {
  TextGeometry t(text);
  const std::string entries = renderEntry(e, pairColumn(text, keysKey) + 2, 2);
  std::size_t from = value->start.offset, to = value->end.offset;
  if (value->kind == NodeKind::Mapping) {
    // Keep an anchor or a tag in front of the braces: it then marks the block mapping.
    from = text.find('{', from);
  } else if (value->text.empty()) {
    from = to = std::max(keysKey->end.offset, to);
  }
  // Blanks before the removed text go with it.
  std::size_t cut = from;
  while (cut > keysKey->end.offset && (text[cut - 1] == ' ' || text[cut - 1] == '\t')) --cut;
  std::string head(text.substr(0, cut));
  std::string_view rest = text.substr(to);
  std::size_t restLine = TextGeometry(rest).lineEnd(0);
  std::string line(rest.substr(0, restLine));
  rest.remove_prefix(restLine);
  const bool lineBlank =
      TextGeometry(line).onlyCommentsFrom(0) && line.find('#') == std::string::npos;
  if (lineBlank && t.lineStart(cut) == cut && cut > 0) {
    line.clear();  // the braces stood alone on their line: the line goes with them
  } else {
    line = withLineFeed(line);
  }
  if (section == Section::Last && TextGeometry(rest).onlyCommentsFrom(0)) {
    return withLineFeed(head + line + std::string(rest)) + entries;
  }
  return head + line + entries + std::string(rest);
}

// Slot::BeforeLast puts a new key in front of the last entry instead: a block scalar that ends
// the file without a line break would take in the line break that an entry after it needs.
Result<std::string> placeInBlock(std::string_view text, const Node* keysKey, const Node* keysMap,
                                 Section section, Slot slot, const keyEntry& e) {
  TextGeometry t(text);
  const std::size_t indent = pairColumn(text, keysMap->pairs.front().first);
  const std::size_t keysColumn = pairColumn(text, keysKey);
  if (indent <= keysColumn) {
    return fail(refusal(e, "the entries of keys are not indented below it"));
  }
  const std::string entry = renderEntry(e, indent, indent - keysColumn);
  for (const auto& [k, v] : keysMap->pairs) {
    if (keyNumber(k) == e.Index) {
      // The old entry's lines give way to the new ones.
      std::size_t from = t.lineStart(k->start.offset);
      std::size_t to = t.lineEnd(std::max(k->end.offset, contentEnd(text, v)));
      return splice(text, from, to, entry);
    }
  }
  if (slot == Slot::BeforeLast) {
    std::size_t at = t.lineStart(keysMap->pairs.back().first->start.offset);
    return splice(text, at, at, entry);
  }
  std::size_t last = contentEnd(text, keysMap);
  if (section == Section::Last && t.onlyCommentsFrom(last)) return withLineFeed(text) + entry;
  std::size_t at = t.lineEnd(last);
  if (at == text.size() && (text.empty() || text.back() != '\n')) {
    return withLineFeed(text) + entry;
  }
  return splice(text, at, at, entry);
}

std::vector<std::string> one(std::string s) {
  std::vector<std::string> out;
  out.push_back(std::move(s));
  return out;
}

Result<std::vector<std::string>> single(Result<std::string> r) {
  if (!r) return fail(r.error());
  return one(std::move(*r));
}

}  // namespace

Result<std::vector<std::string>> placeEntry(std::string_view text, const yaml::Document& doc,
                                            const keyEntry& e) {
  const Node* root = doc.root;
  if (isNull(root)) root = nullptr;
  if (root != nullptr && root->kind != NodeKind::Mapping) {
    return fail(refusal(e, "the top level is not a mapping"));
  }
  const Node* keysKey = nullptr;
  const Node* value = nullptr;
  if (root != nullptr) {
    for (const auto& [k, v] : root->pairs) {
      if (k->kind == NodeKind::Scalar && k->text == "keys") keysKey = k, value = v;
    }
  }
  if (keysKey == nullptr) return single(placeWithoutKeys(text, root, e));
  if (value->kind == NodeKind::Alias) {
    return fail(refusal(e, "keys refers to a mapping elsewhere (an alias)"));
  }
  const Section section =
      !root->flow && root->pairs.back().first == keysKey ? Section::Last : Section::NotLast;
  if (isNull(value)) return one(placeIntoEmpty(text, keysKey, value, section, e));
  if (value->kind != NodeKind::Mapping) return fail(refusal(e, "keys is not a mapping"));
  if (value->flow && (root->flow || !value->pairs.empty())) {
    return single(placeInFlow(text, value, e));
  }
  if (value->flow) {
    re2::StringPiece m;
    std::size_t at = keysKey->start.offset;
    if (emptyKeys().Match(text, at, text.size(), RE2::ANCHOR_START, &m, 1)) {
      // The line the default file ends with: it and the blank lines after it become the
      // block, as the first key has always been written.
      return one(splice(text, at, at + m.size(), "keys:\n" + renderEntry(e, 2, 2)));
    }
    return one(placeIntoEmpty(text, keysKey, value, Section::NotLast, e));
  }
  auto after = placeInBlock(text, keysKey, value, section, Slot::AfterLast, e);
  if (!after) return fail(after.error());
  std::vector<std::string> out = one(std::move(*after));
  if (auto before = placeInBlock(text, keysKey, value, section, Slot::BeforeLast, e)) {
    out.push_back(std::move(*before));
  }
  return out;
}

}  // namespace keyloom::config
