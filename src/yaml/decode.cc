/*
 * Turns parsed YAML nodes into plain values (texts, integers, text maps) and collects what is
 * wrong on the way, so one pass can report many mistakes. Methods reach a node through deref,
 * which follows aliases and draws on a budget shared by the whole Decoder; once that is spent they
 * return quietly. Problems make the decoding fail, while warnings only tell what the daemon would
 * refuse. Because bad input leaves the output variable as it was, the values can be relied on only
 * after finish has returned success. addWarningLines then merges the warnings of the document and
 * the decoder.
 */
#include "yaml/decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/paths.h"
#include "base/quote.h"
#include "yaml/binary.h"

namespace keyloom::yaml {
namespace {

// Quotes at most 40 bytes of a text for a message. The loop steps back while the first byte left
// out is a UTF-8 continuation byte, so a character straddling the limit is dropped whole: a
// two-byte character at bytes 39 and 40 cuts the text at 39.
std::string clip(std::string_view text) {
  constexpr size_t kMax = 40;
  if (text.size() <= kMax) return quote(text);
  size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return quote(text.substr(0, cut)) + "...";
}

std::string describe(const Node* n) {
  switch (n->kind) {
    case NodeKind::Mapping:
      return "a mapping";
    case NodeKind::Sequence:
      return "a sequence";
    default:
      break;
  }
  switch (resolve(*n)) {
    case ScalarType::Null:
      return "null";
    case ScalarType::Bool:
      return "boolean " + n->text;
    case ScalarType::Int:
    case ScalarType::Float: {
      std::string q = clip(n->text);
      return "number " + q.substr(1, q.size() - 2);
    }
    default:
      return "text " + clip(n->text);
  }
}

}  // namespace

// The budget grows with the document, so a long plain file passes while a short one whose aliases
// multiply does not: 200 arena entries allow 12000 steps.
Decoder::Decoder(const Document& doc) : budget_(10 * doc.arena.size() + 10000) {}

// Costs one step however long the alias chain is. Null means either no node or a spent budget, so
// callers stop without reporting; exhausted_ stays set and finish reports it once.
const Node* Decoder::deref(const Node* n) {
  if (n == nullptr || exhausted_) return nullptr;
  if (budget_ == 0) {
    exhausted_ = true;
    return nullptr;
  }
  --budget_;
  while (n->kind == NodeKind::Alias) n = n->target;
  return n;
}

// A missing node and a spent budget count as null too, which makes callers skip the value.
bool Decoder::isNull(const Node* n) {
  n = deref(n);
  return n == nullptr || (n->kind == NodeKind::Scalar && resolve(*n) == ScalarType::Null);
}

// Callers pass the node as it stands in the file, not what deref made of it, so the line is that
// of the alias and not of its anchor.
void Decoder::problem(const Node* site, std::string text) {
  problems_.push_back(fmt::format("line {}: {}", lineOf(site), text));
}

// Null comes back for an empty value as well as for a wrong kind, but only the wrong kind is
// recorded as a problem.
const Node* Decoder::mapping(const Node* site) {
  const Node* n = deref(site);
  if (n == nullptr) return nullptr;
  if (n->kind == NodeKind::Mapping) return n;
  if (n->kind == NodeKind::Scalar && resolve(*n) == ScalarType::Null) return nullptr;
  problem(site, "expected a mapping, found " + describe(n));
  return nullptr;
}

// Looks for an earlier key with the same text as key `i`; 1 and 0x1 therefore differ. Small
// mappings are scanned backwards-free from the start, larger ones use `seen`, which finds a repeat
// only if the keys come in order with the same `seen`. Both ways name the first definition, even
// for a third repeat.
void Decoder::checkRepeated(const Node* m, std::size_t i, Seen& seen) {
  const Node* key = m->pairs[i].first;
  const Node* k = deref(key);
  if (k == nullptr || k->kind != NodeKind::Scalar) return;
  std::size_t first = 0;
  if (m->pairs.size() <= Seen::kScanUpTo) {
    for (std::size_t j = 0; j < i && first == 0; ++j) {
      const Node* other = m->pairs[j].first;
      // Aliases are followed by hand here, so that comparing keys does not use up the budget.
      if (isMergeKey(*other)) continue;
      while (other->kind == NodeKind::Alias) other = other->target;
      if (other->kind == NodeKind::Scalar && other->text == k->text)
        first = lineOf(m->pairs[j].first);
    }
  } else {
    auto [it, fresh] = seen.hashed.try_emplace(k->text, lineOf(key));
    if (!fresh) first = it->second;
  }
  if (first != 0) {
    problem(key, fmt::format("mapping key {} already defined at line {}", quote(k->text), first));
  }
}

std::vector<MergedPair> Decoder::merged(const Node* m) {
  if (exhausted_) return {};
  auto pairs = mergedPairs(*m, budget_);
  if (pairs) return std::move(*pairs);
  // mergedPairs draws on the same budget: a failure with nothing left is excessive aliasing, any
  // other is a problem of the document.
  if (budget_ == 0) {
    exhausted_ = true;
  } else {
    problems_.push_back(pairs.error().message());
  }
  return {};
}

namespace {

// A field's name in a warning: a word as it stands, anything else quoted (a name can hold
// control characters that must not reach the terminal).
std::string fieldName(std::string_view name) {
  bool word = !name.empty();
  for (char c : name) {
    word = word && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.');
  }
  return word ? std::string(name) : quote(name);
}

}  // namespace

void Decoder::checkTag(const Node* site, const Node& n) {
  std::string_view tag = n.tag;
  if (!tag.starts_with(kTagPrefix)) return;
  tag.remove_prefix(kTagPrefix.size());
  // A copy without the tag shows what the text alone would be. So !!int on 1.5 gives a warning,
  // while !!float on 3 fits, and a tag not listed below passes.
  Node plain;
  plain.text = n.text;
  const ScalarType type = resolve(plain);
  bool fits = true;
  if (tag == "int") {
    fits = type == ScalarType::Int;
  } else if (tag == "float") {
    fits = type == ScalarType::Int || type == ScalarType::Float;
  } else if (tag == "bool") {
    fits = type == ScalarType::Bool;
  } else if (tag == "null") {
    fits = type == ScalarType::Null;
  } else if (tag == "timestamp") {
    fits = isTimestamp(n.text);
  }
  if (!fits) {
    warnings_.push_back({lineOf(site), fmt::format("{} is tagged !!{} but holds {}",
                                                   fieldName(field_), tag, clip(n.text))});
  }
}

// A null leaves `out` untouched, so a default set by the caller survives. A !!binary text that
// does not decode is kept as written, with a warning.
void Decoder::text(const Node* site, std::string& out) {
  const Node* n = deref(site);
  if (n == nullptr) return;
  if (n->kind != NodeKind::Scalar) {
    problem(site, "expected a text value, found " + describe(n));
    return;
  }
  // A tag the daemon refuses changes nothing in this reading.
  if (!n->tag.empty()) checkTag(site, *n);
  if (resolve(*n) == ScalarType::Null) return;
  if (n->tag == "tag:yaml.org,2002:binary") {
    if (auto bytes = decodeBinary(n->text)) {
      out = std::move(*bytes);
      return;
    }
    warnings_.push_back({lineOf(site), fmt::format("{} is tagged !!binary but holds {}, which "
                                                   "is not base64",
                                                   fieldName(field_), clip(n->text))});
  }
  out = n->text;
}

std::optional<std::int64_t> Decoder::toInteger(const Node* site, const Node* n, std::int64_t min,
                                               std::int64_t max, std::string_view expected) {
  IntegerValue v = integerValue(*n);
  if (v.status == IntegerValue::NotInteger) {
    problem(site, fmt::format("expected {}, found {}", expected, describe(n)));
    return std::nullopt;
  }
  // The status is tested first, as a number too large for 64 bits has no usable value. For a
  // 16-bit field, 70000 gives "70000 is out of range (0 to 65535)".
  if (v.status == IntegerValue::OutOfRange || v.value < min || v.value > max) {
    problem(site, fmt::format("{} is out of range ({} to {})", n->text, min, max));
    return std::nullopt;
  }
  return v.value;
}

void Decoder::integer(const Node* site, std::int64_t& out) {
  if (isNull(site)) return;
  const Node* n = deref(site);
  // isNull may have taken the last step of the budget, so this second deref can still come back
  // null.
  if (n == nullptr) return;
  if (auto v = toInteger(site, n, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max(), "an integer")) {
    out = *v;
  }
}

void Decoder::integer(const Node* site, std::uint16_t& out) {
  if (isNull(site)) return;
  const Node* n = deref(site);
  if (n == nullptr) return;
  if (auto v = toInteger(site, n, 0, 0xFFFF, "an integer")) out = static_cast<std::uint16_t>(*v);
}

// The view points into the node's text and must not outlive the document; keyText gives a copy. A
// null key reads as the empty text.
std::optional<std::string_view> Decoder::keyView(const Node* site) {
  const Node* n = deref(site);
  if (n == nullptr) return std::nullopt;
  if (n->kind != NodeKind::Scalar) {
    problem(site, "expected a text key, found " + describe(n));
    return std::nullopt;
  }
  if (resolve(*n) == ScalarType::Null) return std::string_view();
  return std::string_view(n->text);
}

std::optional<std::string> Decoder::keyText(const Node* site) {
  auto v = keyView(site);
  if (!v) return std::nullopt;
  return std::string(*v);
}

// Unlike a null value in integer, a null key is not passed over but goes on to toInteger.
std::optional<std::int64_t> Decoder::integerKey(const Node* site) {
  const Node* n = deref(site);
  if (n == nullptr) return std::nullopt;
  return toInteger(site, n, std::numeric_limits<std::int64_t>::min(),
                   std::numeric_limits<std::int64_t>::max(), "an integer key");
}

void Decoder::textMap(const Node* n, std::optional<std::map<std::string, std::string>>& out) {
  map(
      n, out,
      [&](const Node* k) -> std::optional<std::string> {
        // The daemon drops an entry under a null name.
        if (isNull(k)) return std::nullopt;
        auto name = keyView(k);
        if (!name) return std::nullopt;
        // Warnings about the value name it by field_, so the key has to be read before its value.
        field_ = *name;
        return std::string(*name);
      },
      [&](const Node* v, std::string& value) { text(v, value); });
}

Status Decoder::finish() const {
  // Checked first, since a decoding cut short may have recorded no problem at all.
  if (exhausted_) return fail("yaml: document contains excessive aliasing");
  if (problems_.empty()) return {};
  // Every problem is counted, but a message is for reading: a generated file with thousands
  // of repeats would otherwise give a message of megabytes.
  constexpr std::size_t kMaxListed = 50;
  std::string msg = "yaml: unmarshal errors:";
  for (std::size_t i = 0; i < problems_.size() && i < kMaxListed; ++i) {
    msg += "\n  ";
    msg += problems_[i];
  }
  // With 120 problems, 50 are listed and the last line reads "... and 70 more".
  if (problems_.size() > kMaxListed) {
    msg += fmt::format("\n  ... and {} more", problems_.size() - kMaxListed);
  }
  return fail(std::move(msg));
}

void addWarningLines(std::string_view path, const Document& doc, const Decoder& decoder,
                     std::vector<std::string>& out) {
  if (doc.warnings.empty() && decoder.warnings().empty()) return;
  std::vector<Warning> all = doc.warnings;
  all.insert(all.end(), decoder.warnings().begin(), decoder.warnings().end());
  // Stable, so that on one line the document's own warnings stay ahead of the decoder's.
  std::stable_sort(all.begin(), all.end(),
                   [](const Warning& a, const Warning& b) { return a.line < b.line; });
  const std::string_view name = pathBase(path);
  for (const Warning& w : all) {
    out.push_back(fmt::format("warning: {} line {}: the daemon cannot read this file: {}", name,
                              w.line, w.text));
  }
}

}  // namespace keyloom::yaml
