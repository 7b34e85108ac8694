/*
 * Decides at construction whether forms are drawn or asked line by line, then lends the terminal
 * to one form at a time. openTerminal and closeTerminal pair up around each form: a caller's
 * terminal is re-entered and restored, while an owned one is opened and destroyed. Text held by
 * printAhead goes to the next terminal opened, or is written by the destructor if none was.
 */
#include "tui/forms/session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/file.h"
#include "tui/forms/pictures.h"
#include "tui/terminal/terminal.h"

namespace keyloom::tui {
namespace {

// Whether both descriptors are the same terminal device.
bool sameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  // st_rdev identifies the device whatever path opened it. The S_ISCHR tests come first because it
  // means nothing for regular files, where two unrelated ones could compare equal.
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

bool dumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

Mode resolve(Mode mode, int in, int out) {
  if (mode != Mode::Auto) return mode;
  // One redirected descriptor is enough for Lines.
  return isatty(in) && isatty(out) && !dumbTerminal() && !accessibleRequested() ? Mode::Terminal
                                                                                : Mode::Lines;
}

}  // namespace

bool accessibleRequested() {
  const char* v = std::getenv("ACCESSIBLE");
  return v != nullptr && *v != '\0';
}

Session::Session() : Session(STDIN_FILENO, STDERR_FILENO) {}

Session::Session(int in, int out, Mode mode) : Session(in, out, mode, colorDepth(out)) {}

Session::Session(int in, int out, Mode mode, ColorDepth colors)
    : in_(in), out_(out), mode_(resolve(mode, in, out)), colors_(colors) {
  const char* term = std::getenv("TERM");
  const bool multiplexed = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
  facts_.rest = restFor(term != nullptr ? term : "", multiplexed);
  // Nothing is asked where no colour is shown, nor of the Linux console, which takes an OSC it
  // does not know for a palette change.
  facts_.asksBackground = colors_ != ColorDepth::None && colors_ != ColorDepth::Mono &&
                          colors_ != ColorDepth::MonoFaint &&
                          std::string_view(term != nullptr ? term : "") != "linux";
}

// With no descriptors, facts_ starts at its defaults, where the background is not asked for.
// printAhead does not queue while given_ is set, so the destructor has nothing to write to -1.
Session::Session(TerminalIo& term, const Clock& clock, ColorDepth colors)
    : in_(-1), out_(-1), mode_(Mode::Terminal), colors_(colors), clock_(&clock), given_(&term) {}

Session::~Session() {
  // No form came after it.
  if (!ahead_.empty()) (void)writeAll(out_, ahead_);
}

void Session::printAhead(int fd, std::string_view text) {
  if (mode_ == Mode::Terminal && given_ == nullptr && sameTerminal(fd, out_)) {
    ahead_.append(text);
    return;
  }
  (void)writeAll(fd, text);
}

Result<TerminalIo*> Session::openTerminal() {
  if (given_ != nullptr) {
    if (auto st = given_->reenter(); !st) return fail(st.error());
    return given_;
  }
  // The exchange empties ahead_, so neither a later form nor the destructor prints the text again.
  auto opened = Terminal::open(in_, out_, std::exchange(ahead_, {}));
  if (!opened) return fail(opened.error());
  owned_ = std::move(*opened);
  return owned_.get();
}

void Session::closeTerminal() {
  if (given_ != nullptr) {
    given_->restore();
    return;
  }
  owned_.reset();
}

Pictures& Session::pictures() {
  if (!pictures_) {
    pictures_ =
        std::make_unique<Pictures>(PictureEnvironment::current(colors_, mode_ == Mode::Lines));
  }
  return *pictures_;
}

}  // namespace keyloom::tui
