#pragma once

// Where forms meet the user: the descriptor keys come from, the one forms are drawn on, whether
// they are drawn or asked line by line, the colours, and the keys typed ahead. One session
// serves every form of a run, so what is typed while one form ends reaches the next.

#include <memory>
#include <string>

#include "tui/drawing/style.h"

namespace keyloom::tui {

class Pictures;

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

  int in() const { return in_; }
  int out() const { return out_; }
  // Terminal or Lines, never Auto.
  Mode mode() const { return mode_; }
  ColorDepth colors() const { return colors_; }

  // Bytes read from the terminal after the key that ended a form: typed ahead, they belong to
  // the next form, as they would had they stayed in the terminal's buffer.
  struct Typeahead {
    std::string bytes;
    bool afterCR = false;  // the last key was a CR, so an LF after it is part of that Enter
  };
  Typeahead& typeahead() { return typeahead_; }

  // The pictures of every form of the session, made when a form first draws: what the
  // terminal answered about them is asked once.
  Pictures& pictures();
  ~Session();
  Session(Session&&) noexcept;

 private:
  int in_;
  int out_;
  Mode mode_;
  ColorDepth colors_;
  Typeahead typeahead_;
  std::unique_ptr<Pictures> pictures_;
};

}  // namespace keyloom::tui
