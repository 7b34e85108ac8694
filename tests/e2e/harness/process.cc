/*
 * Holds what running a child takes: a small fixed environment, the arrays for exec, and an owner
 * that kills and reaps. PreparedExec collects its strings and pointers in the constructor, leaving
 * run() to reset signals, change directory and exec. Child owns a pid until status_ is set; from
 * then on the pid is neither signalled nor waited for, as the system may give it to another
 * process. tryReap() and kill() both fill status_ through exitStatusOf().
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace keyloom::e2e {

namespace {

// Without "=" find() gives npos and the whole entry is the name, so a bare "TMUX" works too.
std::string nameOf(std::string_view entry) {
  return std::string(entry.substr(0, entry.find('=')));
}

std::chrono::nanoseconds toNanos(const timeval& tv) {
  return std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
}

}  // namespace

// Starts from three variables and inherits just PATH. A change "TERM=dumb" replaces the default, a
// bare "TERM" removes it, and for a repeated name the last change counts.
std::vector<std::string> buildEnvironment(const std::vector<std::string>& changes) {
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {
      fmt::format("PATH={}", path ? path : "/usr/local/bin:/usr/bin:/bin"),
      "LANG=C.UTF-8",
      "TERM=xterm-256color",
  };
  for (const std::string& change : changes) {
    std::string name = nameOf(change);
    std::erase_if(env, [&](const std::string& e) { return nameOf(e) == name; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

std::string ExitStatus::describe() const {
  if (exited) return fmt::format("exit {}", code);
  if (signal != 0) return fmt::format("signal {} ({})", signal, strsignal(signal));
  return "not ended";
}

// A status that is neither an exit nor a signal death leaves both fields alone, which describe()
// reports as "not ended".
ExitStatus exitStatusOf(int waitStatus, const rusage& usage) {
  ExitStatus s;
  if (WIFEXITED(waitStatus)) {
    s.exited = true;
    s.code = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    s.signal = WTERMSIG(waitStatus);
  }
  s.maxRssKiB = usage.ru_maxrss;
  s.userCpu = toNanos(usage.ru_utime);
  s.systemCpu = toNanos(usage.ru_stime);
  return s;
}

Child::Child(pid_t pid) : pid_(pid) {
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

Child::Child(Child&& o) noexcept {
  *this = std::move(o);
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    // The child held so far is ended first, or it would run on with no owner. `o` is left with -1,
    // so its destructor has nothing to kill.
    kill();
    if (pidfd_ >= 0) close(pidfd_);
    pid_ = std::exchange(o.pid_, -1);
    pidfd_ = std::exchange(o.pidfd_, -1);
    status_ = std::exchange(o.status_, std::nullopt);
  }
  return *this;
}

Child::~Child() {
  kill();
  if (pidfd_ >= 0) close(pidfd_);
}

// Can be called again after the end: a pid can be reaped once, so the stored status answers from
// then on. With WNOHANG, wait4 returns 0 while the child runs, which gives false.
bool Child::tryReap() {
  if (status_) return true;
  if (pid_ < 0) return false;
  int ws = 0;
  rusage usage{};
  pid_t r;
  do {
    r = wait4(pid_, &ws, WNOHANG, &usage);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return false;
  status_ = exitStatusOf(ws, usage);
  return true;
}

void Child::kill() {
  if (pid_ < 0 || status_) return;
  // The child leads its own process group; whatever it started goes too.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int ws = 0;
  rusage usage{};
  // Blocks until the killed child is reaped, so that no zombie stays behind; a signal to the
  // harness just restarts the wait.
  while (wait4(pid_, &ws, 0, &usage) < 0 && errno == EINTR) {
  }
  status_ = exitStatusOf(ws, usage);
}

PreparedExec::PreparedExec(const Command& cmd)
    : args_(cmd.argv), env_(buildEnvironment(cmd.env)), cwd_(cmd.cwd) {
  // The pointers lead into args_ and env_, so those strings must not change afterwards. execve
  // needs the null at the end of both arrays.
  for (std::string& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (std::string& e : env_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

void PreparedExec::run() const {
  // Ignored signals and the blocked mask survive exec, so the program would inherit the harness's.
  // SIGKILL and SIGSTOP can't be changed.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) {
    dprintf(2, "harness: chdir %s: %s\r\n", cwd_.c_str(), strerror(errno));
    _exit(127);
  }
  // execve doesn't search PATH, so argv[0] has to be a path, such as findOnPath() gives. It
  // returns just on failure.
  if (argv_[0] != nullptr) execve(argv_[0], argv_.data(), envp_.data());
  dprintf(2, "harness: exec %s: %s\r\n", argv_[0] ? argv_[0] : "(no program)", strerror(errno));
  // _exit skips the exit handlers and stdio buffers copied from the parent; 127 is the shell's
  // code for a command not found.
  _exit(127);
}

std::string escapeBytes(std::string_view bytes) {
  std::string out;
  // Unsigned, so bytes from 0x80 up aren't taken for control characters and UTF-8 text stays
  // readable.
  for (unsigned char c : bytes) {
    switch (c) {
      case '\x1b':
        out += "\\e";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        // A real line break follows the visible \n, so the output keeps its rows.
        out += "\\n\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::optional<std::string> findOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // Empty entries, as in ":/usr/bin", are skipped rather than read as the current directory, as
    // a shell would.
    if (!dir.empty()) {
      std::string file = dir + "/" + std::string(name);
      if (::access(file.c_str(), X_OK) == 0) return file;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace keyloom::e2e
