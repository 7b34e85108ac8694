#include "tui/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>

namespace keyloom::tui {
namespace {

// Write end of the watch's pipe; the only thing the handlers touch.
volatile sig_atomic_t gSignalFd = -1;

extern "C" void onSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  int fd = gSignalFd;
  if (fd >= 0) {
    ssize_t n = ::write(fd, &b, 1);
    (void)n;
  }
  errno = saved;
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

constexpr std::string_view kEnterScreen = "\x1b[?25l\x1b[?2004h";
constexpr std::string_view kLeaveScreen = "\x1b[?2004l\x1b[?25h";

// `text` as the terminal would send it with the output processing `mode` asks for; nullopt for
// processing other than turning line feeds into CR LF.
std::optional<std::string> processedOutput(std::string_view text, const struct termios& mode) {
  if ((mode.c_oflag & OPOST) == 0) return std::string(text);
  if ((mode.c_oflag & (OCRNL | ONOCR | ONLRET | TABDLY)) != 0) return std::nullopt;
  if ((mode.c_oflag & ONLCR) == 0) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos;) {
    out.append(text.substr(0, nl));
    out += "\r\n";
    text.remove_prefix(nl + 1);
  }
  out.append(text);
  return out;
}

// writeAll, but a terminal that another program left non-blocking is waited for rather than
// given up on when its buffer is full.
Status writeAllWaiting(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd p {
          fd, POLLOUT, 0
        };
        poll(&p, 1, 100);
        continue;
      }
      return fail(Error::fromErrno("write terminal", errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Size windowSize(int fd) {
  struct winsize ws {};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return Size{};
  return Size{ws.ws_col, ws.ws_row};
}

// ---- SignalWatch -------------------------------------------------------------

Result<std::unique_ptr<SignalWatch>> SignalWatch::start(std::initializer_list<int> signals) {
  // A second watch would take the handlers' pipe from the first.
  if (gSignalFd >= 0) return fail("signals are already watched");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return fail(Error::fromErrno("signal pipe", errno));
  }
  std::unique_ptr<SignalWatch> w(new SignalWatch());
  w->readFd_ = fds[0];
  gSignalFd = fds[1];
  // Held while the handlers go in: a signal that was ignored stays ignored, even in the moment
  // between installing ours and putting "ignore" back.
  sigset_t all, was;
  sigemptyset(&all);
  for (int sig : signals) sigaddset(&all, sig);
  sigprocmask(SIG_BLOCK, &all, &was);
  for (int sig : signals) {
    struct sigaction old {};
    if (!w->install(sig, &old)) continue;
    if (old.sa_handler == SIG_IGN) {
      sigaction(sig, &old, nullptr);
      continue;
    }
    w->saved_.push_back({sig, old});
  }
  sigprocmask(SIG_SETMASK, &was, nullptr);
  return w;
}

SignalWatch::~SignalWatch() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) sigaction(it->sig, &it->old, nullptr);
  int wfd = gSignalFd;
  gSignalFd = -1;
  if (wfd >= 0) close(wfd);
  if (readFd_ >= 0) close(readFd_);
}

