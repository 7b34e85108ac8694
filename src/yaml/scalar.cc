/*
 * Decides what a YAML scalar means from its tag, its style and its text, and turns integers and
 * floats into signed 64-bit values. resolve picks the type; integerValue asks it first and then
 * parses the text again, through the parseInteger that resolve also uses for plain text. isNull
 * and integerOf wrap them for callers holding a pointer that may be null. isTimestamp stands
 * apart: resolve does not consult it, so a plain 2001-12-14 resolves to Str.
 */
#include "yaml/scalar.h"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace keyloom::yaml {
namespace {

// A base other than 2, 8 and 10 is taken as 16.
bool isDigit(char c, int base) {
  switch (base) {
    case 2:
      return c == '0' || c == '1';
    case 8:
      return c >= '0' && c <= '7';
    case 10:
      return c >= '0' && c <= '9';
    default:
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
}

// The sign is kept apart because the lowest int64 value has the magnitude 2^63, which a signed
// 64-bit integer cannot hold. Once overflow is set, magnitude is not the number's value.
struct Integer {
  bool negative = false;
  std::uint64_t magnitude = 0;
  bool overflow = false;
};

// Integers as the daemon reads them: underscores are dropped wherever they stand; then an
// optional sign and 0x/0X hex, 0o/0O or 0b/0B (these two may carry the sign after the
// prefix), a leading 0 followed only by octal digits (octal), or decimal digits.
std::optional<Integer> parseInteger(std::string_view text) {
  std::string stripped;
  std::string_view s = text;
  if (s.find('_') != std::string_view::npos) {
    stripped.reserve(s.size());
    for (char c : s) {
      if (c != '_') stripped += c;
    }
    s = stripped;
  }
  Integer v;
  bool signed_ = false;
  auto sign = [&] {
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
      v.negative = s[0] == '-';
      signed_ = true;
      s.remove_prefix(1);
    }
  };
  sign();
  int base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      s.remove_prefix(2);
      // A sign is taken here only if none stood before the prefix: 0b-11 is -3, while -0b-11 fails
      // at its second minus and 0x-1 at its only one.
      if (base != 16 && !signed_) sign();
    } else if (s.find_first_not_of("01234567") == std::string_view::npos) {
      base = 8;
    }
  }
  // A bare sign or prefix, such as - or 0x, has no digits and is no integer.
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (!isDigit(c, base)) return std::nullopt;
    std::uint64_t d = c <= '9' ? std::uint64_t(c - '0') : std::uint64_t((c | 0x20) - 'a' + 10);
    // Tests whether magnitude * base + d would pass the maximum without computing it, since that
    // would wrap. The loop goes on after an overflow, so a bad digit further along still makes the
    // text no integer at all.
    if (v.magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / std::uint64_t(base)) {
      v.overflow = true;
    } else {
      v.magnitude = v.magnitude * std::uint64_t(base) + d;
    }
  }
  return v;
}

bool isFloat(std::string_view s) {
  // Tested before the sign is cut off, so -.nan is text while -.inf is a float.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  size_t i = 0, intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i], 10)) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i], 10)) ++i, ++fracDigits;
    // ".5" and "5." are numbers, "." is not.
    if (intDigits == 0 && fracDigits == 0) return false;
  } else if (intDigits == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i], 10)) ++i, ++expDigits;
    // An exponent needs digits: 1e5 and 1e-5 pass, 1e and 1e+ do not.
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

std::optional<double> parseFloat(std::string_view s) {
  bool negative = false;
  // std::from_chars takes no leading plus, so the sign is cut off here and applied at the end.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  double v = 0;
  if (s == ".inf" || s == ".Inf" || s == ".INF") {
    v = std::numeric_limits<double>::infinity();
  } else if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    v = std::numeric_limits<double>::quiet_NaN();
  } else {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Out of range still gives the nearest value's sign; treat it as infinite.
    if (ec == std::errc::result_out_of_range) {
      v = std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || p != s.data() + s.size()) {
      return std::nullopt;
    }
  }
  return negative ? -v : v;
}

}  // namespace

