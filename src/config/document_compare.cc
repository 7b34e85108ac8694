/*
 * Tells how two YAML documents differ in what they mean, in words a user can match to the file.
 * Each entry point makes one Comparer, reduces the roots and the `keys` mappings to maps from a
 * key's canonical text to its value node, and looks for differences beyond those its caller
 * expects. Where a plain walk in file order can settle the matter, it is tried before the costlier
 * maps. All walks of a Comparer draw on one budget; once it is spent, answers mean nothing, so the
 * entry points check exhausted() before they return a result. The maps point into the documents,
 * which must outlive them.
 */
#include "config/document_compare.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/quote.h"
#include "yaml/decode.h"
#include "yaml/merge.h"

namespace keyloom::config {
namespace {

using yaml::KeyIdentity;
using yaml::Node;
using yaml::NodeKind;
using yaml::ScalarType;

// The long form of YAML's own tags: `!!int` is this prefix followed by "int". scalarText takes a
// tag outside it as the file's own.
constexpr std::string_view kStandardTags = "tag:yaml.org,2002:";

// Serves one comparison: the budget is never refilled, and exhausted_ stays set once it is. Keys
// are compared by canonical texts whose first letter gives the type, so that the number 5 ("i5")
// and the quoted "5" ("s5") stay apart.
class Comparer {
 public:
  explicit Comparer(std::size_t budget) : budget_(budget) {}

  bool exhausted() const { return exhausted_; }

  // A mapping's pairs as a reader keeps them: the last of a repeated key, merged keys after
  // the written ones. Keys by their canonical text. A null node gives no pairs.
  std::map<std::string, const Node*> pairsOf(const Node* n, KeyIdentity identity) {
    std::map<std::string, const Node*> out;
    n = follow(n);
    if (n == nullptr || n->kind != NodeKind::Mapping) return out;
    auto pairs = yaml::mergedPairs(*n, budget_, identity);
    if (!pairs) {
      // A merge that fails with the budget at zero marks the whole comparison as exhausted; one
      // that fails with units left just gives no pairs.
      exhausted_ = exhausted_ || budget_ == 0;
      return out;
    }
    for (const yaml::MergedPair& p : *pairs) {
      std::string key = identity == KeyIdentity::Number ? numberKey(p.key) : canonical(p.key);
      // A written key overwrites, a merged one fills a gap. With `a: 1`, then `a: 2`, and a merged
      // `a: 3`, the result is 2. This relies on the merged pairs coming last.
      if (p.merged()) {
        out.try_emplace(std::move(key), p.value);
      } else {
        out[std::move(key)] = p.value;
      }
    }
    return out;
  }

  // Compares by meaning, not by spelling or by the order of a mapping's pairs. False can also mean
  // that the budget ran out, so it proves a difference only while exhausted() is false.
  bool same(const Node* a, const Node* b) {
    a = follow(a);
    b = follow(b);
    // This must come before the null checks: follow gives nullptr when the budget is spent, and
    // two such results would otherwise pass as the same.
    if (exhausted_) return false;
    if (a == b) return true;
    if (isNull(a) || isNull(b)) return isNull(a) && isNull(b);
    if (a->kind != b->kind) return false;
    switch (a->kind) {
      case NodeKind::Scalar:
        return sameScalar(*a, *b);
      case NodeKind::Sequence:
        if (a->items.size() != b->items.size()) return false;
        for (std::size_t i = 0; i < a->items.size(); ++i) {
          if (!same(a->items[i], b->items[i])) return false;
        }
        return true;
      case NodeKind::Mapping:
        // A false from sameInOrder settles nothing, since the pairs may just be reordered or
        // merged. The maps then decide, so `{a: 1, b: 2}` equals `{b: 2, a: 1}`.
        return sameInOrder(*a, *b) ||
               samePairs(pairsOf(a, KeyIdentity::Text), pairsOf(b, KeyIdentity::Text));
      case NodeKind::Alias:
        break;
    }
    return false;
  }

