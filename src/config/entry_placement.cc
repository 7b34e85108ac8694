#include "config/entry_placement.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/quote.h"
#include "config/config.h"
#include "config/key_snippet.h"
#include "config/text_geometry.h"
#include "config/write_check.h"
#include "yaml/decode.h"
#include "yaml/reader.h"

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

// Replacing the text [from, to) must not take away an anchor that the rest of the file uses:
// the aliases would be left pointing at nothing.
Status keepsUsedAnchors(const yaml::Document& doc, std::size_t from, std::size_t to,
                        std::string_view what, const keyEntry& e) {
  for (const Node& n : doc.arena) {
    if (n.kind != NodeKind::Alias || n.target == nullptr) continue;
    const std::size_t at = n.target->start.offset;
    const bool defined = at >= from && at < to;
    const bool usedOutside = n.start.offset < from || n.start.offset >= to;
    if (defined && usedOutside) {
      return fail(refusal(e, fmt::format("{} defines the anchor {} that line {} uses", what,
                                         quote(n.text), lineOf(&n))));
    }
  }
  return {};
}

// The pair for key `e.Index` among a `keys` mapping's own pairs, if any; two pairs for one
// number (written differently, as "3" and "0x3") are refused, as no entry could be replaced
// without the other still counting.
Result<const std::pair<const Node*, const Node*>*> entryOf(std::string_view text,
                                                           const Node* keysMap, const keyEntry& e) {
  const std::pair<const Node*, const Node*>* found = nullptr;
  for (const auto& pair : keysMap->pairs) {
    if (yaml::integerOf(pair.first) != e.Index) continue;
    if (found != nullptr) {
      auto written = [&](const Node* k) {
        return quote(text.substr(k->start.offset, k->end.offset - k->start.offset));
      };
      return fail(refusal(
          e, fmt::format("keys holds two entries for key {}, {} on line {} and {} on line {}",
                         e.Index, written(found->first), lineOf(found->first), written(pair.first),
                         lineOf(pair.first))));
    }
    found = &pair;
  }
  return found;
}

// A tag fits the block mapping that replaces an empty `keys` value when it names a mapping
// or is one of the file's own.
bool tagFitsMapping(std::string_view tag) {
  return tag.empty() || tag == "tag:yaml.org,2002:map" || !tag.starts_with("tag:yaml.org,2002:");
}

std::string shownTag(std::string_view tag) {
  constexpr std::string_view standard = "tag:yaml.org,2002:";
  if (tag.starts_with(standard)) return fmt::format("!!{}", tag.substr(standard.size()));
  return std::string(tag);
}

// Whether `keys` is the last section of a block top level, so that its entries may simply go
// to the end of the file.
enum class Section { Last, NotLast };
// Where a new key goes in a block of entries.
enum class Slot { AfterLast, BeforeLast };

std::string entryName(const keyEntry& e) {
  return fmt::format("key {}'s entry", e.Index);
}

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

// The settings an entry holds that the program does not write itself (a user's own `label`, a
// merge): an edit of the key writes the entry anew and keeps them as they are written.
bool writtenByTheProgram(const Node* key) {
  static constexpr std::string_view kWritten[] = {"icon",   "command",   "module",     "function",
                                                  "params", "icon_true", "icon_false", "poll"};
  if (key == nullptr || key->kind != NodeKind::Scalar) return false;
  return std::find(std::begin(kWritten), std::end(kWritten), key->text) != std::end(kWritten);
}

// Each of those settings of the entry `v`, as the source text of its key and value.
std::vector<std::string_view> ownSettings(std::string_view text, const Node* v) {
  std::vector<std::string_view> out;
  if (v == nullptr || v->kind != NodeKind::Mapping) return out;
  for (const auto& [k, val] : v->pairs) {
    if (writtenByTheProgram(k)) continue;
    const std::size_t to = std::max(k->end.offset, contentEnd(text, val));
    out.push_back(text.substr(k->start.offset, to - k->start.offset));
  }
  return out;
}

// The entry in braces with the settings kept after the program's own.
Result<std::string> flowWithOwnSettings(std::string flow, std::string_view text, const Node* v,
                                        const keyEntry& e) {
  for (std::string_view own : ownSettings(text, v)) {
    if (own.starts_with('?')) {
      return fail(refusal(e,
                          "its entry holds a setting with an explicit key (\"?\"), which "
                          "this program cannot keep"));
    }
    flow.insert(flow.size() - 1, fmt::format(", {}", own));
  }
  return flow;
}

