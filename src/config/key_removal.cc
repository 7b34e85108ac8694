/*
 * Takes a key's entry out of YAML text by byte ranges and leaves the text outside them as it was.
 * removeKeyEntry parses and decodes the text, asks keyEntryCuts for the ranges, applies them, and
 * returns the result if checkRemoval accepts it. keyEntryCuts finds the pair under the top-level
 * `keys` and hands it to flowCuts or blockCut, depending on how the mapping is written. The ranges
 * come from node offsets, so text and document must belong together, and they refer to the text
 * before any cut.
 */
#include "config/key_removal.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/quote.h"
#include "config/config.h"
#include "config/document_compare.h"
#include "config/text_geometry.h"
#include "config/write_check.h"
#include "yaml/decode.h"
#include "yaml/merge.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

using yaml::Node;
using yaml::NodeKind;

Error refused(std::int64_t index, std::string_view why) {
  return Error(fmt::format("key {} not removed, the file was left unchanged: {}", index, why));
}

Error refused(std::int64_t index, std::string_view why, Error cause) {
  return Error::wrap(fmt::format("key {} not removed, the file was left unchanged: {}", index, why),
                     std::move(cause));
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isSpace(char c) {
  return isBlank(c) || c == '\n' || c == '\r';
}

// A cut that leaves only blanks on its line takes the whole line with it.
Cut wholeLineIfEmptied(std::string_view text, Cut c) {
  // Both sides of the cut are looked at: anything but blanks between the line start and c.from, or
  // between c.to and the line break, leaves the cut as given, so a neighbouring pair or a comment
  // keeps its line. At the end of the text the line counts as emptied.
  TextGeometry t(text);
  const std::size_t ls = t.lineStart(c.from);
  for (std::size_t p = ls; p < c.from; ++p) {
    if (!isBlank(text[p])) return c;
  }
  std::size_t p = c.to;
  while (p < text.size() && isBlank(text[p])) ++p;
  if (p < text.size() && text[p] != '\n' && text[p] != '\r') return c;
  return {ls, t.lineEnd(p)};
}

// Where a pair begins: its key, or the "?" in front of an explicit key.
std::size_t pairStart(std::string_view text, const Node* key) {
  // The search for "?" steps back over line breaks too, since an explicit key may stand on a line
  // below its mark. Without a "?" the space passed over is not part of the pair, and the key's own
  // offset is returned.
  std::size_t p = key->start.offset;
  std::size_t q = p;
  while (q > 0 && isSpace(text[q - 1])) --q;
  if (q > 0 && text[q - 1] == '?') return q - 1;
  return p;
}

std::size_t pairEnd(std::string_view text, const std::pair<const Node*, const Node*>& pair) {
  // The later of the two ends counts, so the range reaches at least past the key, whatever end the
  // value has.
  return std::max(pair.first->end.offset, contentEnd(text, pair.second));
}

std::size_t skipSpace(std::string_view text, std::size_t p) {
  while (p < text.size() && isSpace(text[p])) ++p;
  return p;
}

bool onlySpace(std::string_view text, std::size_t from, std::size_t to, bool lineBreaks) {
  for (std::size_t p = from; p < to; ++p) {
    if (!(lineBreaks ? isSpace(text[p]) : isBlank(text[p]))) return false;
  }
  return true;
}

// The pair `i` of a mapping in braces, with the comma that separates it from its neighbour.
Result<std::vector<Cut>> flowCuts(std::string_view text, const Node* map, std::size_t i,
                                  std::int64_t index) {
  const auto& pairs = map->pairs;
  const std::size_t from = pairStart(text, pairs[i].first);
  const std::size_t to = pairEnd(text, pairs[i]);
  const Error misplaced = refused(index, "the commas of keys are not where expected");
  // With a single pair, a comma after it goes too: `{5: a,}` must become `{}`, as braces holding a
  // lone comma are not valid YAML.
  if (pairs.size() == 1) {
    std::size_t end = to;
    if (std::size_t c = skipSpace(text, to); c < text.size() && text[c] == ',') end = c + 1;
    return std::vector<Cut>{wholeLineIfEmptied(text, {from, end})};
  }
  if (i + 1 < pairs.size()) {
    // Just spaces and line breaks may stand between the pair and its comma; a comment there ends
    // in the refusal.
    const std::size_t comma = skipSpace(text, to);
    if (comma >= text.size() || text[comma] != ',') return fail(misplaced);
    const std::size_t next = pairStart(text, pairs[i + 1].first);
    // With the next pair on the same line the cut runs up to it: taking 2 out of `{1: a, 2: b, 3:
    // c}` cuts offsets 7 to 13 and leaves `{1: a, 3: c}`. If a line break or a comment follows the
    // comma instead, the cut stops there, and the line goes with it when nothing else is on it.
    if (onlySpace(text, comma + 1, next, false)) return std::vector<Cut>{{from, next}};
    std::size_t end = comma + 1;
    while (end < text.size() && isBlank(text[end])) ++end;
    return std::vector<Cut>{wholeLineIfEmptied(text, {from, end})};
  }
  // The last pair takes the comma before it: removing 3 from `{1: a, 2: b, 3: c}` cuts offsets 11
  // to 17 and leaves `{1: a, 2: b}`. The test against `from` comes first, which also keeps the
  // index inside the text.
  const std::size_t comma = skipSpace(text, pairEnd(text, pairs[i - 1]));
  if (comma >= from || text[comma] != ',') return fail(misplaced);
  if (onlySpace(text, comma + 1, from, true)) return std::vector<Cut>{{comma, to}};
  // A comment between them stays: the comma and the pair go apart.
  return std::vector<Cut>{{comma, comma + 1}, wholeLineIfEmptied(text, {from, to})};
}

// The entry's lines in a block mapping.
Result<Cut> blockCut(std::string_view text, const std::pair<const Node*, const Node*>& pair,
                     std::int64_t index) {
  TextGeometry t(text);
  const std::size_t from = t.lineStart(pair.first->start.offset);
  // Whole lines are cut, so anything before the key other than blanks and the "?" of an explicit
  // key would be lost with them; such an entry is refused.
  for (std::size_t p = from; p < pair.first->start.offset; ++p) {
    if (!isBlank(text[p]) && text[p] != '?') {
      return fail(refused(index, fmt::format("key {}'s entry shares line {} with other text", index,
                                             lineOf(pair.first))));
    }
  }
  return Cut{from, t.lineEnd(pairEnd(text, pair))};
}

// Where " {}" goes on the `keys:` line: after what the line holds, before a comment.
std::size_t endOfLineContent(std::string_view text, std::size_t p) {
  std::size_t last = p;
  for (; p < text.size() && text[p] != '\n' && text[p] != '\r'; ++p) {
    // A "#" opens a comment only after a blank, so one inside a word is content. For `keys:   #
    // pad` the scan starts at 4, the colon moves `last` to 5, and the braces land there: `keys: {}
    // # pad`.
    if (text[p] == '#' && (p == 0 || isBlank(text[p - 1]))) break;
    if (!isBlank(text[p])) last = p + 1;
  }
  return last;
}

// The cuts must not take away an anchor that the rest of the file uses.
Status keepsUsedAnchors(const yaml::Document& doc, const std::vector<Cut>& cuts,
                        std::int64_t index) {
  auto inside = [&](std::size_t at) {
    return std::any_of(cuts.begin(), cuts.end(),
                       [&](const Cut& c) { return at >= c.from && at < c.to; });
  };
  for (const Node& n : doc.arena) {
    if (n.kind != NodeKind::Alias || n.target == nullptr) continue;
    // An alias that goes away with the entry does no harm; one left behind would name an anchor
    // that is gone. Ranges are half-open, so a node starting right at c.to is outside.
    if (inside(n.target->start.offset) && !inside(n.start.offset)) {
      return fail(refused(index, fmt::format("key {}'s entry defines the anchor {} that line {} "
                                             "uses",
                                             index, quote(n.text), lineOf(&n))));
    }
  }
  return {};
}

// Copies the text between the ranges. flowCuts can return two, so they are sorted first; they must
// not overlap, because `c.from - at` would wrap around for a range that starts before the last one
// ended.
std::string applyCuts(std::string_view text, std::vector<Cut> cuts) {
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.from < b.from; });
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const Cut& c : cuts) {
    out.append(text.substr(at, c.from - at));
    at = c.to;
  }
  out.append(text.substr(at));
  return out;
}

