#include "config/key_copy.h"

#include <algorithm>

#include <fmt/format.h>

#include "config/key_move.h"
#include "config/text_geometry.h"
#include "yaml/emit.h"
#include "yaml/merge.h"
#include "yaml/scalar.h"

namespace keyloom::config {
namespace {

using yaml::Node;
using yaml::NodeKind;
using Pair = std::pair<const Node*, const Node*>;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isBreak(char c) {
  return c == '\n' || c == '\r';
}

struct Range {
  std::size_t from = 0;
  std::size_t to = 0;
};

// Where a pair begins: its key, or the "?" in front of an explicit key.
std::size_t pairStart(std::string_view text, const Node* key) {
  std::size_t q = key->start.offset;
  while (q > 0 && (isBlank(text[q - 1]) || isBreak(text[q - 1]))) --q;
  if (q > 0 && text[q - 1] == '?') return q - 1;
  return key->start.offset;
}

std::size_t pairEnd(std::string_view text, const Pair& pair) {
  return std::max(pair.first->end.offset, contentEnd(text, pair.second));
}

// The entry's own text, from `r`, under the number `to`: the key's digits changed, the anchors
// it defines and its comments left out. Empty when the key is not a bare number.
std::string ownText(std::string_view text, const yaml::Document& doc, Range r, const Pair& entry,
                    std::int64_t to) {
  struct Cut {
    std::size_t from, to;
    std::string with;
  };
  std::vector<Cut> cuts;
  const Node* key = entry.first;
  if (key->style != yaml::ScalarStyle::Plain || !key->anchor.empty() ||
      !text.substr(0, key->end.offset).ends_with(key->text)) {
    return {};
  }
  cuts.push_back(
      {key->end.offset - key->text.size(), key->end.offset, renumberedKey(key->text, to)});

  // The text of scalars, where a "#" is no comment; a block scalar's from the line after its
  // header, whose comment is one.
  std::vector<Range> scalars;
  // The arena holds the nodes in the order of the text: none after the range can reach into it.
  for (const Node& n : doc.arena) {
    if (n.start.offset >= r.to) break;
    if (n.end.offset <= r.from) continue;
    if (!n.anchor.empty() && n.start.offset >= r.from) {
      const std::size_t at = text.find("&" + n.anchor, n.start.offset);
      if (at != std::string_view::npos && at < r.to) {
        std::size_t from = at, end = at + 1 + n.anchor.size();
        while (end < r.to && isBlank(text[end])) ++end;
        if (end >= r.to || isBreak(text[end])) {
          while (from > r.from && isBlank(text[from - 1])) --from;
        }
        cuts.push_back({from, end, {}});
      }
    }
    if (n.kind != NodeKind::Scalar) continue;
    std::size_t from = n.start.offset;
    if (n.style == yaml::ScalarStyle::Literal || n.style == yaml::ScalarStyle::Folded) {
      from = TextGeometry(text).lineEnd(text.find_first_of("|>", from));
    }
    scalars.push_back({from, n.end.offset});
  }
  auto inScalar = [&](std::size_t p) {
    return std::any_of(scalars.begin(), scalars.end(),
                       [p](const Range& s) { return p >= s.from && p < s.to; });
  };
  TextGeometry t(text);
  for (std::size_t p = r.from; p < r.to; ++p) {
    if (text[p] != '#' || (p > r.from && !isBlank(text[p - 1]) && !isBreak(text[p - 1])) ||
        inScalar(p)) {
      continue;
    }
    std::size_t from = p, end = p;
    while (end < r.to && !isBreak(text[end])) ++end;
    while (from > r.from && isBlank(text[from - 1])) --from;
    const std::size_t ls = t.lineStart(p);
    if (from <= ls) {
      // A comment alone on its line: the line goes.
      from = ls;
      end = std::min(t.lineEnd(end), r.to);
    }
    if (std::none_of(cuts.begin(), cuts.end(),
                     [&](const Cut& c) { return from < c.to && c.from < end; })) {
      cuts.push_back({from, end, {}});
    }
    p = end;
  }
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.from < b.from; });
  std::string out;
  std::size_t at = r.from;
  for (const Cut& c : cuts) {
    if (c.from < at) continue;
    out.append(text.substr(at, c.from - at)).append(c.with);
    at = c.to;
  }
  out.append(text.substr(at, r.to - at));
  return out;
}

std::string shownTag(std::string_view tag) {
  if (tag.starts_with(yaml::kTagPrefix))
    return "!!" + std::string(tag.substr(yaml::kTagPrefix.size()));
  if (tag.starts_with("!")) return std::string(tag);
  return "!<" + std::string(tag) + ">";
}

// The resolved value of a node as YAML text, aliases followed and merges applied.
class Resolver {
 public:
  explicit Resolver(std::size_t budget) : budget_(budget) {}

  // Text after "key:" in a block mapping, ending in a line feed.
  Result<std::string> block(const Node* n, std::size_t indent) {
    n = follow(n);
    if (n == nullptr) return fail(exhausted());
    if (n->kind == NodeKind::Mapping) {
      auto pairs = pairsOf(n);
      if (!pairs) return fail(pairs.error());
      if (pairs->empty()) return std::string(" {}\n");
      std::string out = "\n";
      for (const auto& [k, v] : *pairs) {
        auto key = scalar(k, false);
        if (!key) return fail(key.error());
        auto value = block(v, indent + 2);
        if (!value) return fail(value.error());
        out.append(indent, ' ').append(*key).append(":").append(*value);
      }
      return out;
    }
    auto s = n->kind == NodeKind::Scalar ? scalar(n, false) : flow(n);
    if (!s) return fail(s.error());
    return s->empty() ? std::string("\n") : " " + *s + "\n";
  }

