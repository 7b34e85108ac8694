#pragma once

// Runs a program without a terminal: standard input, output and error are pipes. For the
// plain line-by-line mode the forms fall back to.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "process.h"

namespace keyloom::e2e {

class PipeProcess {
 public:
  static Result<std::unique_ptr<PipeProcess>> start(const Command& cmd);
  ~PipeProcess();
  PipeProcess(const PipeProcess&) = delete;
  PipeProcess& operator=(const PipeProcess&) = delete;

  // Feeds standard input. When the program has closed it (or ended) the rest is dropped, and
  // so is everything written after: not a failure.
  Status write(std::string_view bytes);
  void closeStdin();

  Status waitForStdout(std::string_view text, Millis timeout = kDefaultTimeout);
  Status waitForStderr(std::string_view text, Millis timeout = kDefaultTimeout);
  Result<ExitStatus> waitExit(Millis timeout = kDefaultTimeout);
  Status signal(int sig);

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  pid_t pid() const { return child_.pid(); }

 private:
  PipeProcess() = default;
  Status waitUntil(const std::function<bool()>& done, std::string_view what, Millis timeout);
  void pollOnce(Clock::time_point deadline);
  std::string describe() const;

  Child child_;
  int in_ = -1, outFd_ = -1, errFd_ = -1;
  bool inputRefused_ = false;  // the program closed its standard input first
  std::string out_, err_, sent_;
};

struct PipeRun {
  std::string out;
  std::string err;
  ExitStatus status;
};

// Feeds `input` and closes standard input, then collects everything until the program ends.
Result<PipeRun> runPiped(const Command& cmd, std::string_view input,
                         Millis timeout = kDefaultTimeout);

}  // namespace keyloom::e2e