// The new text must load, lack the key, and read as before in everything else.
Status checkRemoval(const yaml::Document& beforeDoc, const Config& before,
                    std::string_view beforeText, std::string_view text, std::int64_t index,
                    const std::string& path) {
  constexpr std::string_view kWouldNotLoad = "the new text would not load";
  // The new text is parsed and decoded from scratch, so the comparisons below rest on what it
  // reads as and not on the cuts being right.
  auto afterDoc = yaml::parse(text);
  if (!afterDoc) return fail(refused(index, kWouldNotLoad));
  std::vector<yaml::Warning> refusedAfter;
  auto after = decodeConfig(*afterDoc, path, nullptr, &refusedAfter);
  if (!after) return fail(refused(index, kWouldNotLoad));
  if (auto st = readsForDaemon(beforeText, text, refusedAfter, path); !st) return st;
  if (after->IconsDir != before.IconsDir || after->Brightness != before.Brightness ||
      after->Device != before.Device) {
    return fail(refused(index, "the new text would change other settings"));
  }
  if (after->Keys && after->Keys->contains(index)) {
    return fail(refused(index, "the new text would still hold the key"));
  }
  // The expected keys are the old ones without `index`. A missing `keys` and an empty one compare
  // equal here, so taking out the last entry passes either way.
  KeyMap rest = before.Keys.value_or(KeyMap{});
  rest.erase(index);
  if (after->Keys.value_or(KeyMap{}) != rest) {
    return fail(refused(index, "the new text would change other keys"));
  }
  // The checks above see decoded settings; this one compares the two documents themselves. A
  // failed comparison and a found difference are separate results, and both refuse the removal.
  auto changed = firstDifference(beforeDoc, *afterDoc, index);
  if (!changed) return fail(refused(index, changed.error().message()));
  if (*changed) {
    return fail(refused(index, fmt::format("the new text would change {}", quote(**changed))));
  }
  return {};
}

