#pragma once

// The keys of a single-choice list: moving, choosing, the filter, typed digits, and the hints
// the help line shows for them.

#include <span>

#include "tui/widgets/key_bindings.h"

namespace keyloom::tui {

enum class ListAction {
  Up,
  Down,
  First,
  Last,
  PageUp,
  PageDown,
  Select,
  StartFilter,
  ClearFilter,  // Esc on a list filtered but not filtering
  Digit,
  // While filtering:
  Type,
  EraseFilterChar,
  EmptyFilter,
  CancelFilter,
};

// While browsing (digits jump when `digits`) or while typing a filter.
std::span<const Binding<ListAction>> listBindings(bool filtering, bool digits);

}  // namespace keyloom::tui
