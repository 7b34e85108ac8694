#pragma once

// What the fields share when they ask plainly, one answer line per question.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace keyloom::tui {

class LineReader;

// Prints `prompt` on `out` and reads one answer line, made one line of text; the abort error
// at the end of input, the back error for a lone "<" when the reader accepts it.
Result<std::string> readAnswer(LineReader& in, int out, std::string_view prompt);

// The options an answer to a list names. Tried in turn: one of `keys` (what is shown before
// each option), a label exactly, a label in another case, then the start of a label in any
// case; the first of these that any option fits decides, so more than one option here means
// the answer is ambiguous. Labels are compared without the blanks around them.
std::vector<std::size_t> optionsFitting(std::string_view answer, std::span<const std::string> keys,
                                        std::span<const std::string> labels);

// An answer the question does not take. On a terminal, `reason` is shown under the question
// and nothing is returned: the question is asked again. From a file or a pipe the refusal
// (refusedError) is returned: no one is there to answer again.
Status refuseAnswer(const LineReader& in, int out, std::string_view question,
                    std::string_view answer, std::string_view reason);

// Without the blanks and tabs around it.
std::string_view trimBlanks(std::string_view s);

// ASCII letters in lower case, the rest as it is.
std::string lowerAscii(std::string_view s);

}  // namespace keyloom::tui
