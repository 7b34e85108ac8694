#include "wizard/key_writer.h"

#include <re2/re2.h>

#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/file.h"
#include "config/config.h"
#include "yaml/decode.h"
#include "yaml/emit.h"
#include "yaml/reader.h"

namespace keyloom::wizard {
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

// ---- rendering -----------------------------------------------------------------------------

// A bare name, except where YAML would read it back otherwise. An empty one stays bare: it
// reads as null, which leaves the field empty, as typed.
std::string name(std::string_view text) {
  return text.empty() ? std::string() : yaml::plainOrQuoted(text);
}

bool isModuleKey(const keyEntry& e) {
  return !e.Module.empty();
}

bool hasParams(const keyEntry& e) {
  return isModuleKey(e) && e.Params && !e.Params->empty();
}

// Block lines of one entry: key number at `indent`, fields one `step` deeper, parameters two.
std::string renderEntry(const keyEntry& e, std::size_t indent, std::size_t step) {
  const std::string in0(indent, ' '), in1(indent + step, ' '), in2(indent + 2 * step, ' ');
  std::string out = fmt::format("{}{}:\n{}icon: {}\n", in0, e.Index, in1, name(e.Icon));
  if (!isModuleKey(e)) {
    out += fmt::format("{}command: {}\n", in1, yaml::doubleQuoted(e.Command));
    return out;
  }
  out += fmt::format("{}module: {}\n{}function: {}\n", in1, name(e.Module), in1, name(e.Function));
  if (hasParams(e)) {
    out += in1 + "params:\n";
    // std::map orders names by their bytes.
    for (const auto& [k, v] : *e.Params) {
      out += fmt::format("{}{}: {}\n", in2, yaml::plainOrQuoted(k), yaml::doubleQuoted(v));
    }
  }
  return out;
}

// The entry as one flow pair, for a `keys` mapping written in braces.
std::string renderFlowEntry(const keyEntry& e) {
  std::string out = fmt::format("{}: {{icon: {}", e.Index, yaml::doubleQuoted(e.Icon));
  if (!isModuleKey(e)) {
    return out + fmt::format(", command: {}}}", yaml::doubleQuoted(e.Command));
  }
  out += fmt::format(", module: {}, function: {}", yaml::doubleQuoted(e.Module),
                     yaml::doubleQuoted(e.Function));
  if (hasParams(e)) {
    out += ", params: {";
    const char* sep = "";
    for (const auto& [k, v] : *e.Params) {
      out += fmt::format("{}{}: {}", sep, yaml::doubleQuoted(k), yaml::doubleQuoted(v));
      sep = ", ";
    }
    out += "}";
  }
  return out + "}";
}

// ---- reading the tree -----------------------------------------------------------------------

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

// Where a node's own text ends. A block collection's end mark lies past the blank lines and
// comments that follow it (at the next key), so it ends where its last item does.
std::size_t contentEnd(std::string_view text, const Node* n) {
  if (n->kind == NodeKind::Scalar &&
      (n->style == yaml::ScalarStyle::Literal || n->style == yaml::ScalarStyle::Folded)) {
    // A block scalar ends after its trailing blank lines and the next line's indentation.
    // Those blank lines are its text only when the header keeps them ("|+").
    std::size_t header = n->start.offset;
    std::size_t headerEnd = text.find_first_of("\n#", header);
    bool keep = text.substr(header, headerEnd - header).find('+') != std::string_view::npos;
    std::size_t p = n->end.offset;
    while (p > header && (text[p - 1] == ' ' || text[p - 1] == '\t')) --p;
    if (!keep) {
      while (p > header && (text[p - 1] == ' ' || text[p - 1] == '\t' || text[p - 1] == '\r' ||
                            text[p - 1] == '\n')) {
        --p;
      }
    }
    return p;
  }
  if (n->kind == NodeKind::Mapping && !n->flow && !n->pairs.empty()) {
    return std::max(n->pairs.back().first->end.offset, contentEnd(text, n->pairs.back().second));
  }
  if (n->kind == NodeKind::Sequence && !n->flow && !n->items.empty()) {
    return contentEnd(text, n->items.back());
  }
  return n->end.offset;
}

// ---- the text --------------------------------------------------------------------------------

// Line breaks as YAML reads them: a line feed, a carriage return and line feed, or a carriage
// return alone (old Mac files).
class Text {
 public:
  explicit Text(std::string_view t) : t_(t) {}

  std::size_t lineStart(std::size_t p) const {
    for (std::size_t i = p; i > 0; --i) {
      if (endsBreak(i)) return i;
    }
    return 0;
  }
  // Just past the line break of the line that holds the text ending at `p`.
  std::size_t lineEnd(std::size_t p) const {
    if (p > 0 && p <= t_.size() && endsBreak(p)) return p;
    for (std::size_t i = p + 1; i <= t_.size(); ++i) {
      if (endsBreak(i)) return i;
    }
    return t_.size();
  }
  // Nothing but blanks and comments from `p` to the end of the text.
  bool onlyCommentsFrom(std::size_t p) const {
    bool inComment = false;
    for (std::size_t i = p; i < t_.size(); ++i) {
      char c = t_[i];
      if (c == '\n' || c == '\r') {
        inComment = false;
      } else if (!inComment) {
        if (c == '#')
          inComment = true;
        else if (c != ' ' && c != '\t')
          return false;
      }
    }
    return true;
  }

