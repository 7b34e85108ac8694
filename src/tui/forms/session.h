#pragma once

// Where forms meet the user: the descriptor keys come from, the one forms are drawn on, whether
// they are drawn or asked line by line, the colours, the clock, and what outlives one form:
// the keys typed ahead, the key decoder's state, what was learnt of the terminal. One session
// serves every form of a run, so what is typed while one form ends reaches the next.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "tui/drawing/style.h"
#include "tui/forms/event_loop.h"
#include "tui/terminal/clock.h"
#include "tui/terminal/color_depth.h"
#include "tui/terminal/reflow.h"

namespace keyloom::tui {

class Pictures;
class TerminalIo;

// What forms have learnt about the terminal; a terminal does not change its kind.
struct TerminalFacts {
  Rest rest = Rest::FirstRow;  // where the cursor waits between frames
  // The background the terminal reported, once asked and answered (Unknown: no answer).
  std::optional<Background> background;
  int backgroundQuery = 0;      // the question asked for it, if any
  bool asksBackground = false;  // whether the terminal is asked at all
  // Other answers by name ("cell size" and the like); an empty value: asked, not answered.
  std::map<std::string, std::string> replies;
};

// How a form meets the user.
enum class Mode {
  Auto,      // drawn when both descriptors are terminals, TERM is not "dumb" and ACCESSIBLE is
             // unset or empty, else Lines
  Terminal,  // drawn inline
  Lines,     // plain questions, one answer line each
};

// True when ACCESSIBLE holds a value: the user (say, with a screen reader) wants plain line
// questions and text that is never redrawn, on a terminal too.
bool accessibleRequested();

class Session {
 public:
  // Keys from standard input, forms on standard error.
  Session();
  // Colours as the output descriptor allows them.
  Session(int in, int out, Mode mode = Mode::Auto);
  Session(int in, int out, Mode mode, ColorDepth colors);
  // Forms drawn on `term` by `clock`'s time, both outliving the session (tests give their own).
  Session(TerminalIo& term, const Clock& clock, ColorDepth colors = ColorDepth::None);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int in() const { return in_; }
  int out() const { return out_; }
  // Terminal or Lines, never Auto.
  Mode mode() const { return mode_; }
  ColorDepth colors() const { return colors_; }
  const Clock& clock() const { return *clock_; }

  // Prints `text` on `fd` for the user. When `fd` is the terminal the forms are drawn on, the
  // text waits for the next form and goes out with its first frame, in one write.
  void printAhead(int fd, std::string_view text);

  // The terminal for one form, taken over until the form is done with it.
  Result<TerminalIo*> openTerminal();
  void closeTerminal();

  InputState& input() { return input_; }
  TerminalFacts& facts() { return facts_; }

  // The pictures of every form of the session, made when a form first draws: what the
  // terminal answered about them is asked once.
  Pictures& pictures();

 private:
  int in_;
  int out_;
  Mode mode_;
  ColorDepth colors_;
  SteadyClock steady_;
  const Clock* clock_ = &steady_;
  TerminalIo* given_ = nullptr;
  std::unique_ptr<TerminalIo> owned_;
  InputState input_;
  TerminalFacts facts_;
  std::string ahead_;  // printed for the next form's first frame
  std::unique_ptr<Pictures> pictures_;
};

}  // namespace keyloom::tui