  // The first key whose value differs between the two, by its canonical text.
  std::optional<std::string> firstDifferentKey(const std::map<std::string, const Node*>& a,
                                               const std::map<std::string, const Node*>& b,
                                               std::string_view skip) {
    // Finds keys of `a` that are changed or gone; the second loop needs to look just for keys that
    // `b` adds. "First" is in the order of the canonical texts, not of the file: "i10" comes
    // before "i2".
    for (const auto& [k, v] : a) {
      if (k == skip) continue;
      auto it = b.find(k);
      if (it == b.end() || !same(v, it->second)) return k;
    }
    for (const auto& [k, v] : b) {
      if (k != skip && !a.contains(k)) return k;
    }
    return std::nullopt;
  }

  // The common case for `keys`: the same pairs in the same order, but for those with the key
  // `skip`, and no merges.
  bool sameInOrderSkipping(const Node* a, const Node* b, std::string_view skip) {
    // True proves the two alike; false means no more than that this walk could not tell, and the
    // caller must go on to the maps.
    a = follow(a);
    b = follow(b);
    if (a == nullptr || b == nullptr || a->kind != NodeKind::Mapping ||
        b->kind != NodeKind::Mapping || yaml::hasMergeKeys(*a) || yaml::hasMergeKeys(*b)) {
      return false;
    }
    // Moves to the next pair that is not `skip`. With "i3" skipped, keys 1, 3, 4 against 1, 4 are
    // compared as 1 with 1 and 4 with 4, whichever side holds the entry.
    auto next = [&](const Node& m, std::size_t i) {
      while (i < m.pairs.size() && numberKey(m.pairs[i].first) == skip) ++i;
      return i;
    };
    std::size_t i = next(*a, 0), j = next(*b, 0);
    for (; i < a->pairs.size() && j < b->pairs.size(); i = next(*a, i + 1), j = next(*b, j + 1)) {
      const Node* ka = follow(a->pairs[i].first);
      const Node* kb = follow(b->pairs[j].first);
      // Keys are matched as scalars here, so `5` against `5.7` fails this walk, although numberKey
      // makes them one key; the maps settle such cases.
      if (ka == nullptr || kb == nullptr || ka->kind != NodeKind::Scalar ||
          kb->kind != NodeKind::Scalar || !sameScalar(*ka, *kb) ||
          !same(a->pairs[i].second, b->pairs[j].second)) {
        return false;
      }
    }
    // Both sides must be used up, or one has a pair more than the other. next has already passed
    // over a skipped entry at the end.
    return i == a->pairs.size() && j == b->pairs.size();
  }

  // The common case for an edit that renumbers keys: no merges, and every pair of `b` reads as
  // its source's in `a` (sourceOf, else its own number), as many pairs as that leaves. The
  // sources are looked for in order, so that keys left in place cost one comparison each.
  bool sameRenumbered(const Node* a, const Node* b,
                      const std::map<std::int64_t, std::optional<std::int64_t>>& sourceOf) {
    a = follow(a);
    b = follow(b);
    if (a == nullptr || b == nullptr || a->kind != NodeKind::Mapping ||
        b->kind != NodeKind::Mapping || yaml::hasMergeKeys(*a) || yaml::hasMergeKeys(*b)) {
      return false;
    }
    std::vector<std::string> numbers;
    numbers.reserve(a->pairs.size());
    for (const auto& [k, v] : a->pairs) numbers.push_back(numberKey(k));
    // The renumbering in canonical form: new key to old key, or to nothing for a number that must
    // be gone afterwards.
    std::map<std::string, std::optional<std::string>> named;
    for (const auto& [to, from] : sourceOf) {
      named[fmt::format("i{}", to)] =
          from ? std::optional<std::string>(fmt::format("i{}", *from)) : std::nullopt;
    }
    // Works out how many pairs `b` must have: a named number loses its old entry and gains one if
    // its source exists. For keys 1, 2, 3 with 2 taken from 3 and 3 emptied: 3 - 1 + 1 for key 2,
    // then - 1 for key 3, leaves 2.
    std::size_t expected = numbers.size();
    for (const auto& [to, from] : named) {
      const bool had = std::find(numbers.begin(), numbers.end(), to) != numbers.end();
      const bool gets = from && std::find(numbers.begin(), numbers.end(), *from) != numbers.end();
      expected = expected - (had ? 1 : 0) + (gets ? 1 : 0);
    }
    if (b->pairs.size() != expected) return false;
    std::size_t next = 0;
    for (const auto& [k, v] : b->pairs) {
      std::string source = numberKey(k);
      if (auto it = named.find(source); it != named.end()) {
        // A number that should have been emptied is still in `b`.
        if (!it->second) return false;
        source = *it->second;
      }
      // In order first, then anywhere; a source found further on skips what lay between.
      std::size_t at = next;
      while (at < numbers.size() && numbers[at] != source) ++at;
      if (at < numbers.size()) {
        // With keys 1, 2, 3 and key 2 taken from 3, key 1 matches at position 0, then the search
        // starts at 1, passes over "i2" and finds "i3" at 2.
        next = at + 1;
      } else {
        // The source lies before `next`, as in a swap: key 1 taken from 2 moves `next` past both,
        // and key 2 taken from 1 is then found from the start. `next` stays where it is.
        at = std::find(numbers.begin(), numbers.end(), source) - numbers.begin();
        if (at == numbers.size()) return false;
      }
      if (!same(a->pairs[at].second, v)) return false;
    }
    return true;
  }

