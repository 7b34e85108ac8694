#pragma once

// The terminal as the form loop sees it: bytes and signals that come in until a deadline,
// bytes that go out, the window's size and its modes. The real one works over the process's
// descriptors (Terminal); tests put a screen of their own behind it.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "tui/terminal/clock.h"
#include "tui/terminal/size.h"

namespace keyloom::tui {

class TerminalIo {
 public:
  struct Input {
    enum class Kind { Bytes, Signal, Timeout, End };
    Kind kind = Kind::Timeout;
    std::string bytes;  // Bytes
    int signal = 0;     // Signal: SIGWINCH, SIGTSTP, SIGCONT, or one that ends the process
  };
  virtual ~TerminalIo() = default;
  // Waits until `deadline` (none: no limit) for input or a signal; signals come first.
  virtual Result<Input> read(std::optional<Clock::Time> deadline) = 0;
  virtual Status write(std::string_view bytes) = 0;
  virtual Size size() const = 0;
  // Puts the terminal back as it was found; safe to call more than once.
  virtual void restore() = 0;
  // Takes the terminal over again (after a stop, or when someone else changed it).
  virtual Status reenter() = 0;
  // Restores the terminal and stops the process as Ctrl+Z would; when continued, takes the
  // terminal over again. When the system refuses to stop us, this simply returns.
  virtual Status suspend() = 0;
  // Restores everything and ends the process by `sig` as if it had never been caught (a
  // terminal that is not the process's own only records it, and returns).
  virtual void dieBy(int sig) = 0;
};

}  // namespace keyloom::tui
