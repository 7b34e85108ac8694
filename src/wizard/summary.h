#pragma once

// The lines a dialogue prints about its key. `colors` says how the styled parts show, and
// `background` which green stands out (greenOn); the rest of each line is plain.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/key_entry.h"
#include "tui/drawing/style.h"
#include "tui/terminal/color_depth.h"

namespace keyloom::wizard {

// Empty line, "  Summary:", the labelled values (each value in column 15), empty line.
// The module lines or the command line, decided by Module alone. Values are unquoted; a control
// character in one (a line break included) shows as "?". What an edited key keeps beside them
// (icon_true, icon_false, poll) follows under "    Kept:".
std::string renderSummary(const config::keyEntry& e, tui::ColorDepth colors);

// The check mark that opens a line about a write ("  ✓" or "✓"), bold in the green.
std::string renderCheck(std::string_view mark, tui::ColorDepth colors,
                        tui::Background background = tui::Background::Unknown);

// "  ✓ Key N added to config.\n"
std::string renderKeyAdded(std::int64_t index, tui::ColorDepth colors,
                           tui::Background background = tui::Background::Unknown);

// "  ✓ Key N removed from config.\n", styled as the added line.
std::string renderKeyRemoved(std::int64_t index, tui::ColorDepth colors,
                             tui::Background background = tui::Background::Unknown);

// "✓ Done — the daemon will auto-reload your config.\n"
std::string renderClosingLine(tui::ColorDepth colors,
                              tui::Background background = tui::Background::Unknown);

}  // namespace keyloom::wizard
