#pragma once

// What the fields share when they ask plainly, one answer line per question.

#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom::tui {

class LineReader;

// Prints `prompt` on `out` and reads one answer line, made one line of text; the abort error
// at the end of input, the back error for a lone "<" when the reader accepts it.
Result<std::string> readAnswer(LineReader& in, int out, std::string_view prompt);

// Without the blanks and tabs around it.
std::string_view trimBlanks(std::string_view s);

// ASCII letters in lower case, the rest as it is.
std::string lowerAscii(std::string_view s);

}  // namespace keyloom::tui