 private:
  // A line break ends just before offset `i`.
  bool endsBreak(std::size_t i) const {
    char c = t_[i - 1];
    return c == '\n' || (c == '\r' && (i == t_.size() || t_[i] != '\n'));
  }

  std::string_view t_;
};

// The column where a block mapping's pair begins: its key's, or that of the "?" in front of an
// explicit key ("? 5" on its own line, the value on the next).
std::size_t pairColumn(std::string_view text, const Node* key) {
  const std::size_t ls = Text(text).lineStart(key->start.offset);
  std::size_t p = ls;
  while (p < key->start.offset && text[p] == ' ') ++p;
  if (p < key->start.offset && text[p] == '?') return p - ls;
  return key->start.column;
}

std::string withLineFeed(std::string_view s) {
  std::string out(s);
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

std::string splice(std::string_view text, std::size_t from, std::size_t to, std::string_view with) {
  std::string out;
  out.reserve(text.size() + with.size());
  out.append(text.substr(0, from)).append(with).append(text.substr(to));
  return out;
}

Error refusal(const keyEntry& e, std::string_view why) {
  return Error(fmt::format("key {} not written, the file was left unchanged: {}", e.Index, why));
}

Error refusal(const keyEntry& e, std::string_view why, Error cause) {
  return Error::wrap(
      fmt::format("key {} not written, the file was left unchanged: {}", e.Index, why),
      std::move(cause));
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
  Text t(text);
  if (root == nullptr) return withLineFeed(text) + "\nkeys:\n" + renderEntry(e, 2, 2);
  if (root->flow) return addFlowPair(text, root, "keys: {" + renderFlowEntry(e) + "}", e);
  const std::size_t col = pairColumn(text, root->pairs.front().first);
  const std::string block = fmt::format("\n{:{}}keys:\n{}", "", col, renderEntry(e, col + 2, 2));
  std::size_t last = contentEnd(text, root);
  if (t.onlyCommentsFrom(last)) return withLineFeed(text) + block;
  // Something follows the mapping (another document): stay inside this one.
  std::size_t at = t.lineEnd(last);
  return splice(text, at, at, block);
}

// A `keys` with no entries (null, or braces in a block file): the value's text goes, the
// entries follow its line; the line's comment stays.
std::string placeIntoEmpty(std::string_view text, const Node* keysKey, const Node* value,
                           bool lastSection, const keyEntry& e) {
  Text t(text);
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
  std::size_t restLine = Text(rest).lineEnd(0);
  std::string line(rest.substr(0, restLine));
  rest.remove_prefix(restLine);
  const bool lineBlank = Text(line).onlyCommentsFrom(0) && line.find('#') == std::string::npos;
  if (lineBlank && t.lineStart(cut) == cut && cut > 0) {
    line.clear();  // the braces stood alone on their line: the line goes with them
  } else {
    line = withLineFeed(line);
  }
  if (lastSection && Text(rest).onlyCommentsFrom(0)) {
    return withLineFeed(head + line + std::string(rest)) + entries;
  }
  return head + line + entries + std::string(rest);
}

// `beforeLast` puts a new key in front of the last entry instead: a block scalar that ends the
// file without a line break would take in the line break that an entry after it needs.
Result<std::string> placeInBlock(std::string_view text, const Node* keysKey, const Node* keysMap,
                                 bool lastSection, bool beforeLast, const keyEntry& e) {
  Text t(text);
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
  if (beforeLast) {
    std::size_t at = t.lineStart(keysMap->pairs.back().first->start.offset);
    return splice(text, at, at, entry);
  }
  std::size_t last = contentEnd(text, keysMap);
  if (lastSection && t.onlyCommentsFrom(last)) return withLineFeed(text) + entry;
  std::size_t at = t.lineEnd(last);
  if (at == text.size() && (text.empty() || text.back() != '\n')) {
    return std::string(text) + "\n" + entry;
  }
  return splice(text, at, at, entry);
}

// ---- checking the result ----------------------------------------------------------------------

bool samePoll(const std::optional<config::PollConfig>& a,
              const std::optional<config::PollConfig>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->Command == b->Command && a->Interval == b->Interval && a->Match == b->Match &&
         a->Module == b->Module && a->Function == b->Function && a->Params == b->Params;
}

bool sameKey(const config::KeyConfig& a, const config::KeyConfig& b) {
  return a.Icon == b.Icon && a.Command == b.Command && a.IconTrue == b.IconTrue &&
         a.IconFalse == b.IconFalse && samePoll(a.Poll, b.Poll) && a.Module == b.Module &&
         a.Function == b.Function && a.Params == b.Params;
}

config::KeyConfig expectedKey(const keyEntry& e) {
  config::KeyConfig k;
  k.Icon = e.Icon;
  if (isModuleKey(e)) {
    k.Module = e.Module;
    k.Function = e.Function;
    if (hasParams(e)) k.Params = e.Params;
  } else {
    k.Command = e.Command;
  }
  return k;
}

// The new text must load, hold the entry as typed and every other setting and key as before.
Status check(const config::Config& before, std::string_view text, const keyEntry& e,
             const std::string& path) {
  auto after = config::Parse(text, path);
  if (!after) return fail(refusal(e, "the new text would not load", after.error()));
  if (after->IconsDir != before.IconsDir || after->Brightness != before.Brightness ||
      after->Device.VendorID != before.Device.VendorID ||
      after->Device.ProductID != before.Device.ProductID) {
    return fail(refusal(e, "the new text would change other settings"));
  }
  if (!after->Keys || !after->Keys->contains(e.Index)) {
    return fail(refusal(e, "the new text would not hold the key"));
  }
  if (!sameKey(after->Keys->at(e.Index), expectedKey(e))) {
    return fail(refusal(e, "the new text would read back with other values"));
  }
  std::size_t others = 0;
  if (before.Keys) {
    for (const auto& [n, k] : *before.Keys) {
      if (n == e.Index) continue;
      ++others;
      auto it = after->Keys->find(n);
      if (it == after->Keys->end() || !sameKey(it->second, k)) {
        return fail(refusal(e, fmt::format("the new text would change key {}", n)));
      }
    }
  }
  if (after->Keys->size() != others + 1) {
    return fail(refusal(e, "the new text would hold keys that were not there"));
  }
  return {};
}

Status checkValues(const keyEntry& e) {
  auto valid = [](std::string_view s) { return yaml::representable(s); };
  bool ok = valid(e.Icon);
  if (isModuleKey(e)) {
    ok = ok && valid(e.Module) && valid(e.Function);
    if (e.Params) {
      for (const auto& [k, v] : *e.Params) ok = ok && valid(k) && valid(v);
    }
  } else {
    ok = ok && valid(e.Command);
  }
  if (!ok) return fail(refusal(e, "a value is not valid UTF-8 and cannot be written in YAML"));
  return {};
}

}  // namespace

std::string renderKeySnippet(const keyEntry& e) {
  return renderEntry(e, 2, 2);
}

Result<std::string> placeKeyEntry(std::string_view config, const keyEntry& entry,
                                  const std::string& path) {
  if (auto st = checkValues(entry); !st) return fail(st.error());
  auto doc = yaml::parse(config);
  if (!doc) {
    return fail(refusal(entry, "the file does not load",
                        Error::wrap("parse config", std::move(doc.error()))));
  }
  auto before = config::Decode(*doc, path);
  if (!before) return fail(refusal(entry, "the file does not load", before.error()));

  const Node* root = doc->root;
  if (isNull(root)) root = nullptr;
  if (root != nullptr && root->kind != NodeKind::Mapping) {
    return fail(refusal(entry, "the top level is not a mapping"));
  }
  const Node* keysKey = nullptr;
  const Node* value = nullptr;
  if (root != nullptr) {
    for (const auto& [k, v] : root->pairs) {
      if (k->kind == NodeKind::Scalar && k->text == "keys") keysKey = k, value = v;
    }
  }

  Result<std::string> out;
  if (keysKey == nullptr) {
    out = placeWithoutKeys(config, root, entry);
  } else if (value->kind == NodeKind::Alias) {
    return fail(refusal(entry, "keys refers to a mapping elsewhere (an alias)"));
  } else {
    const bool lastSection = !root->flow && root->pairs.back().first == keysKey;
    if (isNull(value)) {
      out = placeIntoEmpty(config, keysKey, value, lastSection, entry);
    } else if (value->kind != NodeKind::Mapping) {
      return fail(refusal(entry, "keys is not a mapping"));
    } else if (value->flow && (root->flow || !value->pairs.empty())) {
      out = placeInFlow(config, value, entry);
    } else if (value->flow) {
      re2::StringPiece m;
      std::size_t at = keysKey->start.offset;
      if (emptyKeys().Match(config, at, config.size(), RE2::ANCHOR_START, &m, 1)) {
        // The line the default file ends with: it and the blank lines after it become the
        // block, as the first key has always been written.
        out = splice(config, at, at + m.size(), "keys:\n" + renderEntry(entry, 2, 2));
      } else {
        out = placeIntoEmpty(config, keysKey, value, false, entry);
      }
    } else {
      out = placeInBlock(config, keysKey, value, lastSection, false, entry);
      if (!out) return out;
      Status st = check(*before, *out, entry, path);
      if (st) return out;
      auto other = placeInBlock(config, keysKey, value, lastSection, true, entry);
      if (other && check(*before, *other, entry, path)) return other;
      return fail(st.error());
    }
  }
  if (!out) return out;
  if (auto st = check(*before, *out, entry, path); !st) return fail(st.error());
  return out;
}

Status appendKeyToConfig(const std::string& path, const keyEntry& entry) {
  auto old = readFile(path);
  if (!old) return fail(Error::wrap("read config", old.error()));
  auto text = placeKeyEntry(*old, entry, path);
  if (!text) return fail(text.error());
  return replaceFile(path, *text);
}

}  // namespace keyloom::wizard
