#pragma once

// The time the form loop goes by: the system's steady clock, or one a test moves by hand.

#include <chrono>

namespace keyloom::tui {

class Clock {
 public:
  using Time = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual Time now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  Time now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace keyloom::tui