// The merge key of `keys` that brings in key `index`, for the message that refuses it.
const Node* mergeBringing(const Node* keysMap, std::int64_t index) {
  std::size_t budget = 100000;
  // If the merges cannot be expanded the result is nullptr, and the caller then reports the key as
  // not written under `keys`.
  auto pairs = yaml::mergedPairs(*keysMap, budget, yaml::KeyIdentity::Number);
  if (!pairs) return nullptr;
  for (const yaml::MergedPair& p : *pairs) {
    // First a pair that came through a merge must carry the number. Then the mapping's own merge
    // key is returned, because the message points to a line inside `keys`, not to the merged
    // entry.
    if (!p.merged() || yaml::integerOf(p.key) != index) continue;
    for (const auto& [k, v] : keysMap->pairs) {
      if (yaml::isMergeKey(*k)) return k;
    }
  }
  return nullptr;
}

}  // namespace

Result<EntryCuts> keyEntryCuts(std::string_view text, const yaml::Document& doc,
                               std::int64_t index) {
  // The top level is a mapping that holds `keys` when the key was decoded.
  const Node* root = doc.root;
  const Node* keysKey = nullptr;
  const Node* keysMap = nullptr;
  if (root != nullptr && root->kind == NodeKind::Mapping) {
    for (const auto& [k, v] : root->pairs) {
      if (k->kind == NodeKind::Scalar && k->text == "keys") keysKey = k, keysMap = v;
    }
  }
  // Cutting through an alias would change the mapping it points to, for whatever else uses that
  // mapping, so it is refused before the type is looked at.
  if (keysKey == nullptr || keysMap == nullptr || keysMap->kind == NodeKind::Alias) {
    return fail(refused(index, "keys refers to a mapping elsewhere (an alias)"));
  }
  if (keysMap->kind != NodeKind::Mapping) return fail(refused(index, "keys is not a mapping"));

  std::optional<std::size_t> own;
  for (std::size_t i = 0; i < keysMap->pairs.size(); ++i) {
    const Node* k = keysMap->pairs[i].first;
    // Keys are compared by value, so `5` and `0x05` are the same key. The loop goes on after a
    // match to find a second one: with one of two entries cut, the other would still set the key.
    if (yaml::integerOf(k) != index) continue;
    if (own) {
      const Node* first = keysMap->pairs[*own].first;
      return fail(
          refused(index, fmt::format("keys holds two entries for key {}, on line {} and on line {}",
                                     index, lineOf(first), lineOf(k))));
    }
    own = i;
  }
  if (!own) {
    if (const Node* merge = mergeBringing(keysMap, index)) {
      return fail(refused(index, fmt::format("key {} comes from the mapping merged into keys on "
                                             "line {}; remove it there",
                                             index, lineOf(merge))));
    }
    return fail(refused(index, fmt::format("key {} is not written under keys", index)));
  }

  EntryCuts out;
  if (keysMap->flow) {
    auto flow = flowCuts(text, keysMap, *own, index);
    if (!flow) return fail(flow.error());
    out.cuts = std::move(*flow);
  } else {
    auto cut = blockCut(text, keysMap->pairs[*own], index);
    if (!cut) return fail(cut.error());
    out.cuts.push_back(*cut);
    // A merge key counts as a pair too, so a block that still holds one gets no braces.
    if (keysMap->pairs.size() == 1) {
      // The block had no other entry: `keys` stays, as an empty mapping.
      const std::size_t at = endOfLineContent(text, keysKey->end.offset);
      // The offset belongs to the uncut text. Lying before the start of the cut, it still holds
      // once the cut is made, and removeKeyEntry relies on that.
      if (at >= cut->from) return fail(refused(index, "keys shares a line with its entry"));
      out.emptyBracesAt = at;
    }
  }
  if (auto st = keepsUsedAnchors(doc, out.cuts, index); !st) return fail(st.error());
  return out;
}

Result<std::string> removeKeyEntry(std::string_view text, std::int64_t index,
                                   const std::string& path) {
  auto doc = yaml::parse(text);
  if (!doc) {
    return fail(refused(index, "the file does not load",
                        Error::wrap("parse config", std::move(doc.error()))));
  }
  auto before = decodeConfig(*doc, path);
  if (!before) return fail(refused(index, "the file does not load", before.error()));
  if (!before->Keys || !before->Keys->contains(index)) {
    return fail(refused(index, fmt::format("key {} is not in the file", index)));
  }
  auto cuts = keyEntryCuts(text, *doc, index);
  if (!cuts) return fail(cuts.error());
  std::string result = applyCuts(text, cuts->cuts);
  // Taking 5 out of "keys:\n  5:\n    icon: a\n" cuts from offset 6 and leaves "keys:\n"; the
  // braces go in at 5 and give "keys: {}\n". Without them `keys` would read as null.
  if (cuts->emptyBracesAt)
    result = splice(result, *cuts->emptyBracesAt, *cuts->emptyBracesAt, " {}");
  if (auto st = checkRemoval(*doc, *before, text, result, index, path); !st)
    return fail(st.error());
  return result;
}

}  // namespace keyloom::config
