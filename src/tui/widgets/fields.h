#pragma once

// The three field kinds behind Select, Input and Confirm. They never touch a terminal: keys
// go in, lines come out, so every behaviour is testable on its own.

#include "tui/widgets/confirm_field.h"
#include "tui/widgets/input_field.h"
#include "tui/widgets/select_field.h"
#include "tui/drawing/theme.h"
