#pragma once

// How many colours the terminal on a descriptor shows, by the colour policy (NO_COLOR, TERM),
// COLORTERM and the terminal's terminfo entry. The database is read only when the names leave
// the answer open.

namespace keyloom::tui {

// Bold and colour only for a terminal whose TERM is set and not "dumb", and only while
// NO_COLOR is unset. The pure form takes what the other asks of the process.
bool colorPolicy(bool isTerminal, const char* term, const char* noColor);
bool colorEnabled(int fd);

// What escapes a text may carry. Palette colours 8 (grey), 10 (bright green) and 12 (bright
// blue) are sent as 256-colour codes only where the terminal has them. Where there is no grey,
// grey text is faint in the terminal's own colour: it shows on a dark and on a light background.
enum class ColorDepth {
  None,       // no escapes at all
  Mono,       // bold, no colour, no faint (the terminal has none)
  MonoFaint,  // bold and faint, no colour
  Colors8,    // 30-37, faint for grey
  Colors16,   // 30-37 and 90-97
  Colors256,  // 38;5;N
};

// The depth a colour terminal shows: 256 colours when COLORTERM is "truecolor" or "24bit", when
// TERM ends in "-256color", or when terminfo counts 256 or more; 16 or 8 as terminfo counts
// them; bold alone when its entry has no colours. Without an entry (`terminfoColors` -1), 16
// for a TERM ending in "-16color", else the 8 every colour terminal has.
ColorDepth depthFor(const char* term, const char* colorterm, int terminfoColors);

// Without colours, whether grey can still be shown as faint: not when the terminal's entry
// lacks the capability (an unknown terminal is taken to have it).
ColorDepth withoutColour(bool lacksFaint);

// The depth of the terminal on `fd` by the colour policy, TERM and COLORTERM, and the colour
// count in its terminfo entry; bold and faint alone when NO_COLOR turns colour off.
ColorDepth colorDepth(int fd);

// The terminal's background, as far as the environment tells it.
enum class Background { Unknown, Dark, Light };

// From COLORFGBG, which many terminals set as "foreground;background" ("15;0": light text on a
// dark background; some put a field between): its last field 7 or 9 to 15 is light, 0 to 6 or
// 8 dark, anything else (or nothing) unknown.
Background backgroundFromColorFgBg(const char* value);

// The background as COLORFGBG names it, else as the terminal reported it (`reported`).
Background shownBackground(Background reported);

}  // namespace keyloom::tui
