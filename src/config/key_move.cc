#include "config/key_move.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "config/config.h"
#include "config/document_compare.h"
#include "config/key_copy.h"
#include "config/key_removal.h"
#include "config/text_geometry.h"
#include "config/write_check.h"
#include "yaml/merge.h"
#include "yaml/reader.h"
#include "yaml/scalar.h"

namespace keyloom::config {
namespace {

using yaml::Node;
using yaml::NodeKind;

std::string refusalHead(const KeyArrangement& a) {
  return fmt::format("key {} not {}, the file was left unchanged: ", a.from, arrangedWord(a.kind));
}

Error refused(const KeyArrangement& a, std::string_view why) {
  return Error(refusalHead(a) + std::string(why));
}

Error refused(const KeyArrangement& a, std::string_view why, Error cause) {
  return Error::wrap(refusalHead(a) + std::string(why), std::move(cause));
}

std::optional<std::int64_t> keyNumber(const Node* n) {
  if (n == nullptr || n->kind != NodeKind::Scalar) return std::nullopt;
  yaml::IntegerValue v = yaml::integerValue(*n);
  if (v.status != yaml::IntegerValue::Ok) return std::nullopt;
  return v.value;
}

// The parts of a loaded text an arrangement works on.
struct Loaded {
  yaml::Document doc;
  Config cfg;
  const Node* keysKey = nullptr;
  const Node* keysMap = nullptr;
};

Result<Loaded> load(std::string_view text, const KeyArrangement& a, const std::string& path) {
  auto doc = yaml::parse(text);
  if (!doc) {
    return fail(
        refused(a, "the file does not load", Error::wrap("parse config", std::move(doc.error()))));
  }
  auto cfg = decodeConfig(*doc, path);
  if (!cfg) return fail(refused(a, "the file does not load", cfg.error()));
  Loaded l{std::move(*doc), std::move(*cfg)};
  if (l.doc.root != nullptr && l.doc.root->kind == NodeKind::Mapping) {
    for (const auto& [k, v] : l.doc.root->pairs) {
      if (k->kind == NodeKind::Scalar && k->text == "keys") l.keysKey = k, l.keysMap = v;
    }
  }
  return l;
}

bool holds(const Config& cfg, std::int64_t n) {
  return cfg.Keys && cfg.Keys->contains(n);
}

// Key `n`'s own pair under `keys`: one, written there, not merged in.
Result<const std::pair<const Node*, const Node*>*> ownPair(const Loaded& l, std::int64_t n,
                                                           const KeyArrangement& a) {
  if (l.keysMap == nullptr || l.keysMap->kind == NodeKind::Alias) {
    return fail(refused(a, "keys refers to a mapping elsewhere (an alias)"));
  }
  if (l.keysMap->kind != NodeKind::Mapping) return fail(refused(a, "keys is not a mapping"));
  const std::pair<const Node*, const Node*>* found = nullptr;
  for (const auto& pair : l.keysMap->pairs) {
    if (keyNumber(pair.first) != n) continue;
    if (found != nullptr) {
      return fail(
          refused(a, fmt::format("keys holds two entries for key {}, on line {} and on line {}", n,
                                 lineOf(found->first), lineOf(pair.first))));
    }
    found = &pair;
  }
  if (found != nullptr) return found;
  for (const auto& [k, v] : l.keysMap->pairs) {
    if (yaml::isMergeKey(*k)) {
      return fail(refused(a, fmt::format("key {} comes from the mapping merged into keys on line "
                                         "{}; arrange it there",
                                         n, lineOf(k))));
    }
  }
  return fail(refused(a, fmt::format("key {} is not written under keys", n)));
}

// One splice: the bytes [from, to) become `with`.
struct Edit {
  std::size_t from = 0;
  std::size_t to = 0;
  std::string with;
};

std::string applied(std::string_view text, std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(),
            [](const Edit& x, const Edit& y) { return x.from < y.from; });
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t at = 0;
  for (const Edit& e : edits) {
    out.append(text.substr(at, e.from - at)).append(e.with);
    at = e.to;
  }
  out.append(text.substr(at));
  return out;
}

// The key's number as written, made `to`: only the plain scalar's own characters change, an
// anchor or a tag in front of it stays.
Result<Edit> renumbering(std::string_view text, const Node* key, std::int64_t to,
                         const KeyArrangement& a) {
  if (key->style != yaml::ScalarStyle::Plain || !key->anchor.empty()) {
    return fail(
        refused(a, fmt::format("the key on line {} is not written as a bare number", lineOf(key))));
  }
  const std::string_view written =
      text.substr(key->start.offset, key->end.offset - key->start.offset);
  if (!written.ends_with(key->text)) {
    return fail(refused(a, fmt::format("the key on line {} is not where expected", lineOf(key))));
  }
  return Edit{key->end.offset - key->text.size(), key->end.offset, renumberedKey(key->text, to)};
}

// The new text must load and read as the old one with the keys arranged, in everything else
// as before.
Status checkArranged(const Loaded& before, std::string_view beforeText, std::string_view text,
                     const KeyArrangement& a, const std::string& path) {
  constexpr std::string_view kWouldNotLoad = "the new text would not load";
  auto afterDoc = yaml::parse(text);
  if (!afterDoc) return fail(refused(a, kWouldNotLoad));
  std::vector<yaml::Warning> refusedAfter;
  auto after = decodeConfig(*afterDoc, path, nullptr, &refusedAfter);
  if (!after) return fail(refused(a, kWouldNotLoad));
  if (auto st = readsForDaemon(beforeText, text, refusedAfter, path); !st) return st;
  if (after->IconsDir != before.cfg.IconsDir || after->Brightness != before.cfg.Brightness ||
      after->Device != before.cfg.Device) {
    return fail(refused(a, "the new text would change other settings"));
  }
  std::map<std::int64_t, std::optional<std::int64_t>> sourceOf;
  sourceOf[a.to] = a.from;
  if (a.kind == Arrangement::Move) sourceOf[a.from] = std::nullopt;
  if (a.kind == Arrangement::Swap) sourceOf[a.from] = a.to;
  // Key N after must be its source before, and as many keys as that gives.
  const KeyMap none;
  const KeyMap& was = before.cfg.Keys ? *before.cfg.Keys : none;
  const KeyMap& is = after->Keys ? *after->Keys : none;
  std::size_t expected = was.size();
  for (const auto& [to, from] : sourceOf) {
    expected -= was.contains(to) ? 1 : 0;
    expected += from && was.contains(*from) ? 1 : 0;
  }
  bool same = is.size() == expected;
  for (auto it = is.begin(); same && it != is.end(); ++it) {
    auto named = sourceOf.find(it->first);
    const std::optional<std::int64_t> from = named == sourceOf.end() ? it->first : named->second;
    auto src = from ? was.find(*from) : was.end();
    same = src != was.end() && src->second == it->second;
  }
  if (!same) return fail(refused(a, "the new text would read back with other keys"));
  auto changed = firstDifferenceRenumbered(before.doc, *afterDoc, sourceOf);
  if (!changed) return fail(refused(a, changed.error().message()));
  if (*changed) {
    return fail(refused(a, fmt::format("the new text would change {}", **changed)));
  }
  return {};
}

// Key `to`'s entry taken out, as a removal takes it; its refusal told as this arrangement's.
Result<std::vector<Edit>> targetCuts(std::string_view text, const Loaded& l,
                                     const KeyArrangement& a) {
  auto cuts = keyEntryCuts(text, l.doc, a.to);
  if (!cuts) {
    const std::string head = fmt::format("key {} not removed, the file was left unchanged: ", a.to);
    std::string why = cuts.error().message();
    if (why.starts_with(head)) why.erase(0, head.size());
    return fail(refused(a, fmt::format("key {}'s entry cannot be taken out: {}", a.to, why)));
  }
  std::vector<Edit> out;
  for (const Cut& c : cuts->cuts) out.push_back({c.from, c.to, {}});
  return out;
}

// The copy's first place and text that reads right: its own text, else as resolved.
Result<std::string> copied(std::string_view text, const Loaded& l, const KeyArrangement& a,
                           const std::pair<const Node*, const Node*>& entry,
                           const std::vector<Edit>& cuts, const std::string& path) {
  std::optional<Error> first;
  for (bool resolved : {false, true}) {
    auto places = copyInsertions(text, l.doc, l.keysKey, l.keysMap, entry, a.to, resolved);
    if (!places) return fail(refused(a, places.error().message()));
    for (Insertion& place : *places) {
      std::vector<Edit> edits = cuts;
      edits.push_back({place.at, place.at, std::move(place.text)});
      std::string out = applied(text, std::move(edits));
      Status st = checkArranged(l, text, out, a, path);
      if (st) return out;
      if (!first) first = st.error();
    }
  }
  if (first) return fail(*first);
  return fail(refused(a, "no copy of the entry reads as it does"));
}

}  // namespace

