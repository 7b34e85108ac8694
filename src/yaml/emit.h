#pragma once

// Writing scalars so that they read back as the text they hold: bare where that is safe, else
// double-quoted.

#include <string>
#include <string_view>

namespace keyloom::yaml {

// The text as it goes after "key: " (or before ": " as a key): bare when a plain scalar in both
// places reads back as exactly this text and not as null, and other readers take it for the
// same text, else doubleQuoted(text). So "12" and "on.png" stay bare (a text field takes any
// scalar's text), while "", "~", "null", "#x", "a: b", " x", "<<", "=" and the YAML 1.1
// booleans ("y", "No", "ON", "true" … in any casing) get quotes.
std::string plainOrQuoted(std::string_view text);

// YAML double-quoted style, quotes included: `\` and `"` escaped, control characters and
// line/paragraph separators as escapes, other UTF-8 kept as it is. Invalid UTF-8 bytes become
// \xNN, which reads back as U+00NN: such a text cannot be written so that it reads back.
std::string doubleQuoted(std::string_view text);

// True when doubleQuoted(text) reads back as exactly `text` (valid UTF-8).
bool representable(std::string_view text);

}  // namespace keyloom::yaml
