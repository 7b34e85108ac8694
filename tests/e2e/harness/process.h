#pragma once

// What the pseudo-terminal and the pipe runners share: how a program is started (argv, a
// hermetic environment, a folder), how its end is reported, and waiting for that end.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace keyloom::e2e {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
inline constexpr Millis kDefaultTimeout{5000};

struct Command {
  std::vector<std::string> argv{};  // argv[0] is the program's path
  // Applied over a small base environment (PATH, LANG, TERM, HOME of the caller's choosing):
  // "NAME=value" sets, a bare "NAME" removes. Nothing else of the test's own environment leaks.
  std::vector<std::string> env{};
  std::string cwd{};  // empty: the test's own folder
};

// The environment a program gets: the base, then the command's changes.
std::vector<std::string> buildEnvironment(const std::vector<std::string>& changes);

struct ExitStatus {
  bool exited = false;  // ended by exit(), `code` valid
  int code = -1;
  int signal = 0;  // ended by this signal
  long maxRssKiB = 0;
  std::chrono::nanoseconds userCpu{0}, systemCpu{0};

  bool success() const { return exited && code == 0; }
  bool killedBy(int sig) const { return !exited && signal == sig; }
  std::string describe() const;  // "exit 0", "signal 2 (Interrupt)"
};

ExitStatus exitStatusOf(int waitStatus, const rusage& usage);

// A started child and its pidfd, so waiting sits in poll() beside the other descriptors.
class Child {
 public:
  Child() = default;
  Child(pid_t pid);
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  bool reaped() const { return status_.has_value(); }
  const std::optional<ExitStatus>& status() const { return status_; }

  // Reaps the child if it has ended; never blocks.
  bool tryReap();
  // Kills the whole process group and reaps; for tests that end early.
  void kill();

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
};

// A command made ready for execve before fork, so the child allocates nothing.
class PreparedExec {
 public:
  explicit PreparedExec(const Command& cmd);
  // In the forked child: default signal dispositions, an empty signal mask, chdir, execve; on
  // failure writes the reason to stderr and _exits 127.
  [[noreturn]] void run() const;

 private:
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
  std::string cwd_;
};

// Renders bytes readably for failure messages: "\e[1m", "\r\n", "\x07".
std::string escapeBytes(std::string_view bytes);

// The program `name` in a folder of PATH, if there is one.
std::optional<std::string> findOnPath(std::string_view name);

}  // namespace keyloom::e2e
