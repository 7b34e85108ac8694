/*
 * Waits in poll on a signal pipe and the input together, then takes a single byte and waits again
 * until a line is complete. The signal is looked at first, so an interrupt beats bytes already
 * waiting and drops the partial line. A watch that failed to start surfaces only when a line is
 * read.
 */
#include "tui/terminal/line_reader.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "tui/terminal/terminal.h"

namespace keyloom::tui {

LineReader::LineReader(int fd) : fd_(fd), watch_(SignalWatch::start({SIGINT})) {}
LineReader::~LineReader() = default;

bool LineReader::fromTerminal() const {
  return isatty(fd_) == 1;
}

Result<std::optional<std::string>> LineReader::readLine() {
  if (!watch_) return fail(watch_.error());
  auto& watch = *watch_;
  std::string line;
  bool any = false;
  while (true) {
    struct pollfd fds[2] = {{watch->fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(Error::fromErrno("wait for input", errno));
    }
    if ((fds[0].revents & POLLIN) && watch->take()) {
      interrupted_ = true;
      return fail("interrupted");
    }
    // Hangup and error go on to read(), which reports the end or the errno; poll would return at
    // once for them again.
    if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    char c;
    ssize_t n = ::read(fd_, &c, 1);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(Error::fromErrno("read input", errno));
    }
    if (n == 0) {
      // A last line without its line break still counts.
      if (!any) return std::optional<std::string>();
      break;
    }
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::optional<std::string>(std::move(line));
}

}  // namespace keyloom::tui