  // A key of `keys` as the daemon tells them apart: by the integer it reads as, a number with
  // a fraction cut toward zero (`5.7` and `5` are one key).
  std::string numberKey(const Node* n) {
    const Node* k = follow(n);
    if (k != nullptr && k->kind == NodeKind::Scalar) {
      const ScalarType t = yaml::resolve(*k);
      if (t == ScalarType::Int || t == ScalarType::Float) {
        yaml::IntegerValue v = yaml::integerValue(*k);
        // The type letter is "i" even for a number with a fraction, so that it meets the integer
        // it is cut to. Keys that give no integer fall through to canonical.
        if (v.status == yaml::IntegerValue::Ok) return fmt::format("i{}", v.value);
      }
    }
    return canonical(n);
  }

  // The text a key stands for: its type and value for scalars, its items for collections.
  std::string canonical(const Node* n) {
    // A spent budget reads as "~" here, as null does, so a text made after exhaustion must not be
    // relied on.
    n = follow(n);
    if (n == nullptr) return "~";
    switch (n->kind) {
      case NodeKind::Scalar:
        return scalarText(*n);
      case NodeKind::Sequence: {
        std::string out = "[";
        // The comma after each item keeps neighbours apart: `[1, x]` gives "[i1,sx,]".
        for (const Node* item : n->items) out += canonical(item) + ",";
        return out + "]";
      }
      case NodeKind::Mapping: {
        std::string out = "{";
        // The map is sorted, so the order in the file does not matter: `{b: 2, a: 1}` gives
        // "{sa:i1,sb:i2,}".
        for (const auto& [k, v] : pairsOf(n, KeyIdentity::Text)) {
          out += k + ":" + canonical(v) + ",";
        }
        return out + "}";
      }
      case NodeKind::Alias:
        break;
    }
    return "";
  }

 private:
  // Every node visited costs one unit, so anchors reused many times stop the walk.
  bool spend() {
    if (budget_ > 0) {
      --budget_;
      return true;
    }
    exhausted_ = true;
    return false;
  }

  // Costs one unit a call, however long the alias chain. nullptr means either no node or no budget
  // left; exhausted_ tells which.
  const Node* follow(const Node* n) {
    if (n == nullptr || !spend()) return nullptr;
    while (n->kind == NodeKind::Alias) n = n->target;
    return n;
  }

