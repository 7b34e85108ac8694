#pragma once

// Text laid out on as many lines of a width as it needs, broken between words, so that nothing
// of it is cut off.

#include <string>
#include <string_view>
#include <vector>

namespace keyloom::tui {

// Each line of `text` (split at its line breaks) broken into lines of at most `width` columns:
// at blanks where it can, inside a word only when the word alone is wider. The blanks a line is
// broken at are dropped; an empty line stays empty. A width below 1 counts as 1.
std::vector<std::string> wrapText(std::string_view text, int width);

}  // namespace keyloom::tui
