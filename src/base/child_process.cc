/*
 * Runs a program with posix_spawnp and exchanges bytes with it over non-blocking descriptors.
 * start makes the channels, spawns the child and keeps the parent's ends; each pump then polls
 * once, sends input, drains output and errors, and asks for the exit status when both streams have
 * ended. The members double as state: a descriptor of -1 is a finished stream, and a positive pid_
 * is a child not yet reaped. Once pid_ is -1, pump answers "not running".
 */
#include "base/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

// POSIX leaves it to the program to declare this; the child gets the same environment.
extern char** environ;

namespace keyloom {
namespace {

// What is kept of standard error: enough for its first line.
constexpr std::size_t kErrorBytes = 1024;

// The -1 makes a second call harmless and keeps the descriptor out of later polls.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is there; false at the end of the stream.
bool drain(int fd, std::string& into, std::size_t most, bool& over) {
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // With a cap of 1024 and 1000 bytes held, a read of 100 appends 24 and sets `over`. Output
      // of exactly the cap is not over. Stopping there also bounds the loop when a child writes
      // without pause.
      const std::size_t room = into.size() < most ? most - into.size() : 0;
      into.append(buf, std::min(room, static_cast<std::size_t>(n)));
      if (static_cast<std::size_t>(n) > room) {
        over = true;
        return true;
      }
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return true;  // EAGAIN: nothing more for now
  }
}

std::string firstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  // Without a newline `end` is npos, and the whole text is the line.
  std::string line = text.substr(0, end);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

Result<ChildProcess> ChildProcess::start(Options options) {
  if (options.argv.empty()) return fail("no program to run");
  // Standard input is a socket so that writing to a child that has gone raises no SIGPIPE.
  int in[2], out[2], err[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
    return fail(Error::fromErrno("socketpair", errno));
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(in[0]);
    ::close(in[1]);
    return fail(Error::fromErrno("pipe", e));
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    const int e = errno;
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return fail(Error::fromErrno("pipe", e));
  }
  ::shutdown(in[1], SHUT_WR);  // the child's end only reads
  ::shutdown(in[0], SHUT_RD);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies at 0, 1 and 2 do not inherit O_CLOEXEC, so they outlast the exec. They must be made
  // before the descriptors from 3 up are closed, which include their sources.
  posix_spawn_file_actions_adddup2(&actions, in[1], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Nothing else of ours reaches it: the terminal, a locked file.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The signals this program holds or catches are the child's own again.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Its own process group: a Ctrl+C meant for the wizard is not the child's.
  posix_spawnattr_setpgroup(&attr, 0);
  // An attribute set above takes effect only when its flag is given here.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_USEVFORK);
  std::vector<char*> argv;
  // These pointers lead into `options`, which outlives the spawn call.
  for (std::string& a : options.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Were the parent to keep the write ends of `out` and `err`, those streams would never reach
  // their end.
  for (int fd : {in[1], out[1], err[1]}) ::close(fd);
  if (spawned != 0) {
    for (int fd : {in[0], out[0], err[0]}) ::close(fd);
    // posix_spawnp returns the error number instead of setting errno.
    return fail(Error::fromErrno("", spawned));
  }
  ChildProcess c;
  c.pid_ = pid;
  c.in_ = in[0];
  c.out_ = out[0];
  c.err_ = err[0];
  // drain reads until EAGAIN, so a blocking descriptor would hold pump up beyond its wait.
  for (int fd : {c.in_, c.out_, c.err_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  c.input_ = std::move(options.input);
  c.cap_ = options.outputCap;
  c.limit_ = options.limit;
  c.deadline_ = std::chrono::steady_clock::now() + options.limit;
  // With nothing to send, the child sees the end of its input at once.
  if (c.input_.empty()) closeFd(c.in_);
  return c;
}

// The source is left with -1 everywhere, so its destructor neither kills the child nor closes the
// descriptors now held here.
ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      in_(std::exchange(o.in_, -1)),
      out_(std::exchange(o.out_, -1)),
      err_(std::exchange(o.err_, -1)),
      input_(std::move(o.input_)),
      written_(o.written_),
      output_(std::move(o.output_)),
      errors_(std::move(o.errors_)),
      cap_(o.cap_),
      limit_(o.limit_),
      deadline_(o.deadline_) {}

ChildProcess::~ChildProcess() {
  kill();
  closeAll();
}

void ChildProcess::closeAll() {
  closeFd(in_);
  closeFd(out_);
  closeFd(err_);
}

void ChildProcess::kill() {
  // Passing -1 to the system's kill would signal every process this user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Killed, it is reaped at once.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The system may give a reaped number to another process, so it must not be kept.
  pid_ = -1;
}

// Takes the status of a child already reaped. Text on standard error does not spoil an exit with
// 0; otherwise its first line is preferred to the bare status.
Result<bool> ChildProcess::finished(int status) {
  pid_ = -1;
  closeAll();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (const std::string why = firstLine(errors_); !why.empty()) return fail("failed: " + why);
  if (WIFSIGNALED(status)) return fail("was ended by signal " + std::to_string(WTERMSIG(status)));
  return fail("exited with status " + std::to_string(WEXITSTATUS(status)));
}

Result<bool> ChildProcess::pump(std::chrono::milliseconds wait) {
  if (pid_ <= 0) return fail("not running");
  pollfd fds[3];
  nfds_t n = 0;
  if (in_ >= 0) fds[n++] = {in_, POLLOUT, 0};
  if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  // The cast cuts fractions off, so 1 ms is added lest the last pumps spin with a timeout of 0.
  // With `wait` 50 and 12 left the timeout is 13; past the deadline it is 0.
  const int timeout = static_cast<int>(
      std::max<std::chrono::milliseconds::rep>(0, std::min(wait.count(), left.count() + 1)));
  if (n > 0) {
    (void)::poll(fds, n, timeout);
  } else {
    // Only its exit is awaited.
    (void)::poll(nullptr, 0, timeout);
  }
  if (in_ >= 0) {
    const ssize_t w = ::send(in_, input_.data() + written_, input_.size() - written_, MSG_NOSIGNAL);
    if (w > 0) written_ += static_cast<std::size_t>(w);
    // All given, or the child will take no more (its standard input closed).
    if (written_ == input_.size() || (w < 0 && errno != EAGAIN && errno != EINTR)) {
      closeFd(in_);
      input_ = std::string();
    }
  }
  bool over = false;
  if (out_ >= 0 && !drain(out_, output_, cap_, over)) closeFd(out_);
  if (over) {
    kill();
    closeAll();
    return fail("wrote more than " + std::to_string(cap_) + " bytes");
  }
  bool ignored = false;
  // Overflow here is no failure: the excess is read and dropped, so a talkative child does not
  // block on a full pipe.
  if (err_ >= 0 && !drain(err_, errors_, kErrorBytes, ignored)) closeFd(err_);
  // Waiting for both ends ensures that all output is read before success is reported. A grandchild
  // that holds a stream open therefore delays this, up to the deadline.
  if (out_ < 0 && err_ < 0) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) return finished(status);
  }
  // Checked last, so a child found finished in this same pump still counts.
  if (std::chrono::steady_clock::now() >= deadline_) {
    kill();
    closeAll();
    const auto ms = limit_.count();
    // 2000 gives "2 s", 1500 gives "1500 ms".
    return fail("took longer than " +
                (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"));
  }
  return false;
}

}  // namespace keyloom