  static std::string scalarText(const Node& n) {
    // A tag of the file's own makes its own kind of value.
    const bool ownTag = !n.tag.empty() && n.tag != "!" && !n.tag.starts_with(kStandardTags);
    const std::string tag = ownTag ? n.tag + " " : "";
    switch (yaml::resolve(n)) {
      case ScalarType::Null:
        return "~";
      case ScalarType::Int: {
        yaml::IntegerValue v = yaml::integerValue(n);
        if (v.status == yaml::IntegerValue::Ok) return tag + "i" + std::to_string(v.value);
        // An integer that has no usable value keeps its written text, so two of these are equal
        // when they are spelled alike.
        return tag + "i" + n.text;
      }
      case ScalarType::Bool: {
        std::string lower = n.text;
        // Letter case does not count: `True` and `TRUE` both give "btrue".
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return tag + "b" + lower;
      }
      case ScalarType::Float:
        // Floats are compared as written, so `1.0` and `1.00` count as different. That can report
        // a change where the value is equal, but does not hide one.
        return tag + "f" + n.text;
      case ScalarType::Str:
        break;
    }
    return tag + "s" + n.text;
  }

  // Written alike, so read alike.
  static bool sameText(const Node& a, const Node& b) {
    // The style belongs to the test because a plain 5 and a quoted "5" have the same text but are
    // of different types.
    return a.text == b.text && a.tag == b.tag && a.style == b.style;
  }

  bool sameScalar(const Node& a, const Node& b) {
    // The cheap test comes first; the canonical texts then catch equal values written differently,
    // such as one string in single and in double quotes.
    return sameText(a, b) || scalarText(a) == scalarText(b);
  }

  // The common case, two mappings with the same pairs in the same order and no merges, told
  // without building their pairs as a reader keeps them.
  bool sameInOrder(const Node& a, const Node& b) {
    if (a.pairs.size() != b.pairs.size() || yaml::hasMergeKeys(a) || yaml::hasMergeKeys(b)) {
      return false;
    }
    for (std::size_t i = 0; i < a.pairs.size(); ++i) {
      const Node* ka = follow(a.pairs[i].first);
      const Node* kb = follow(b.pairs[i].first);
      // A key that is itself a collection ends the walk, and the caller falls back to canonical
      // texts, which can spell it out.
      if (ka == nullptr || kb == nullptr || ka->kind != NodeKind::Scalar ||
          kb->kind != NodeKind::Scalar || !sameScalar(*ka, *kb) ||
          !same(a.pairs[i].second, b.pairs[i].second)) {
        return false;
      }
    }
    return true;
  }

  bool samePairs(const std::map<std::string, const Node*>& a,
                 const std::map<std::string, const Node*>& b) {
    // When the budget runs out while pairs are gathered, both maps can be left empty and would
    // look equal, so exhaustion is checked as well.
    return !firstDifferentKey(a, b, {}) && !exhausted_;
  }

