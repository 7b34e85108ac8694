/*
 * Starts a program on a pseudo-terminal, feeds what it writes to an emulated screen, and types,
 * waits, resizes and signals on a test's behalf. start() holds the child at a pipe until the
 * terminal's first settings are recorded, then lets it exec. Output enters through
 * readAvailable(), which keeps the raw bytes, updates the screen and writes the terminal's answers
 * back; the waits reach it through pollOnce(). The terminal closing (masterClosed_) and the
 * process ending (child_) are separate events that may come in either order, so the waits track
 * both.
 */
#include "pty_process.h"

#include "wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace keyloom::e2e {

namespace {

// Short enough that conditions no output announces (a stop) are seen promptly.
constexpr Millis kPollSlice{5};
// Bounds the wait for the terminal's last output once the child is reaped, so that another process
// holding the terminal open cannot use up a long caller timeout.
constexpr Millis kDrainTimeout{3000};

Error errnoError(std::string_view op) {
  return Error::fromErrno(op, errno);
}

// Cuts by bytes, so the result may begin inside an escape sequence or a UTF-8 character; 1000
// bytes with n = 800 start at offset 200.
std::string tail(std::string_view s, std::size_t n) {
  return std::string(s.size() > n ? s.substr(s.size() - n) : s);
}

// Resetting to -1 makes a second call harmless, which the destructor relies on after hangUp().
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads exactly one object from a pipe, retrying on EINTR; false on end of file or error.
template <class T>
bool readAll(int fd, T& out) {
  char* p = reinterpret_cast<char*>(&out);
  std::size_t got = 0;
  while (got < sizeof(T)) {
    // A pipe may deliver fewer bytes than asked for, so each read continues at p + got. T has to
    // be a type that can be filled byte by byte.
    ssize_t n = read(fd, p + got, sizeof(T) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Blocks until the parent writes one byte. If the parent closes its end without writing, the read
// meets end of file and the child exits with 127, so the program never runs after a failed start.
void waitForGo(int goFd) {
  char c;
  if (!readAll(goFd, c)) _exit(127);
  close(goFd);
}

// The session leader of job-control mode: waits for the program and ends the way it ended.
[[noreturn]] void superviseJob(pid_t job) {
  int ws = 0;
  while (waitpid(job, &ws, 0) < 0) {
    if (errno != EINTR) _exit(127);
  }
  if (WIFEXITED(ws)) _exit(WEXITSTATUS(ws));
  // waitpid() was called without WUNTRACED, so a job that merely stops does not wake it, and a
  // status that is no exit must be a death by signal.
  int sig = WTERMSIG(ws);
  ::signal(sig, SIG_DFL);
  // A blocked signal would only stay pending, so the mask is emptied before the leader sends the
  // job's signal to itself.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  ::kill(getpid(), sig);
  // Reached only if that signal did not end the leader; the code then follows the shell's custom,
  // 130 for signal 2.
  _exit(128 + sig);
}

// Bits missing from `known` are left out of the text; checkTermiosRestored() prints the
// hexadecimal value beside it, so they still show.
std::string flagNames(tcflag_t flags,
                      std::initializer_list<std::pair<tcflag_t, const char*>> known) {
  std::string s;
  for (auto [bit, name] : known) {
    if (flags & bit) s += fmt::format("{}{}", s.empty() ? "" : "|", name);
  }
  return s;
}

}  // namespace

PtyProcess::PtyProcess(const PtyOptions& options)
    : options_(options), screen_(options.cols, options.rows) {}

// From forkpty() on, `p` takes over the master and the child, so a later failure return cleans
// both up through the destructor.
Result<std::unique_ptr<PtyProcess>> PtyProcess::start(PtyOptions options) {
  std::unique_ptr<PtyProcess> p(new PtyProcess(options));
  PreparedExec exec(options.cmd);

  int stdoutFd = -1;
  if (!options.stdoutPath.empty()) {
    stdoutFd = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (stdoutFd < 0) return fail(Error::fromErrno("open " + options.stdoutPath, errno));
  }
  // `go` carries the parent's permission to exec, and `pidPipe` brings back the job's pid from the
  // session leader. Both are close-on-exec so the program does not inherit them.
  int go[2], pidPipe[2];
  if (pipe2(go, O_CLOEXEC) != 0) return fail(errnoError("pipe"));
  if (pipe2(pidPipe, O_CLOEXEC) != 0) return fail(errnoError("pipe"));

  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options.cols);
  ws.ws_row = static_cast<unsigned short>(options.rows);
  // The child becomes the leader of a new session with the terminal as its standard descriptors,
  // and the window already has its size when the program first asks.
  pid_t pid = forkpty(&p->master_, nullptr, nullptr, &ws);
  if (pid < 0) return fail(errnoError("forkpty"));
  if (pid == 0) {
    // The child's own copy of the write end would keep waitForGo() from ever seeing end of file if
    // the parent gave up.
    close(go[1]);
    close(pidPipe[0]);
    // The copy made by dup2() lacks close-on-exec, so it survives the exec; made before the second
    // fork, it reaches the job as well.
    if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
    if (!options.jobControl) {
      waitForGo(go[0]);
      exec.run();
    }
    pid_t job = fork();
    if (job < 0) _exit(127);
    if (job == 0) {
      setpgid(0, 0);
      waitForGo(go[0]);
      exec.run();
    }
    // Both sides set the group, as a shell does, so neither order of scheduling races.
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    // Sent only once the job's group is in the foreground. The parent gives the go after reading
    // this pid, so the program starts as the foreground job.
    if (write(pidPipe[1], &job, sizeof job) != sizeof job) _exit(127);
    close(go[0]);
    close(pidPipe[1]);
    superviseJob(job);
  }

  close(go[0]);
  // Were this copy left open, the read of the job's pid could not meet end of file when the leader
  // ends early.
  close(pidPipe[1]);
  closeFd(stdoutFd);
  p->child_ = Child(pid);
  // Without job control the program is the forkpty child itself; with it, the pid read below
  // replaces this one.
  p->programPid_ = pid;
  if (options.jobControl && !readAll(pidPipe[0], p->programPid_)) {
    close(pidPipe[0]);
    close(go[1]);
    return fail("start job: the session leader ended early");
  }
  close(pidPipe[0]);
  fcntl(p->master_, F_SETFD, FD_CLOEXEC);
  // readAvailable() reads until nothing is left and would hang on a blocking descriptor.
  fcntl(p->master_, F_SETFL, fcntl(p->master_, F_GETFL) | O_NONBLOCK);
  // The program is still held at the go pipe, so these are the settings it will find, before it
  // can change any.
  if (tcgetattr(p->master_, &p->initial_) != 0) {
    close(go[1]);
    return fail(errnoError("tcgetattr"));
  }
  p->started_ = p->lastRead_ = Clock::now();
  ssize_t w;
  do {
    w = write(go[1], "g", 1);
  } while (w < 0 && errno == EINTR);
  close(go[1]);
  if (w != 1) return fail(errnoError("start program"));
  return p;
}

PtyProcess::~PtyProcess() {
  // In job mode the program has a process group of its own, which killing the leader's group would
  // miss. When start() fails before forking, both pids are still -1, so the comparison also
  // prevents a kill with a meaningless target.
  if (!child_.reaped() && programPid_ != child_.pid()) ::kill(-programPid_, SIGKILL);
  child_.kill();
  closeFd(master_);
}

// Removes APC strings, from Esc _ to Esc \, and keeps its state in apc_ between calls, so a string
// split over two reads is still removed whole. For example "a", Esc, "_Gx", Esc, "\b" gives "ab".
// An Esc at the end of a chunk is held back until the next byte shows what it begins.
std::string PtyProcess::withoutApc(std::string_view chunk) {
  std::string out;
  for (char c : chunk) {
    switch (apc_) {
      case 0:
        if (c == '\x1b') {
          apc_ = 1;
        } else {
          out += c;
        }
        break;
      case 1:
        if (c == '_') {
          apc_ = 2;
        } else {
          out += '\x1b';
          // After two Esc in a row the first is passed on and the state stays at 1, because the
          // second may itself open an APC string.
          if (c == '\x1b') break;
          out += c;
          apc_ = 0;
        }
        break;
      case 2:
        if (c == '\x1b') apc_ = 3;
        break;
      case 3:
        apc_ = c == '\\' ? 0 : 2;
        break;
    }
  }
  return out;
}

// Reads until the terminal has nothing more or is closed, and tells whether any bytes came.
// Closing alone returns false, so pollOnce() checks masterClosed_ as well.
bool PtyProcess::readAvailable() {
  bool got = false;
  char buf[65536];
  while (!masterClosed_) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      std::string_view chunk(buf, static_cast<std::size_t>(n));
      // Stored before any filtering, so searches in received_ also see the sequences withoutApc()
      // keeps from the screen.
      received_.append(chunk);
      screen_.feed(options_.takesApc ? withoutApc(chunk) : std::string(chunk));
      lastRead_ = Clock::now();
      got = true;
      std::string replies = screen_.takeReplies();
      if (!options_.background.empty() && chunk.find("\x1b]11;?") != std::string_view::npos) {
        replies += "\x1b]11;rgb:" + options_.background + "\x1b\\";
      }
      // Done after both sources of replies are gathered, so a terminal set not to answer is silent
      // about its background colour too.
      if (!options_.answers) replies.clear();
      if (!replies.empty() && write(master_, replies.data(), replies.size()) < 0) {
        // A program that asked and went away does not need its answer.
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // EIO: nobody holds the terminal's other side any more.
    masterClosed_ = true;
  }
  return got;
}

bool PtyProcess::pollOnce(Clock::time_point deadline) {
  pollfd fds[2];
  nfds_t n = 0;
  if (!masterClosed_) fds[n++] = {master_, POLLIN, 0};
  bool watchChild = !child_.reaped() && child_.pidfd() >= 0;
  if (watchChild) fds[n++] = {child_.pidfd(), POLLIN, 0};
  // Rounding up turns 0.4 ms left into 1 ms rather than a poll that returns at once. With 2 s left
  // the clamp gives 5 ms, and past the deadline it gives 0.
  auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
  int timeout = static_cast<int>(std::clamp(left, Millis{0}, kPollSlice).count());
  int r = poll(fds, n, timeout);
  bool happened = false;
  // The master sits in fds[0] only while it is open; once closed, that slot may hold the pidfd,
  // hence the check of masterClosed_ first.
  if (r > 0 && !masterClosed_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    happened = readAvailable() || masterClosed_;
  }
  if (!child_.reaped() && child_.tryReap()) {
    // Output written just before the end may have arrived after the read above.
    readAvailable();
    happened = true;
  }
  return happened;
}

void PtyProcess::pump() {
  readAvailable();
}

Status PtyProcess::send(std::string_view bytes) {
  // Recorded before writing, so a failure report also shows bytes the program may not have
  // received.
  sent_.append(bytes);
  auto deadline = Clock::now() + kDefaultTimeout;
  while (!bytes.empty()) {
    if (masterClosed_) return fail(Error::fromErrno("write to terminal", EIO));
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return fail(errnoError("write to terminal"));
    }
    // One deadline covers the whole call and is looked at only when the terminal takes no more
    // input.
    if (Clock::now() >= deadline)
      return fail(waitFailure("the program to read its input", kDefaultTimeout));
    pollfd fds[1] = {{master_, POLLIN | POLLOUT, 0}};
    if (poll(fds, 1, static_cast<int>(kPollSlice.count())) > 0 && (fds[0].revents & POLLIN)) {
      // A program blocked on writing its output cannot read its input; taking the output lets it
      // go on. This read may also find the terminal closed, which the top of the loop then
      // reports.
      readAvailable();
    }
  }
  return {};
}

Status PtyProcess::press(Key key, int times) {
  for (int i = 0; i < times; ++i) {
    if (Status s = send(keyBytes(key)); !s) return s;
  }
  return {};
}

Status PtyProcess::waitUntil(const std::function<bool()>& done, std::string_view what,
                             Millis timeout) {
  readAvailable();
  return e2e::waitUntil(
      done, what, timeout, [&](Clock::time_point deadline) { pollOnce(deadline); },
      [&] { return describe(); },
      [&]() -> std::optional<Error> {
        // A reaped child alone is no reason to give up, since its last output may still be coming
        // and may satisfy the condition.
        if (!masterClosed_ || !child_.reaped()) return std::nullopt;
        return Error(fmt::format("the program ended while waiting for {}\n{}", what, describe()));
      });
}

// Searches the rows joined by "\n", so text that wraps onto a second row is not found unless
// `text` holds the line break.
Status PtyProcess::waitForText(std::string_view text, Millis timeout) {
  return waitUntil([&] { return screen_.text().find(text) != std::string::npos; },
                   fmt::format("the screen to show \"{}\"", escapeBytes(text)), timeout);
}

// Succeeds at once if the text has not been drawn yet, so wait for it to appear first.
Status PtyProcess::waitForNoText(std::string_view text, Millis timeout) {
  return waitUntil([&] { return screen_.text().find(text) == std::string::npos; },
                   fmt::format("\"{}\" to leave the screen", escapeBytes(text)), timeout);
}

Status PtyProcess::waitForCursorVisible(bool visible, Millis timeout) {
  return waitUntil([&] { return screen_.cursorVisible() == visible; },
                   visible ? "the cursor to show" : "the cursor to hide", timeout);
}

Status PtyProcess::waitForBracketedPaste(bool on, Millis timeout) {
  return waitUntil([&] { return bracketedPasteOn() == on; },
                   on ? "bracketed paste to be switched on" : "bracketed paste to be switched off",
                   timeout);
}

Status PtyProcess::waitForStopped(Millis timeout) {
  auto stopped = [&] {
    std::ifstream in(fmt::format("/proc/{}/stat", programPid_));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state letter follows the program's name in parentheses. The name may itself contain ")",
    // so the last one counts: in "42 (vi) T 1" it is at 6 and the state at 8. If the file cannot
    // be read the text is empty and the condition false.
    std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
  };
  return waitUntil(stopped, "the program to stop", timeout);
}

// In job mode this is the status of the session leader, which superviseJob() makes end as the
// program did.
Result<ExitStatus> PtyProcess::waitExit(Millis timeout) {
  auto deadline = Clock::now() + timeout;
  if (Status s = waitUntil([&] { return child_.reaped(); }, "the program to end", timeout); !s) {
    return fail(s.error());
  }
  // The terminal hands output over asynchronously; its end (EIO) comes after the last byte. A
  // process the program left behind may keep it open, so this wait is short.
  auto drained = std::min(deadline, Clock::now() + kDrainTimeout);
  while (!masterClosed_ && Clock::now() < drained) pollOnce(drained);
  return *child_.status();
}

Status PtyProcess::resize(int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  // The kernel sends SIGWINCH to the terminal's foreground group when the size changes.
  if (ioctl(master_, TIOCSWINSZ, &ws) != 0) return fail(errnoError("set window size"));
  // Changed only after the kernel took the new size, so a failed call leaves screen and terminal
  // in agreement.
  screen_.resize(cols, rows);
  return {};
}

// Goes to the program's process alone, neither to its group nor to the session leader.
Status PtyProcess::signal(int sig) {
  if (::kill(programPid_, sig) != 0) return fail(errnoError(fmt::format("signal {}", sig)));
  return {};
}

void PtyProcess::hangUp() {
  // Output still waiting in the terminal would be lost with the descriptor.
  readAvailable();
  closeFd(master_);
  masterClosed_ = true;
}

// The later of the two switches decides: on at offset 10 and off at 50 gives false, and another on
// at 90 gives true.
bool PtyProcess::bracketedPasteOn() const {
  std::size_t on = received_.rfind("\x1b[?2004h");
  std::size_t off = received_.rfind("\x1b[?2004l");
  return on != std::string::npos && (off == std::string::npos || off < on);
}

// Searches all bytes received, so a program that has already left the alternate screen still
// counts.
bool PtyProcess::usedAltScreen() const {
  for (std::string_view seq : {"\x1b[?1049h", "\x1b[?1047h", "\x1b[?47h"}) {
    if (received_.find(seq) != std::string::npos) return true;
  }
  return false;
}

Result<struct termios> PtyProcess::termios() const {
  if (master_ < 0) return fail(Error::fromErrno("tcgetattr", EBADF));
  // The method's own name hides the type here, so `struct` is needed.
  struct termios t {};
  if (tcgetattr(master_, &t) != 0) return fail(errnoError("tcgetattr"));
  return t;
}

Status PtyProcess::checkTermiosRestored() const {
  Result<struct termios> now = termios();
  if (!now) return fail(now.error());
  const struct termios& was = initial_;
  std::string diff;
  // Compares the whole word; the names only make the message readable.
  auto field = [&](const char* name, tcflag_t a, tcflag_t b, auto known) {
    if (a == b) return;
    diff += fmt::format("{} is {:#x} [{}], was {:#x} [{}]; ", name, a, flagNames(a, known), b,
                        flagNames(b, known));
  };
  using L = std::initializer_list<std::pair<tcflag_t, const char*>>;
  field("c_lflag", now->c_lflag, was.c_lflag,
        L{{ICANON, "ICANON"}, {ECHO, "ECHO"}, {ISIG, "ISIG"}, {IEXTEN, "IEXTEN"}});
  field("c_iflag", now->c_iflag, was.c_iflag,
        L{{ICRNL, "ICRNL"}, {IXON, "IXON"}, {BRKINT, "BRKINT"}, {ISTRIP, "ISTRIP"}});
  field("c_oflag", now->c_oflag, was.c_oflag, L{{OPOST, "OPOST"}, {ONLCR, "ONLCR"}});
  field("c_cflag", now->c_cflag, was.c_cflag, L{{CS8, "CS8"}, {PARENB, "PARENB"}});
  for (int i = 0; i < NCCS; ++i) {
    if (now->c_cc[i] != was.c_cc[i]) {
      diff += fmt::format("c_cc[{}] is {}, was {}; ", i, now->c_cc[i], was.c_cc[i]);
    }
  }
  if (diff.empty()) return {};
  return fail("terminal settings not restored: " + diff);
}

Result<std::chrono::nanoseconds> PtyProcess::cpuTime() const {
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(programPid_, &clock) != 0 || clock_gettime(clock, &ts) != 0) {
    return fail(errnoError("read the program's cpu clock"));
  }
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

Result<long> PtyProcess::peakMemoryKiB() const {
  std::ifstream in(fmt::format("/proc/{}/status", programPid_));
  std::string line;
  while (std::getline(in, line)) {
    // The number follows the six-character label; stol() skips the blanks before it and stops at
    // the unit.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return fail(fmt::format("no VmHWM for process {}", programPid_));
}

std::string PtyProcess::describe() const {
  std::string state = child_.reaped() ? "ended: " + child_.status()->describe() : "running";
  return fmt::format(
      "program {} ({})\n{}--- last bytes received ({} in all) ---\n{}\n--- last bytes sent ---\n"
      "{}\n---",
      options_.cmd.argv.empty() ? "?" : options_.cmd.argv[0], state, screen_.dump(),
      received_.size(), escapeBytes(tail(received_, 800)), escapeBytes(tail(sent_, 200)));
}

// For send(), which runs its own loop instead of going through waitUntil().
Error PtyProcess::waitFailure(std::string_view what, Millis timeout) const {
  return Error(
      fmt::format("timed out after {} ms waiting for {}\n{}", timeout.count(), what, describe()));
}

}  // namespace keyloom::e2e
