/*
 * Runs a program with three pipes as its standard streams and collects what it writes. The
 * parent's ends are non-blocking, and pollOnce is the step that the waits and a stalled write
 * repeat: it moves waiting output into out_ and err_ and tries to reap the child. A descriptor of
 * -1 means closed, which is how the waits know that an output stream has ended. runPiped chains
 * the whole run: start, write, close the input, wait for the end.
 */
#include "pipe_process.h"

#include "wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <fmt/format.h>

namespace keyloom::e2e {

namespace {

// Caps a single poll, so a child without a pidfd, whose end wakes no descriptor, is still noticed
// by the next tryReap.
constexpr Millis kPollSlice{5};

// Resetting to -1 makes a second call harmless and lets callers test whether the stream is still
// open.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Appends what the pipe holds now; closes it at end of file.
void drain(int& fd, std::string& into) {
  char buf[65536];
  while (fd >= 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      // End of file and unexpected read errors both come here; the -1 that closeFd leaves behind
      // ends the loop.
      closeFd(fd);
    }
  }
}

}  // namespace

Result<std::unique_ptr<PipeProcess>> PipeProcess::start(const Command& cmd) {
  // A program that stops reading must not kill the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  PreparedExec exec(cmd);
  int in[2], out[2], err[2];
  // The close-on-exec flag drops these descriptors at execve, while the dup2 copies at 0, 1 and 2
  // stay open. Otherwise the program would hold the write end of its own input and never see it
  // end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return fail(Error::fromErrno("pipe", errno));
  }
  pid_t pid = fork();
  if (pid < 0) return fail(Error::fromErrno("fork", errno));
  if (pid == 0) {
    setpgid(0, 0);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    exec.run();
  }
  std::unique_ptr<PipeProcess> p(new PipeProcess());
  p->child_ = Child(pid);
  // If the parent kept the child's write ends, its reads would never reach end of file and
  // waitExit would time out.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  p->in_ = in[1];
  p->outFd_ = out[0];
  p->errFd_ = err[0];
  // drain relies on EAGAIN to know a pipe is empty, and write relies on it to notice a full one.
  for (int fd : {p->in_, p->outFd_, p->errFd_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return p;
}

PipeProcess::~PipeProcess() {
  child_.kill();
  closeFd(in_);
  closeFd(outFd_);
  closeFd(errFd_);
}

void PipeProcess::pollOnce(Clock::time_point deadline) {
  pollfd fds[3];
  nfds_t n = 0;
  if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
  if (!child_.reaped() && child_.pidfd() >= 0) fds[n++] = {child_.pidfd(), POLLIN, 0};
  // Rounding up keeps a last fraction of a millisecond from becoming a zero timeout and a busy
  // loop. With 200 ms left the poll gets 5, and past the deadline it gets 0.
  auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
  poll(fds, n, static_cast<int>(std::clamp(left, Millis{0}, kPollSlice).count()));
  drain(outFd_, out_);
  drain(errFd_, err_);
  child_.tryReap();
}

// The bytes are logged before delivery, so describe shows what was attempted. One deadline covers
// the whole call and is not renewed when part of the input is taken.
Status PipeProcess::write(std::string_view bytes) {
  sent_.append(bytes);
  // A program may end, or close its input, before it takes all of it: what it did not read
  // it did not get, and the run goes on.
  if (inputRefused_) return {};
  auto deadline = Clock::now() + kDefaultTimeout;
  while (!bytes.empty()) {
    if (in_ < 0) return fail("write to standard input: already closed");
    ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() >= deadline)
        return fail("write to standard input: the program stopped reading");
      // The pipe is full. Reading output here matters, because a program blocked on its own full
      // output would never get back to reading input.
      pollOnce(Clock::now() + kPollSlice);
    } else if (n < 0 && errno == EPIPE) {
      // EPIPE arrives as an error, not as a deadly signal, because start ignores SIGPIPE.
      inputRefused_ = true;
      closeFd(in_);
      return {};
    } else {
      return fail(Error::fromErrno("write to standard input", errno));
    }
  }
  return {};
}

void PipeProcess::closeStdin() {
  closeFd(in_);
}

Status PipeProcess::waitUntil(const std::function<bool()>& done, std::string_view what,
                              Millis timeout) {
  drain(outFd_, out_);
  drain(errFd_, err_);
  return e2e::waitUntil(
      done, what, timeout,
      [&](Clock::time_point deadline) {
        pollOnce(deadline);
        drain(outFd_, out_);
        drain(errFd_, err_);
      },
      [&] { return describe(); },
      [&]() -> std::optional<Error> {
        // Giving up early needs both pipes at their end as well, since output that satisfies the
        // condition may still be unread after the program is reaped.
        if (!child_.reaped() || outFd_ >= 0 || errFd_ >= 0) return std::nullopt;
        return Error(fmt::format("the program ended while waiting for {}\n{}", what, describe()));
      });
}

Status PipeProcess::waitForStdout(std::string_view text, Millis timeout) {
  // The search covers everything received since the start, so text printed before this call
  // matches at once.
  return waitUntil([&] { return out_.find(text) != std::string::npos; },
                   fmt::format("standard output to show \"{}\"", escapeBytes(text)), timeout);
}

Status PipeProcess::waitForStderr(std::string_view text, Millis timeout) {
  return waitUntil([&] { return err_.find(text) != std::string::npos; },
                   fmt::format("standard error to show \"{}\"", escapeBytes(text)), timeout);
}

Result<ExitStatus> PipeProcess::waitExit(Millis timeout) {
  // The program's end is not enough: what it wrote last may still sit in the pipes.
  if (Status s = waitUntil([&] { return child_.reaped() && outFd_ < 0 && errFd_ < 0; },
                           "the program to end", timeout);
      !s) {
    return fail(s.error());
  }
  return *child_.status();
}

Status PipeProcess::signal(int sig) {
  if (::kill(child_.pid(), sig) != 0) return fail(Error::fromErrno("signal", errno));
  return {};
}

std::string PipeProcess::describe() const {
  return fmt::format(
      "program ({}{})\n--- standard output ---\n{}\n--- standard error ---\n{}\n--- sent "
      "---\n{}\n---",
      child_.reaped() ? "ended: " + child_.status()->describe() : "running",
      inputRefused_ ? ", closed its input before taking all that was sent" : "", escapeBytes(out_),
      escapeBytes(err_), escapeBytes(sent_));
}

Result<PipeRun> runPiped(const Command& cmd, std::string_view input, Millis timeout) {
  auto p = PipeProcess::start(cmd);
  if (!p) return fail(p.error());
  // On an early return the destructor of p kills the program.
  if (Status s = (*p)->write(input); !s) return fail(s.error());
  (*p)->closeStdin();
  auto st = (*p)->waitExit(timeout);
  if (!st) return fail(st.error());
  return PipeRun{(*p)->out(), (*p)->err(), *st};
}

}  // namespace keyloom::e2e