std::optional<int> SignalWatch::take() {
  unsigned char b;
  while (true) {
    ssize_t n = ::read(readFd_, &b, 1);
    if (n == 1) return static_cast<int>(b);
    if (n < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

bool SignalWatch::watches(int sig) const {
  for (const Saved& s : saved_) {
    if (s.sig == sig) return true;
  }
  return false;
}

void SignalWatch::setDefault(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void SignalWatch::reinstall(int sig) {
  install(sig, nullptr);
}

bool SignalWatch::install(int sig, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(sig, &sa, old) == 0;
}

// ---- Terminal ----------------------------------------------------------------

Result<std::unique_ptr<Terminal>> Terminal::open(int in, int out, std::string_view ahead) {
  std::unique_ptr<Terminal> t(new Terminal(in, out));
  // Whatever fails, what was printed before the form is not lost: written as it came while the
  // terminal is still as it was.
  auto early = [&](Error e) -> Result<std::unique_ptr<Terminal>> {
    (void)writeAllWaiting(out, ahead);
    return fail(std::move(e));
  };
  if (tcgetattr(in, &t->orig_) != 0) return early(Error::fromErrno("read terminal mode", errno));
  std::optional<std::string> processed = processedOutput(ahead, t->orig_);
  if (!processed) {
    (void)writeAllWaiting(out, ahead);
    ahead = {};
  }
  auto watch = SignalWatch::start({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH});
  if (!watch) return early(watch.error());
  t->signals_ = std::move(*watch);
  if (auto st = t->enter(); !st) return early(st.error());
  if (!ahead.empty()) t->ahead_ = std::move(*processed);
  return t;
}

Terminal::~Terminal() {
  restore();
}

Status Terminal::enter() {
  restoreTerminal();
  struct termios raw = orig_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW keeps what was typed ahead: it is the answer to this form.
  if (tcsetattr(in_, TCSANOW, &raw) != 0) return fail(Error::fromErrno("set terminal mode", errno));
  undo_.push_back([this] { tcsetattr(in_, TCSANOW, &orig_); });
  // Cursor and paste mode go out with the first frame, in one write, and are undone in one.
  entering_ = kEnterScreen;
  undo_.push_back([this] {
    if (entering_.empty()) (void)writeAllWaiting(out_, kLeaveScreen);
    // A form that never drew still leaves what was printed before it.
    if (!ahead_.empty()) (void)writeAllWaiting(out_, std::exchange(ahead_, {}));
    entering_.clear();
  });
  return {};
}

void Terminal::restoreTerminal() {
  while (!undo_.empty()) {
    auto step = std::move(undo_.back());
    undo_.pop_back();
    step();
  }
}

void Terminal::restore() {
  restoreTerminal();
  signals_.reset();
}

Status Terminal::reenter() {
  return enter();
}

Status Terminal::write(std::string_view bytes) {
  if (entering_.empty() && ahead_.empty()) return writeAllWaiting(out_, bytes);
  std::string all = std::exchange(ahead_, {});
  all += std::exchange(entering_, {});
  all.append(bytes);
  return writeAllWaiting(out_, all);
}

Result<TerminalIo::Input> Terminal::read(std::optional<Clock::Time> deadline) {
  using Kind = Input::Kind;
  if (!early_.empty()) {
    int sig = early_.front();
    early_.erase(early_.begin());
    return Input{Kind::Signal, {}, sig};
  }
  while (true) {
    int timeoutMs = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline -
                                                               std::chrono::steady_clock::now());
      timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    struct pollfd fds[2] = {{signals_ ? signals_->fd() : -1, POLLIN, 0}, {in_, POLLIN, 0}};
    int n = poll(fds, 2, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::fromErrno("wait for terminal", errno));
    }
    if (n == 0) return Input{Kind::Timeout, {}, 0};
    if (fds[0].revents & POLLIN) {
      if (auto sig = signals_->take()) return Input{Kind::Signal, {}, *sig};
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      char buf[4096];
      ssize_t got = ::read(in_, buf, sizeof buf);
      if (got > 0) return Input{Kind::Bytes, std::string(buf, static_cast<std::size_t>(got)), 0};
      if (got == 0) return Input{Kind::End, {}, 0};
      if (errno == EINTR || errno == EAGAIN) continue;
      // A hung-up terminal reads as EIO.
      if (errno == EIO) return Input{Kind::End, {}, 0};
      return fail(Error::fromErrno("read terminal", errno));
    }
  }
}

Status Terminal::suspend() {
  restoreTerminal();
  if (signals_ && signals_->watches(SIGTSTP)) {
    signals_->setDefault(SIGTSTP);
    unblock(SIGTSTP);
    // The whole process group stops, as it would have without us.
    kill(0, SIGTSTP);
    signals_->reinstall(SIGTSTP);
    while (auto sig = signals_->take()) {
      if (*sig != SIGCONT && *sig != SIGTSTP) early_.push_back(*sig);
    }
  }
  return enter();
}

void Terminal::dieBy(int sig) {
  restore();
  signal(sig, SIG_DFL);
  unblock(sig);
  raise(sig);
  std::_Exit(128 + sig);
}

}  // namespace keyloom::tui