  Result<std::string> flow(const Node* n) {
    n = follow(n);
    if (n == nullptr) return fail(exhausted());
    switch (n->kind) {
      case NodeKind::Mapping: {
        auto pairs = pairsOf(n);
        if (!pairs) return fail(pairs.error());
        std::string out = "{";
        for (const auto& [k, v] : *pairs) {
          auto key = scalar(k, true);
          if (!key) return fail(key.error());
          auto value = flow(v);
          if (!value) return fail(value.error());
          if (out.size() > 1) out += ", ";
          out += *key + ":" + (value->empty() ? "" : " " + *value);
        }
        return out + "}";
      }
      case NodeKind::Sequence: {
        std::string out = "[";
        for (const Node* item : n->items) {
          auto value = flow(item);
          if (!value) return fail(value.error());
          if (out.size() > 1) out += ", ";
          out += value->empty() ? "null" : *value;
        }
        return out + "]";
      }
      case NodeKind::Scalar:
        return scalar(n, true);
      case NodeKind::Alias:
        break;
    }
    return fail(exhausted());
  }

 private:
  Result<std::vector<Pair>> pairsOf(const Node* n) {
    auto merged = yaml::mergedPairs(*n, budget_, yaml::KeyIdentity::Text);
    if (!merged) return fail(merged.error());
    std::vector<Pair> out;
    for (const yaml::MergedPair& p : *merged) out.push_back({p.key, p.value});
    return out;
  }

  // A scalar written so that it reads as before: a bare one as it was (where it stays bare),
  // a text in double quotes, its tag in front.
  Result<std::string> scalar(const Node* n, bool inFlow) {
    n = follow(n);
    if (n == nullptr) return fail(exhausted());
    if (n->kind != NodeKind::Scalar) return fail(Error("the entry has a key that is not a scalar"));
    std::string tag = n->tag.empty() ? "" : shownTag(n->tag) + " ";
    const bool bare = n->style == yaml::ScalarStyle::Plain &&
                      n->text.find_first_of("\r\n") == std::string::npos &&
                      (!inFlow || n->text.find_first_of(",[]{}") == std::string::npos);
    if (bare) return tag + n->text;
    return tag + yaml::doubleQuoted(n->text);
  }

  const Node* follow(const Node* n) {
    if (n == nullptr || budget_ == 0) return nullptr;
    --budget_;
    while (n->kind == NodeKind::Alias) n = n->target;
    return n;
  }

  static Error exhausted() { return Error("the entry reuses its anchors too often to copy it"); }

  std::size_t budget_;
};

// `piece` (whole lines) added to the block mapping of keys: after its last entry, then before it.
std::vector<Insertion> blockPlaces(std::string_view text, const Node* root, const Node* keysKey,
                                   const Node* keysMap, const std::string& piece) {
  TextGeometry t(text);
  const bool endsInBreak = !text.empty() && text.back() == '\n';
  const std::string atEnd = (endsInBreak ? "" : "\n") + piece;
  const std::size_t last = contentEnd(text, keysMap);
  const bool lastSection = !root->flow && root->pairs.back().first == keysKey;
  std::vector<Insertion> out;
  if (lastSection && t.onlyCommentsFrom(last)) {
    out.push_back({text.size(), atEnd});
  } else if (const std::size_t at = t.lineEnd(last); at == text.size() && !endsInBreak) {
    out.push_back({text.size(), atEnd});
  } else {
    out.push_back({at, piece});
  }
  out.push_back({t.lineStart(keysMap->pairs.back().first->start.offset), piece});
  return out;
}

}  // namespace

Result<std::vector<Insertion>> copyInsertions(std::string_view text, const yaml::Document& doc,
                                              const Node* keysKey, const Node* keysMap,
                                              const Pair& entry, std::int64_t to, bool resolved) {
  TextGeometry t(text);
  const std::string number =
      entry.first->kind == NodeKind::Scalar && entry.first->style == yaml::ScalarStyle::Plain
          ? renumberedKey(entry.first->text, to)
          : fmt::format("{}", to);
  Resolver resolve(10 * doc.arena.size() + 10000);
  if (keysMap->flow) {
    const std::size_t at = pairEnd(text, keysMap->pairs.back());
    if (!resolved) {
      const Range r{pairStart(text, entry.first), pairEnd(text, entry)};
      std::string own = ownText(text, doc, r, entry, to);
      if (own.empty()) return std::vector<Insertion>();
      return std::vector<Insertion>{{at, ", " + own}};
    }
    auto value = resolve.flow(entry.second);
    if (!value) return fail(value.error());
    return std::vector<Insertion>{{at, ", " + number + ": " + *value}};
  }
  std::string piece;
  if (!resolved) {
    const Range r{t.lineStart(entry.first->start.offset), t.lineEnd(pairEnd(text, entry))};
    piece = ownText(text, doc, r, entry, to);
    if (piece.empty()) return std::vector<Insertion>();
    piece = withLineFeed(piece);
  } else {
    const std::size_t column = pairColumn(text, entry.first);
    std::size_t step = 2;
    if (const Node* v = entry.second;
        v->kind == NodeKind::Mapping && !v->flow && !v->pairs.empty()) {
      const std::size_t inner = pairColumn(text, v->pairs.front().first);
      if (inner > column) step = inner - column;
    }
    auto value = resolve.block(entry.second, column + step);
    if (!value) return fail(value.error());
    piece = std::string(column, ' ') + number + ":" + *value;
  }
  return blockPlaces(text, doc.root, keysKey, keysMap, piece);
}

}  // namespace keyloom::config