// The entry's block lines with the settings kept after the program's own, at `column`: each
// setting's lines as they are when the entry's settings stood there, a brace entry's settings
// each on a line of its own.
Result<std::string> blockWithOwnSettings(std::string block, std::string_view text, const Node* v,
                                         std::size_t column, const keyEntry& e) {
  if (v == nullptr || v->kind != NodeKind::Mapping) return block;
  TextGeometry t(text);
  for (const auto& [k, val] : v->pairs) {
    if (writtenByTheProgram(k)) continue;
    const std::size_t end = std::max(k->end.offset, contentEnd(text, val));
    if (v->flow) {
      const std::string_view own = text.substr(k->start.offset, end - k->start.offset);
      if (own.find_first_of("\r\n") != std::string_view::npos || own.starts_with('?')) {
        return fail(refusal(e,
                            "its entry holds a setting written over several lines in braces, "
                            "which this program cannot keep"));
      }
      block += fmt::format("{}{}\n", std::string(column, ' '), own);
      continue;
    }
    const std::size_t from = t.lineStart(k->start.offset);
    if (k->start.offset - from != column ||
        text.substr(from, column).find_first_not_of(' ') != std::string_view::npos) {
      return fail(refusal(e,
                          "its entry holds a setting that does not start its line, which this "
                          "program cannot keep"));
    }
    block += withLineFeed(text.substr(from, t.lineEnd(end) - from));
  }
  return block;
}

// The key of an entry as the file spells it ("0x05", "+5"), kept when the entry is written
// anew; empty (the number in decimal) where its text is more than a plain one-line scalar.
std::string_view spelledKey(std::string_view text, const Node* k) {
  if (k == nullptr || k->kind != NodeKind::Scalar || !k->anchor.empty() || !k->tag.empty()) {
    return {};
  }
  const std::string_view spelled = text.substr(k->start.offset, k->end.offset - k->start.offset);
  if (spelled != k->text || spelled.find_first_of(" \t\r\n#:'\"") != std::string_view::npos) {
    return {};
  }
  return spelled;
}

// An entry written in braces inside a block `keys` (its key and braces on one line, the key
// not explicit) stays in braces where it stands.
Result<std::string> replaceFlowEntry(std::string_view text, const yaml::Document& doc,
                                     const Node* k, const Node* v, const keyEntry& e) {
  const std::size_t from = k->start.offset, to = std::max(k->end.offset, contentEnd(text, v));
  if (auto st = keepsUsedAnchors(doc, from, to, entryName(e), e); !st) return fail(st.error());
  auto kept = flowWithOwnSettings(renderFlowEntry(e, spelledKey(text, k)), text, v, e);
  if (!kept) return fail(kept.error());
  return splice(text, from, to, *kept);
}

// Entries inside a `keys` mapping written in braces: the pair replaced where it stands, or
// added.
Result<std::string> placeInFlow(std::string_view text, const yaml::Document& doc,
                                const Node* keysMap, const keyEntry& e) {
  auto old = entryOf(text, keysMap, e);
  if (!old) return fail(old.error());
  if (*old != nullptr) return replaceFlowEntry(text, doc, (*old)->first, (*old)->second, e);
  return addFlowPair(text, keysMap, renderFlowEntry(e), e);
}

// No `keys` at all.
Result<std::string> placeWithoutKeys(std::string_view text, const Node* root, const keyEntry& e) {
  TextGeometry t(text);
  if (root == nullptr) return withLineFeed(text) + "\nkeys:\n" + renderEntry(e, 2, 2);
  if (root->flow)
    return addFlowPair(text, root, fmt::format("keys: {{{}}}", renderFlowEntry(e)), e);
  const std::size_t col = pairColumn(text, root->pairs.front().first);
  // An empty line sets the new section apart, unless it would become part of a block scalar
  // that keeps its trailing line breaks.
  std::string block(endsInKeptScalar(text, root) ? 0 : 1, '\n');
  block.append(col, ' ').append("keys:\n").append(renderEntry(e, col + 2, 2));
  std::size_t last = contentEnd(text, root);
  if (t.onlyCommentsFrom(last)) return withLineFeed(text) + block;
  // Something follows the mapping (another document): stay inside this one.
  std::size_t at = t.lineEnd(last);
  return splice(text, at, at, block);
}

