#include "yaml/emit.h"

#include <yaml.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/utf8.h"

namespace keyloom::yaml {
namespace {

// Characters libyaml accepts raw inside a double-quoted scalar without folding or refusing.
bool rawInQuotes(char32_t cp) {
  if (cp >= 0x20 && cp <= 0x7E) return true;
  if (cp >= 0xA0 && cp <= 0xD7FF) return cp != 0x2028 && cp != 0x2029;
  if (cp >= 0xE000 && cp <= 0xFFFD) return cp != 0xFEFF;
  return cp >= 0x10000 && cp <= 0x10FFFF;
}

// The value of the single pair of a one-pair mapping parsed from `doc`, when it is an untagged,
// unanchored plain scalar; `wantKey` picks the key instead of the value.
std::optional<std::string> plainScalarOf(const std::string& doc, bool nested, bool wantKey) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return std::nullopt;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(doc.data()),
                               doc.size());
  // Expected events: stream, document, [outer mapping, key], mapping, key, value, ends.
  std::optional<std::string> out;
  bool ok = true;
  int scalars = 0;
  int depth = 0;
  const int target = (nested ? 1 : 0) + (wantKey ? 1 : 2);
  for (;;) {
    yaml_event_t ev;
    if (!yaml_parser_parse(&parser, &ev)) {
      ok = false;
      break;
    }
    bool end = ev.type == YAML_STREAM_END_EVENT;
    switch (ev.type) {
      case YAML_MAPPING_START_EVENT:
        ++depth;
        break;
      case YAML_SCALAR_EVENT:
        ++scalars;
        if (scalars == target) {
          if (ev.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && ev.data.scalar.tag == nullptr &&
              ev.data.scalar.anchor == nullptr && depth == (nested ? 2 : 1)) {
            out.emplace(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
          } else {
            ok = false;
          }
        }
        break;
      case YAML_MAPPING_END_EVENT:
        --depth;
        break;
      case YAML_STREAM_START_EVENT:
      case YAML_DOCUMENT_START_EVENT:
      case YAML_DOCUMENT_END_EVENT:
      case YAML_STREAM_END_EVENT:
        break;
      default:
        ok = false;  // sequences, aliases, a second document: not the shape we wrote
    }
    yaml_event_delete(&ev);
    if (end || !ok) break;
  }
  yaml_parser_delete(&parser);
  if (!ok || scalars != (nested ? 3 : 2)) return std::nullopt;
  return out;
}

bool readsAsNull(std::string_view t) {
  return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL";
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Texts that other readers take for something else when bare: "<<" is a merge key, "=" a
// value key to YAML 1.1 readers, and these words are YAML 1.1 booleans.
bool readSpeciallyElsewhere(std::string_view t) {
  if (t == "<<" || t == "=") return true;
  for (std::string_view word : {"y", "n", "yes", "no", "on", "off", "true", "false"}) {
    if (equalsIgnoringCase(t, word)) return true;
  }
  return false;
}

}  // namespace

bool representable(std::string_view text) {
  return isValidUtf8(text);
}

std::string doubleQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Unit u = decodeUtf8(text, i);
    if (!u.valid) {
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    const char32_t cp = u.cp;
    const std::size_t n = u.size;
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\0':
        out += "\\0";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0x1B:
        out += "\\e";
        break;
      case 0x85:
        out += "\\N";
        break;
      case 0x2028:
        out += "\\L";
        break;
      case 0x2029:
        out += "\\P";
        break;
      default:
        if (rawInQuotes(cp)) {
          out.append(text.substr(i, n));
        } else if (cp <= 0xFF) {
          out += fmt::format("\\x{:02X}", static_cast<unsigned>(cp));
        } else if (cp <= 0xFFFF) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
        } else {
          out += fmt::format("\\U{:08X}", static_cast<unsigned>(cp));
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string plainOrQuoted(std::string_view text) {
  if (readsAsNull(text) || readSpeciallyElsewhere(text) || !representable(text)) {
    return doubleQuoted(text);
  }
  // Only single-line texts of printable characters can be plain; the parser settles the rest
  // (indicators, ": ", " #", blanks at the ends, document markers).
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Unit u = decodeUtf8(text, i);
    if (!u.valid || !rawInQuotes(u.cp)) return doubleQuoted(text);
    i += u.size;
  }
  std::string t(text);
  auto asValue = plainScalarOf("k: " + t + "\n", false, false);
  auto asKey = plainScalarOf("k:\n  " + t + ": v\n", true, true);
  if (asValue && *asValue == text && asKey && *asKey == text) return t;
  return doubleQuoted(text);
}

}  // namespace keyloom::yaml