std::string_view arrangedWord(Arrangement kind) {
  switch (kind) {
    case Arrangement::Move:
      return "moved";
    case Arrangement::Swap:
      return "swapped";
    case Arrangement::Copy:
      return "copied";
  }
  return "";
}

std::string renumberedKey(std::string_view written, std::int64_t to) {
  std::string digits;
  if (written.size() > 2 && written[0] == '0' && (written[1] == 'x' || written[1] == 'X')) {
    bool upper = written[1] == 'X';
    std::size_t count = 0;
    bool letter = false;
    for (char c : written.substr(2)) {
      if (c == '_') continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) return fmt::format("{}", to);
      ++count;
      if (std::isalpha(static_cast<unsigned char>(c)) && !letter) {
        letter = true;
        upper = std::isupper(static_cast<unsigned char>(c)) != 0;
      }
    }
    const std::string value =
        upper ? fmt::format("{:0{}X}", to, count) : fmt::format("{:0{}x}", to, count);
    return std::string(written.substr(0, 2)) + value;
  }
  return fmt::format("{}", to);
}

Result<std::string> arrangeKeyEntries(std::string_view text, const KeyArrangement& a,
                                      const std::string& path) {
  auto l = load(text, a, path);
  if (!l) return fail(l.error());
  if (a.from == a.to) return fail(refused(a, fmt::format("key {} is the key itself", a.to)));
  if (!holds(l->cfg, a.from)) {
    return fail(refused(a, fmt::format("key {} is not in the file", a.from)));
  }
  const bool occupied = holds(l->cfg, a.to);
  if (a.kind == Arrangement::Swap && !occupied) {
    return fail(refused(a, fmt::format("key {} is free: there is nothing to swap with", a.to)));
  }
  if (a.kind != Arrangement::Swap && occupied && !a.replace) {
    return fail(refused(a, fmt::format("key {} is occupied", a.to)));
  }
  auto from = ownPair(*l, a.from, a);
  if (!from) return fail(from.error());
  // A replaced target's lines go in the same splice as the arrangement itself.
  std::vector<Edit> edits;
  if (a.kind != Arrangement::Swap && occupied) {
    auto cuts = targetCuts(text, *l, a);
    if (!cuts) return fail(cuts.error());
    edits = std::move(*cuts);
  }
  if (a.kind == Arrangement::Copy) return copied(text, *l, a, **from, edits, path);

  auto moved = renumbering(text, (*from)->first, a.to, a);
  if (!moved) return fail(moved.error());
  edits.push_back(std::move(*moved));
  if (a.kind == Arrangement::Swap) {
    auto to = ownPair(*l, a.to, a);
    if (!to) return fail(to.error());
    auto back = renumbering(text, (*to)->first, a.from, a);
    if (!back) return fail(back.error());
    edits.push_back(std::move(*back));
  }
  std::string out = applied(text, std::move(edits));
  if (auto st = checkArranged(*l, text, out, a, path); !st) return fail(st.error());
  return out;
}

ConfigEdit arrangeKeysEdit(const KeyArrangement& a, const std::string& path) {
  return {[a, path](std::string_view current) -> Result<std::string> {
            auto text = arrangeKeyEntries(current, a, path);
            if (!text) return fail(Error::tagged(kArrangementRefused, text.error().message()));
            return text;
          },
          {a.from, a.to},
          fmt::format("key {} not {}", a.from, arrangedWord(a.kind))};
}

Result<std::optional<Conflict>> arrangeKeysInConfig(const std::string& path,
                                                    const KeyArrangement& a, const Baseline& seen,
                                                    const WritePlan& plan) {
  return rewriteConfig(path, seen, arrangeKeysEdit(a, path), plan);
}

}  // namespace keyloom::config
