#pragma once

// Answer lines read from a descriptor when there is no terminal to draw on: a line at a time,
// and no byte more.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom::tui {

class SignalWatch;

// Reads answer lines one byte at a time, so nothing after the line is taken from the
// descriptor: later forms, or other readers of the same input, get the rest. While it lives,
// SIGINT is caught, so that one arriving while a question is printed still ends the read.
class LineReader {
 public:
  explicit LineReader(int fd);
  ~LineReader();
  // One line without its line break (and without a CR before it); nothing at end of input.
  // SIGINT (now or since the reader was made) ends the read with an error, and interrupted()
  // says so from then on.
  Result<std::optional<std::string>> readLine();
  // False when the answers come from a file or a pipe: then nobody's typing is echoed, and
  // the asker shows each answer itself.
  bool fromTerminal() const;
  // True once SIGINT ended a read: the question's line was left unfinished (after the "^C" a
  // terminal echoes).
  bool interrupted() const { return interrupted_; }
  // Whether an answer of a lone "<" goes back a question instead of answering this one.
  void acceptBack(bool on) { back_ = on; }
  bool acceptsBack() const { return back_; }

 private:
  int fd_;
  bool interrupted_ = false;
  bool back_ = false;
  Result<std::unique_ptr<SignalWatch>> watch_;
};

}  // namespace keyloom::tui