// A `keys` with no entries (null, or braces in a block file): the value's text goes, the
// entries follow its line; the line's comment stays.
Result<std::string> placeIntoEmpty(std::string_view text, const yaml::Document& doc,
                                   const Node* keysKey, const Node* value, Section section,
                                   const keyEntry& e) {
  TextGeometry t(text);
  const std::string entries = renderEntry(e, pairColumn(text, keysKey) + 2, 2);
  std::size_t from = value->start.offset, to = value->end.offset;
  if (value->kind == NodeKind::Mapping) {
    if (!tagFitsMapping(value->tag)) {
      return fail(refusal(e, fmt::format("keys is tagged {}, which its entries cannot have",
                                         shownTag(value->tag))));
    }
    // Keep an anchor or a tag in front of the braces: it then marks the block mapping.
    from = text.find('{', from);
  } else if (value->text.empty() && value->tag.empty()) {
    // Nothing after "keys:" but perhaps an anchor, which then marks the block mapping.
    from = to = std::max(keysKey->end.offset, to);
  } else {
    // The null goes, and its tag with it: a mapping tagged as null is no mapping to a strict
    // reader.
    if (auto st = keepsUsedAnchors(doc, from, to, "keys", e); !st) return fail(st.error());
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
Result<std::string> placeInBlock(std::string_view text, const yaml::Document& doc,
                                 const Node* keysKey, const Node* keysMap, Section section,
                                 Slot slot, const keyEntry& e) {
  TextGeometry t(text);
  const std::size_t indent = pairColumn(text, keysMap->pairs.front().first);
  const std::size_t keysColumn = pairColumn(text, keysKey);
  if (indent <= keysColumn) {
    return fail(refusal(e, "the entries of keys are not indented below it"));
  }
  const std::string entry = renderEntry(e, indent, indent - keysColumn);
  auto old = entryOf(text, keysMap, e);
  if (!old) return fail(old.error());
  if (*old != nullptr) {
    // The old entry's lines give way to the new ones, at the old entry's own indentation.
    const auto& [k, v] = **old;
    if (v != nullptr && v->kind == NodeKind::Mapping && v->flow &&
        t.lineStart(k->start.offset) == t.lineStart(v->start.offset) &&
        text.substr(t.lineStart(k->start.offset), k->start.offset - t.lineStart(k->start.offset))
                .find_first_not_of(' ') == std::string_view::npos) {
      return replaceFlowEntry(text, doc, k, v, e);
    }
    std::size_t from = t.lineStart(k->start.offset);
    std::size_t to = t.lineEnd(std::max(k->end.offset, contentEnd(text, v)));
    if (auto st = keepsUsedAnchors(doc, from, to, entryName(e), e); !st) return fail(st.error());
    std::size_t step = indent - keysColumn;
    const bool block =
        v != nullptr && v->kind == NodeKind::Mapping && !v->flow && !v->pairs.empty();
    if (block) {
      const std::size_t inner = pairColumn(text, v->pairs.front().first);
      if (inner > indent) step = inner - indent;
    }
    auto kept = blockWithOwnSettings(renderEntry(e, indent, step, spelledKey(text, k)), text, v,
                                     indent + step, e);
    if (!kept) return fail(kept.error());
    return splice(text, from, to, *kept);
  }
  if (slot == Slot::BeforeLast) {
    std::size_t at = t.lineStart(keysMap->pairs.back().first->start.offset);
    return splice(text, at, at, entry);
  }
  std::size_t last = contentEnd(text, keysMap);
  if (section == Section::Last && t.onlyCommentsFrom(last)) {
    return withLineFeed(text) + entry;
  }
  std::size_t at = t.lineEnd(last);
  if (at == text.size() && (text.empty() || text.back() != '\n')) {
    return withLineFeed(text) + entry;
  }
  return splice(text, at, at, entry);
}

// A null `keys` in a top level written in braces: the value becomes braces with the entry.
Result<std::string> placeIntoFlowNull(std::string_view text, const yaml::Document& doc,
                                      const Node* keysKey, const Node* value, const keyEntry& e) {
  const std::string flow = fmt::format("{{{}}}", renderFlowEntry(e));
  if (!value->text.empty() || !value->tag.empty() || !value->anchor.empty()) {
    if (auto st = keepsUsedAnchors(doc, value->start.offset, value->end.offset, "keys", e); !st) {
      return fail(st.error());
    }
    return splice(text, value->start.offset, value->end.offset, flow);
  }
  // Nothing after "keys:", or not even the colon ("{? keys}").
  std::size_t p = keysKey->end.offset;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  if (p < text.size() && text[p] == ':') return splice(text, p + 1, p + 1, " " + flow);
  return splice(text, keysKey->end.offset, keysKey->end.offset, ": " + flow);
}

// Every `keys: {}` line in the text becomes the block with the entry, in every document, as
// the first key has always been written; in the first document only the section itself, not a
// line of that look inside another value (a quoted text, a flow collection).
std::string replaceEveryEmptyKeys(std::string_view text, const Node* root, const Node* keysKey,
                                  const keyEntry& e) {
  const std::string block = "keys:\n" + renderEntry(e, 2, 2);
  std::string out;
  std::size_t pos = 0;
  re2::StringPiece m;
  while (pos <= text.size() && emptyKeys().Match(text, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
    const std::size_t at = static_cast<std::size_t>(m.data() - text.data());
    const bool insideAValue = at < root->end.offset && at != keysKey->start.offset;
    out.append(text.substr(pos, at - pos)).append(insideAValue ? m.substr(0) : block);
    pos = at + m.size();
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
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

// Where an entry goes in a configuration text: the new texts to try, best first. Each must
// still pass the check before writing; the first that does is written. Fails when the file's
// shape leaves no sound place (the reason in the file's own terms).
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
  if (isNull(value)) {
    if (root->flow) return single(placeIntoFlowNull(text, doc, keysKey, value, e));
    return single(placeIntoEmpty(text, doc, keysKey, value, section, e));
  }
  if (value->kind != NodeKind::Mapping) return fail(refusal(e, "keys is not a mapping"));
  if (value->flow && (root->flow || !value->pairs.empty())) {
    return single(placeInFlow(text, doc, value, e));
  }
  if (value->flow) {
    re2::StringPiece m;
    std::size_t at = keysKey->start.offset;
    std::vector<std::string> out;
    if (emptyKeys().Match(text, at, text.size(), RE2::ANCHOR_START, &m, 1)) {
      // The line the default file ends with: it and the blank lines after it become the
      // block.
      out = one(replaceEveryEmptyKeys(text, root, keysKey, e));
    } else {
      auto block = placeIntoEmpty(text, doc, keysKey, value, Section::NotLast, e);
      if (!block) return fail(block.error());
      out = one(std::move(*block));
    }
    // Else the entry goes inside the braces, when what follows them on their line (a tab
    // before a comment) reads only after a closing brace.
    if (auto inside = placeInFlow(text, doc, value, e)) out.push_back(std::move(*inside));
    return out;
  }
  auto after = placeInBlock(text, doc, keysKey, value, section, Slot::AfterLast, e);
  if (!after) return fail(after.error());
  std::vector<std::string> out = one(std::move(*after));
  if (auto before = placeInBlock(text, doc, keysKey, value, section, Slot::BeforeLast, e)) {
    out.push_back(std::move(*before));
  }
  return out;
}

}  // namespace

Result<std::string> placeKeyEntry(std::string_view config, const keyEntry& entry,
                                  const std::string& path) {
  if (auto st = checkValues(entry); !st) return fail(st.error());
  auto doc = yaml::parse(config);
  if (!doc) {
    return fail(refusal(entry, "the file does not load",
                        Error::wrap("parse config", std::move(doc.error()))));
  }
  auto before = decodeConfig(*doc, path);
  if (!before) return fail(refusal(entry, "the file does not load", before.error()));

  auto candidates = placeEntry(config, *doc, entry);
  if (!candidates) return fail(candidates.error());
  Status first;
  for (std::size_t i = 0; i < candidates->size(); ++i) {
    Status st = checkWrite(*doc, *before, config, (*candidates)[i], entry, path);
    if (st) return std::move((*candidates)[i]);
    if (i == 0) first = st;
  }
  // A block scalar that ends the file without a line break gains one from anything after it,
  // unless its header strips it: the only edit of the old text's bytes, and the last resort.
  const std::string closed = closedAtTheEnd(config, doc->root);
  if (closed != config) {
    if (auto closedDoc = yaml::parse(closed)) {
      if (auto more = placeEntry(closed, *closedDoc, entry)) {
        for (std::string& c : *more) {
          if (checkWrite(*doc, *before, config, c, entry, path)) return std::move(c);
        }
      }
    }
  }
  return fail(first.error());
}

}  // namespace keyloom::config
