#pragma once

// A form asked plainly when there is no terminal to draw on: each field prints its question on
// one descriptor and reads its answer a line at a time from another.

#include <memory>
#include <vector>

#include "base/error.h"
#include "tui/widgets/field.h"

namespace keyloom::tui {

// Asks `fields` in turn; `back` lets a lone "<" go back a question (backError()). SIGINT and
// the end of input abort (abortError()).
Status runLines(const std::vector<std::unique_ptr<Field>>& fields, int in, int out, bool back);

}  // namespace keyloom::tui
