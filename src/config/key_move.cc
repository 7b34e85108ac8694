#include "config/key_move.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/locked_file.h"
#include "config/config.h"
#include "config/document_compare.h"
#include "config/key_copy.h"
#include "config/key_removal.h"
#include "config/text_geometry.h"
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

std::size_t lineOf(const Node* n) {
  return n->start.line + 1;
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
  auto cfg = Decode(*doc, path);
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
Status checkArranged(const Loaded& before, std::string_view text, const KeyArrangement& a,
                     const std::string& path) {
  constexpr std::string_view kWouldNotLoad = "the new text would not load";
  auto afterDoc = yaml::parse(text);
  if (!afterDoc) return fail(refused(a, kWouldNotLoad));
  auto after = Decode(*afterDoc, path);
  if (!after) return fail(refused(a, kWouldNotLoad));
  if (after->IconsDir != before.cfg.IconsDir || after->Brightness != before.cfg.Brightness ||
      after->Device != before.cfg.Device) {
    return fail(refused(a, "the new text would change other settings"));
  }
  std::map<std::int64_t, std::optional<std::int64_t>> sourceOf;
  sourceOf[a.to] = a.from;
  if (a.kind == Arrangement::Move) sourceOf[a.from] = std::nullopt;
  if (a.kind == Arrangement::Swap) sourceOf[a.from] = a.to;
  KeyMap expected = before.cfg.Keys.value_or(KeyMap{});
  for (const auto& [to, from] : sourceOf) {
    expected.erase(to);
    if (from) expected[to] = before.cfg.Keys->at(*from);
  }
  if (after->Keys.value_or(KeyMap{}) != expected) {
    return fail(refused(a, "the new text would read back with other keys"));
  }
  auto changed = firstDifferenceRenumbered(before.doc, *afterDoc, sourceOf);
  if (!changed) return fail(refused(a, changed.error().message()));
  if (*changed) {
    return fail(refused(a, fmt::format("the new text would change {}", **changed)));
  }
  return {};
}

// Key `to`'s entry taken out, as a removal does; its refusal told as this arrangement's.
Result<std::string> withoutTarget(std::string_view text, const KeyArrangement& a,
                                  const std::string& path) {
  auto removed = removeKeyEntry(text, a.to, path);
  if (removed) return removed;
  const std::string head = fmt::format("key {} not removed, the file was left unchanged: ", a.to);
  std::string why = removed.error().message();
  if (why.starts_with(head)) why.erase(0, head.size());
  return fail(refused(a, fmt::format("key {}'s entry cannot be taken out: {}", a.to, why)));
}

// The text with the arrangement made, not yet checked against the original.
Result<std::string> arranged(std::string_view text, const Loaded& l, const KeyArrangement& a,
                             const std::string& path) {
  auto from = ownPair(l, a.from, a);
  if (!from) return fail(from.error());
  if (a.kind == Arrangement::Copy) {
    auto copies = copiedEntries(text, l.doc, l.keysKey, l.keysMap, **from, a.to);
    if (!copies) return fail(refused(a, copies.error().message()));
    Status first;
    for (std::size_t i = 0; i < copies->size(); ++i) {
      Status st = checkArranged(l, (*copies)[i], a, path);
      if (st) return std::move((*copies)[i]);
      if (i == 0) first = st;
    }
    return fail(first.error());
  }
  std::vector<Edit> edits;
  auto moved = renumbering(text, (*from)->first, a.to, a);
  if (!moved) return fail(moved.error());
  edits.push_back(std::move(*moved));
  if (a.kind == Arrangement::Swap) {
    auto to = ownPair(l, a.to, a);
    if (!to) return fail(to.error());
    auto back = renumbering(text, (*to)->first, a.from, a);
    if (!back) return fail(back.error());
    edits.push_back(std::move(*back));
  }
  return applied(text, std::move(edits));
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
  if (a.kind != Arrangement::Swap && occupied) {
    // The target goes first, then the arrangement is made in what is left, and the whole is
    // checked against the original.
    auto rest = withoutTarget(text, a, path);
    if (!rest) return fail(rest.error());
    auto restLoaded = load(*rest, a, path);
    if (!restLoaded) return fail(restLoaded.error());
    auto out = arranged(*rest, *restLoaded, a, path);
    if (!out) return fail(out.error());
    if (auto st = checkArranged(*l, *out, a, path); !st) return fail(st.error());
    return out;
  }
  auto out = arranged(text, *l, a, path);
  if (!out) return fail(out.error());
  if (auto st = checkArranged(*l, *out, a, path); !st) return fail(st.error());
  return out;
}

Result<std::optional<Conflict>> arrangeKeysInConfig(const std::string& path,
                                                    const KeyArrangement& a, const Baseline& seen,
                                                    const BackupPlan& backups) {
  auto out = rewriteConfig(
      path, seen,
      [&](std::string_view current) -> Result<std::string> {
        auto text = arrangeKeyEntries(current, a, path);
        if (!text) return fail(Error::tagged(kArrangementRefused, text.error().message()));
        return text;
      },
      a.to, backups);
  if (!out && out.error().hasTag(kSavedMeanwhile)) {
    return fail(
        Error::wrap(fmt::format("key {} not {}", a.from, arrangedWord(a.kind)), out.error()));
  }
  return out;
}

}  // namespace keyloom::config
