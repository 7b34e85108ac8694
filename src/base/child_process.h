#pragma once

// A program run in a child process without a shell: bytes given on its standard input, its
// standard output read into memory up to a cap, its standard error's first line kept, and a
// time limit. The caller pumps it between other work; a pump never waits longer than it is
// told, so a program that hangs or floods holds nothing up.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"

namespace keyloom {

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> argv;  // argv[0] is looked up in PATH
    std::string input;              // all of its standard input
    std::size_t outputCap = 0;      // most bytes of standard output taken
    std::chrono::milliseconds limit{2000};
  };
  // Starts the program. An error whose errno is ENOENT when there is no such program.
  static Result<ChildProcess> start(Options options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) = delete;
  // A child still running is killed and reaped.
  ~ChildProcess();

  // Moves bytes to and from the child, waiting at most `wait` for it: true once it has ended
  // with status 0 and all it wrote is read. Errors: "took longer than 2 s" (the child is
  // killed), "wrote more than 1024 bytes" (also killed), "failed: " and the first line it
  // wrote on standard error, else "exited with status 3" or "was ended by signal 9". An error
  // or true is final.
  Result<bool> pump(std::chrono::milliseconds wait);
  const std::string& output() const { return output_; }

 private:
  ChildProcess() = default;
  void closeAll();
  void kill();
  Result<bool> finished(int status);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string input_;
  std::size_t written_ = 0;
  std::string output_, errors_;
  std::size_t cap_ = 0;
  std::chrono::milliseconds limit_{0};
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace keyloom
