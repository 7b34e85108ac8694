#pragma once

// Plain questions when there is no terminal to draw on: prompts on one descriptor, answers read
// a line at a time from another.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom::tui {

// Reads answer lines one byte at a time, so nothing after the line is taken from the
// descriptor: later forms, or other readers of the same input, get the rest.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // One line without its line break (and without a CR before it); nothing at end of input.
  // SIGINT while waiting gives abortError().
  Result<std::optional<std::string>> readLine();

 private:
  int fd_;
};

}  // namespace keyloom::tui
