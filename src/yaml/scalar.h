#pragma once

// How a scalar resolves as the daemon reads it: its type, its integer value, null.

#include <cstdint>
#include <optional>
#include <string_view>

#include "yaml/node.h"

namespace keyloom::yaml {

// The prefix of the standard tags (`!!int` is "tag:yaml.org,2002:int").
inline constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

enum class ScalarType { Null, Bool, Int, Float, Str };

// As the daemon resolves scalars: plain scalars that are untagged or carry the non-specific
// tag `!` are resolved by their text (nulls, booleans, the integer forms of integerValue,
// floats); a standard tag decides by itself; any other scalar is text.
ScalarType resolve(const Node& scalar);

// A scalar as a signed 64-bit integer as the daemon reads it: underscores dropped anywhere, a
// sign, then 0x/0X hex, 0o/0O or 0b/0B (which may take the sign after the prefix), a leading 0
// with octal digits as octal (`010` is 8, `08` is 8), else decimal; numbers with a fraction
// are cut toward zero. Aliases are not followed.
struct IntegerValue {
  enum Status { Ok, NotInteger, OutOfRange } status = NotInteger;
  std::int64_t value = 0;
};
IntegerValue integerValue(const Node& scalar);

// No node, or a scalar that resolves to null. Aliases are not followed.
bool isNull(const Node* n);
// A scalar's value when it reads as an integer within range (a key's number, say); nothing for
// anything else, aliases included.
std::optional<std::int64_t> integerOf(const Node* n);

// A timestamp's text: YYYY-MM-DD, optionally followed by a time.
bool isTimestamp(std::string_view text);

}  // namespace keyloom::yaml
