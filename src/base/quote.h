#pragma once

// Quoting a text for a message (%q): double quotes, and escapes for what would not show.

#include <string>
#include <string_view>

namespace keyloom {

// The text in double quotes with escapes: \" \\ and the C escapes (\a \b \f \n \r \t \v),
// other control bytes and invalid UTF-8 as \x.., non-printable characters as \u.... or
// \U........; printable UTF-8 is kept as it is.
std::string quote(std::string_view text);

}  // namespace keyloom