  std::size_t budget_;
  bool exhausted_ = false;
};

// A canonical key's text for a message: what the file calls it, as written in `mapping` (or in
// `other`, for a key only that one has).
std::string shown(Comparer& c, std::string_view canonicalKey, const Node* mapping,
                  const Node* other = nullptr) {
  for (const Node* m : {mapping, other}) {
    while (m != nullptr && m->kind == NodeKind::Alias) m = m->target;
    if (m == nullptr || m->kind != NodeKind::Mapping) continue;
    for (const auto& [k, v] : m->pairs) {
      const Node* key = k;
      while (key != nullptr && key->kind == NodeKind::Alias) key = key->target;
      // numberKey is tried too, because the keys of `keys` are named that way: "i5" finds an entry
      // written `5.7`, and the message shows "5.7". A merge key is passed over, since it names no
      // setting.
      if (key != nullptr && key->kind == NodeKind::Scalar && !yaml::isMergeKey(*key) &&
          (c.canonical(key) == canonicalKey || c.numberKey(key) == canonicalKey)) {
        return key->text;
      }
    }
  }
  // Nothing written matches, as for a key that came in through a merge, so the type letter is cut
  // off: "i7" shows as "7". Other forms are shown whole.
  if (canonicalKey.size() > 1 && (canonicalKey[0] == 's' || canonicalKey[0] == 'i')) {
    return std::string(canonicalKey.substr(1));
  }
  return std::string(canonicalKey);
}

const Node* valueOf(const std::map<std::string, const Node*>& pairs, const std::string& key) {
  auto it = pairs.find(key);
  return it == pairs.end() ? nullptr : it->second;
}

// A value as written, on one line: a scalar's text, a collection in braces or brackets. Aliases
// are followed within `budget` nodes; past it the rest shows as "…".
std::string oneLine(const Node* n, std::size_t& budget) {
  // The budget is the caller's and runs on over several calls. Once it is spent, each sibling left
  // adds one "…", but nothing goes deeper.
  if (budget == 0) return "…";
  --budget;
  while (n != nullptr && n->kind == NodeKind::Alias) n = n->target;
  if (n == nullptr) return "";
  switch (n->kind) {
    case NodeKind::Scalar:
      return n->text;
    case NodeKind::Sequence: {
      std::string out = "[";
      for (const Node* item : n->items) {
        out += (out.size() > 1 ? ", " : "") + oneLine(item, budget);
      }
      return out + "]";
    }
    case NodeKind::Mapping: {
      std::string out = "{";
      for (const auto& [k, v] : n->pairs) {
        out += (out.size() > 1 ? ", " : "") + oneLine(k, budget) + ": " + oneLine(v, budget);
      }
      return out + "}";
    }
    case NodeKind::Alias:
      break;
  }
  return "";
}

// The number of a key of `keys` by its canonical text ("i7"), when it is one.
std::optional<std::int64_t> keyNumber(std::string_view canonicalKey) {
  if (canonicalKey.size() < 2 || canonicalKey[0] != 'i') return std::nullopt;
  std::int64_t n = 0;
  const char* end = canonicalKey.data() + canonicalKey.size();
  auto [p, ec] = std::from_chars(canonicalKey.data() + 1, end, n);
  // The whole rest must be a number that fits: "i12" gives 12, while an integer too large for 64
  // bits, which scalarText keeps as text, gives none.
  if (ec != std::errc() || p != end) return std::nullopt;
  return n;
}

// Removals carry neither key nor new value. A changed or added entry of `keys` carries its number
// where it has one, and a changed top-level value carries its new text.
Change change(std::string text, std::optional<std::int64_t> key = std::nullopt,
              std::string now = {}) {
  return Change{std::move(text), key, std::move(now)};
}

// Unlike Comparer::follow, this costs no budget: it walks one alias chain and never goes down into
// a collection.
const Node* followed(const Node* n) {
  while (n != nullptr && n->kind == NodeKind::Alias) n = n->target;
  return n;
}

}  // namespace

// For an edit that may touch just entry `index`: gives the first thing that differs elsewhere, or
// nothing when all the rest reads the same.
Result<std::optional<std::string>> firstDifference(const yaml::Document& before,
                                                   const yaml::Document& after,
                                                   std::int64_t index) {
  // The budget grows with both documents: 100 and 120 nodes give 10 * 220 + 10000 = 12200 units.
  // Several passes over ordinary files fit in that, while aliases that multiply without end run
  // out.
  Comparer c(10 * (before.arena.size() + after.arena.size()) + 10000);
  const auto rootBefore = c.pairsOf(before.root, KeyIdentity::Text);
  const auto rootAfter = c.pairsOf(after.root, KeyIdentity::Text);
  // The canonical text of the string key `keys`: the "s" of a string, then its text.
  const std::string keysKey = "skeys";
  std::optional<std::string> out;
  if (auto k = c.firstDifferentKey(rootBefore, rootAfter, keysKey)) {
    out = shown(c, *k, before.root, after.root);
  } else {
    auto keysOf = [&](const std::map<std::string, const Node*>& root) -> const Node* {
      auto it = root.find(keysKey);
      return it == root.end() ? nullptr : it->second;
    };
    const Node* keysBefore = keysOf(rootBefore);
    const Node* keysAfter = keysOf(rootAfter);
    const std::string entry = fmt::format("i{}", index);
    if (!c.sameInOrderSkipping(keysBefore, keysAfter, entry)) {
      // An absent `keys` gives no pairs and so equals an empty one; an edit may thus create the
      // section with its entry or take the last entry away.
      if (auto k = c.firstDifferentKey(c.pairsOf(keysBefore, KeyIdentity::Number),
                                       c.pairsOf(keysAfter, KeyIdentity::Number), entry)) {
        out = fmt::format("key {}", shown(c, *k, keysBefore, keysAfter));
      }
    }
  }
  // Checked before the result is returned, because a difference found after the budget ran out may
  // not be one.
  if (c.exhausted()) {
    return fail(Error("the file reuses its anchors too often to compare it before and after"));
  }
  return out;
}

// `sourceOf` maps a number in `after` to the number in `before` whose entry it should hold, or to
// nothing when it should be gone. Numbers not named must keep their entries.
Result<std::optional<std::string>> firstDifferenceRenumbered(
    const yaml::Document& before, const yaml::Document& after,
    const std::map<std::int64_t, std::optional<std::int64_t>>& sourceOf) {
  Comparer c(10 * (before.arena.size() + after.arena.size()) + 10000);
  const auto rootBefore = c.pairsOf(before.root, KeyIdentity::Text);
  const auto rootAfter = c.pairsOf(after.root, KeyIdentity::Text);
  const std::string keysKey = "skeys";
  std::optional<std::string> out;
  if (auto k = c.firstDifferentKey(rootBefore, rootAfter, keysKey)) {
    out = shown(c, *k, before.root, after.root);
  } else {
    const Node* keysBefore = valueOf(rootBefore, keysKey);
    const Node* keysAfter = valueOf(rootAfter, keysKey);
    if (c.sameRenumbered(keysBefore, keysAfter, sourceOf)) {
      // Even a match is refused after exhaustion, since key texts made without budget could have
      // agreed by chance.
      if (c.exhausted()) {
        return fail(Error("the file reuses its anchors too often to compare it before and after"));
      }
      return out;
    }
    const auto b = c.pairsOf(keysBefore, KeyIdentity::Number);
    // What `after` should hold: `before` with the named keys taken from their sources.
    auto expected = b;
    for (const auto& [to, from] : sourceOf) {
      const std::string key = fmt::format("i{}", to);
      expected.erase(key);
      if (!from) continue;
      // Sources are read from `b`, not from `expected`, which is being changed. In a swap of 1 and
      // 2, key 2 would otherwise get back the entry just put under key 1. A source that does not
      // exist leaves the number absent.
      if (auto it = b.find(fmt::format("i{}", *from)); it != b.end()) expected[key] = it->second;
    }
    if (auto k = c.firstDifferentKey(expected, c.pairsOf(keysAfter, KeyIdentity::Number), {})) {
      // The expected keys carry the new numbers, so their spelling is looked up in `after` first.
      out = fmt::format("key {}", shown(c, *k, keysAfter, keysBefore));
    }
  }
  if (c.exhausted()) {
    return fail(Error("the file reuses its anchors too often to compare it before and after"));
  }
  return out;
}

// Compares the settings inside entry `index` alone, leaving out those named in `skip`. An entry
// missing on one side counts as having no settings, so each remaining setting of the other side is
// a difference.
Result<std::optional<std::string>> firstDifferentSetting(const yaml::Document& before,
                                                         const yaml::Document& after,
                                                         std::int64_t index,
                                                         const std::vector<std::string>& skip) {
  Comparer c(10 * (before.arena.size() + after.arena.size()) + 10000);
  // Gives the entry's node, for wording the message, and its settings, for comparing. Both stay
  // usable after the local maps are gone, because the nodes belong to the document.
  auto entryOf =
      [&](const yaml::Document& doc) -> std::pair<const Node*, std::map<std::string, const Node*>> {
    const auto root = c.pairsOf(doc.root, KeyIdentity::Text);
    auto keys = root.find("skeys");
    if (keys == root.end()) return {};
    const auto entries = c.pairsOf(keys->second, KeyIdentity::Number);
    auto entry = entries.find(fmt::format("i{}", index));
    if (entry == entries.end()) return {};
    auto settings = c.pairsOf(entry->second, KeyIdentity::Text);
    // `skip` holds plain names, while the map's keys carry the type letter: "icon" is erased as
    // "sicon".
    for (const std::string& name : skip) settings.erase("s" + name);
    return {entry->second, std::move(settings)};
  };
  const auto [nodeBefore, settingsBefore] = entryOf(before);
  const auto [nodeAfter, settingsAfter] = entryOf(after);
  std::optional<std::string> out;
  if (auto k = c.firstDifferentKey(settingsBefore, settingsAfter, {})) {
    out = shown(c, *k, followed(nodeBefore), followed(nodeAfter));
  }
  if (c.exhausted()) {
    return fail(Error("the file reuses its anchors too often to compare it before and after"));
  }
  return out;
}

// Collects all that was lost or altered, plus additions in `slots`. If keys 1 and 2 were loaded,
// the file now has a different 1 and new 3 and 4, and `slots` is {3}, it tells that 1 was changed,
// 2 removed and 3 added, and says nothing of 4.
Result<std::vector<Change>> changesSince(const yaml::Document& before, const yaml::Document& after,
                                         const std::vector<std::int64_t>& slots) {
  Comparer c(10 * (before.arena.size() + after.arena.size()) + 10000);
  const auto rootBefore = c.pairsOf(before.root, KeyIdentity::Text);
  const auto rootAfter = c.pairsOf(after.root, KeyIdentity::Text);
  const std::string keysKey = "skeys";
  std::vector<Change> out;
  // Enough for any setting a person writes; an alias bomb stops early.
  std::size_t budget = 2000;
  // Told once rather than as a line for each section. A root that is no longer a mapping also
  // gives no pairs and ends up here.
  if (!rootBefore.empty() && rootAfter.empty()) {
    out.push_back(change("everything in the file was removed"));
  } else {
    // Walks just what was loaded, so a new top-level section is not reported.
    for (const auto& [k, v] : rootBefore) {
      if (k == keysKey) continue;
      const std::string name = quote(shown(c, k, before.root));
      if (!rootAfter.contains(k)) {
        out.push_back(change(name + " was removed"));
      } else if (!c.same(v, rootAfter.at(k))) {
        out.push_back(
            change(name + " was changed", std::nullopt, oneLine(rootAfter.at(k), budget)));
      }
    }
    const Node* keysBefore = valueOf(rootBefore, keysKey);
    const Node* keysAfter = valueOf(rootAfter, keysKey);
    const auto b = c.pairsOf(keysBefore, KeyIdentity::Number);
    const auto a = c.pairsOf(keysAfter, KeyIdentity::Number);
    // A `keys` that is now a scalar or a list has no pairs, so the loop below adds a removal for
    // each loaded key after this line.
    if (!b.empty() && followed(keysAfter) != nullptr &&
        followed(keysAfter)->kind != NodeKind::Mapping) {
      out.push_back(change("\"keys\" was changed", std::nullopt, oneLine(keysAfter, budget)));
    }
    for (const auto& [k, v] : b) {
      const std::string name = fmt::format("key {}", shown(c, k, keysBefore));
      if (!a.contains(k)) {
        out.push_back(change(name + " was removed"));
      } else if (!c.same(v, a.at(k))) {
        out.push_back(change(name + " was changed", keyNumber(k)));
      }
    }
    for (std::int64_t slot : slots) {
      const std::string entry = fmt::format("i{}", slot);
      // A slot that was already loaded has been judged in the loop above; here it matters just
      // whether another program filled an empty one.
      if (!b.contains(entry) && a.contains(entry)) {
        out.push_back(change(fmt::format("key {} was added", shown(c, entry, keysAfter)), slot));
      }
    }
  }
  if (c.exhausted()) {
    return fail(Error("the file reuses its anchors too often to compare it with what was loaded"));
  }
  return out;
}

}  // namespace keyloom::config
