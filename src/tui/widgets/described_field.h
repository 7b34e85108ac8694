#pragma once

// A field with a few words under its title saying what the question is about: which thing it
// sets, what that holds now. The words are wrapped to the width, never cut.

#include <memory>
#include <string>

#include "tui/widgets/field.h"

namespace keyloom::tui {

// `inner` with `description` (one paragraph per line) shown dimmed between its title and the
// rest of it. In line mode the description is printed before the question, indented as options
// are. Keys, help and answers are the inner field's.
std::unique_ptr<Field> Described(std::string description, std::unique_ptr<Field> inner);

// `inner` with `notice` (why the last answer to it was refused, say) shown under the whole
// field, wrapped, in plain text. In line mode the notice is printed before the question.
std::unique_ptr<Field> Noted(std::string notice, std::unique_ptr<Field> inner);

}  // namespace keyloom::tui