// "2001-12-14", "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10 -5".
bool isTimestamp(std::string_view s) {
  // Compiled on the first call and kept for later ones. Only the shape is checked: 2001-99-99
  // matches.
  static const re2::RE2 form(R"(\d{4}-\d\d?-\d\d?(?:(?:[Tt]|[ \t]+)\d\d?:\d\d:\d\d(?:\.\d*)?)"
                             R"((?:[ \t]*(?:Z|[-+]\d\d?(?::\d\d)?))?)?)");
  return re2::RE2::FullMatch(re2::StringPiece(s.data(), s.size()), form);
}

ScalarType resolve(const Node& n) {
  // The non-specific tag `!` leaves a plain scalar to be resolved as if untagged.
  if (!n.tag.empty() && n.tag != "!") {
    std::string_view tag = n.tag;
    if (!tag.starts_with(kTagPrefix)) return ScalarType::Str;
    tag.remove_prefix(kTagPrefix.size());
    // The text is not checked against the tag: !!int on abc gives Int here, and integerValue then
    // answers NotInteger.
    if (tag == "null") return ScalarType::Null;
    if (tag == "bool") return ScalarType::Bool;
    if (tag == "int") return ScalarType::Int;
    if (tag == "float") return ScalarType::Float;
    return ScalarType::Str;
  }
  if (n.style != ScalarStyle::Plain) return ScalarType::Str;
  const std::string_view t = n.text;
  if (t.empty()) return ScalarType::Null;
  // Most scalars are words: the first character rules out every other type cheaply.
  switch (t[0]) {
    case '~':
      return t.size() == 1 ? ScalarType::Null : ScalarType::Str;
    case 'n':
    case 'N':
      return t == "null" || t == "Null" || t == "NULL" ? ScalarType::Null : ScalarType::Str;
    case 't':
    case 'T':
      return t == "true" || t == "True" || t == "TRUE" ? ScalarType::Bool : ScalarType::Str;
    case 'f':
    case 'F':
      return t == "false" || t == "False" || t == "FALSE" ? ScalarType::Bool : ScalarType::Str;
    case '+':
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      // The order matters: isFloat accepts plain digits too, so 10 would become a float if it were
      // asked first. A number too large for 64 bits is still an Int, as parseInteger returns it
      // with overflow set.
      if (parseInteger(t)) return ScalarType::Int;
      if (isFloat(t)) return ScalarType::Float;
      return ScalarType::Str;
    default:
      return ScalarType::Str;
  }
}

IntegerValue integerValue(const Node& n) {
  if (n.kind != NodeKind::Scalar) return {IntegerValue::NotInteger};
  switch (resolve(n)) {
    case ScalarType::Int: {
      auto v = parseInteger(n.text);
      if (!v) return {IntegerValue::NotInteger};
      if (v->overflow) return {IntegerValue::OutOfRange};
      if (v->negative) {
        if (v->magnitude > std::uint64_t{1} << 63) return {IntegerValue::OutOfRange};
        // Negating while still unsigned avoids signed overflow: 2^63 wraps to itself, and the cast
        // makes it the lowest int64 value.
        return {IntegerValue::Ok, static_cast<std::int64_t>(0 - v->magnitude)};
      }
      if (v->magnitude > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        return {IntegerValue::OutOfRange};
      }
      return {IntegerValue::Ok, static_cast<std::int64_t>(v->magnitude)};
    }
    case ScalarType::Float: {
      auto d = parseFloat(n.text);
      if (!d || std::isnan(*d)) return {IntegerValue::NotInteger};
      double t = std::trunc(*d);  // a fraction is cut toward zero
      // The upper bound is exclusive because 2^63 - 1 has no exact double. The check comes before
      // the cast, which is undefined for values out of range; infinities end here too.
      if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) {
        return {IntegerValue::OutOfRange};
      }
      return {IntegerValue::Ok, static_cast<std::int64_t>(t)};
    }
    default:
      return {IntegerValue::NotInteger};
  }
}

bool isNull(const Node* n) {
  return n == nullptr || (n->kind == NodeKind::Scalar && resolve(*n) == ScalarType::Null);
}

// Text and an out-of-range number look the same to the caller here; integerValue keeps them apart.
std::optional<std::int64_t> integerOf(const Node* n) {
  if (n == nullptr || n->kind != NodeKind::Scalar) return std::nullopt;
  IntegerValue v = integerValue(*n);
  if (v.status != IntegerValue::Ok) return std::nullopt;
  return v.value;
}

}  // namespace keyloom::yaml
