#pragma once

// The one wait of the harnesses: what a test waits for is a condition on what the program
// showed, checked after each step of watching it, never a fixed sleep.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"
#include "process.h"

namespace keyloom::e2e {

// How a wait went wrong: a failure that no more waiting can mend (the program ended), or none.
using WaitCheck = std::function<std::optional<Error>()>;

// Until `done()` holds: each round checks `done`, then `gone` (a reason to stop early), then the
// time, and runs `step(deadline)`, which watches the program for a while (at most until the
// deadline). On timeout the error names `what` and the wait, followed by `describe()`.
inline Status waitUntil(const std::function<bool()>& done, std::string_view what, Millis timeout,
                        const std::function<void(Clock::time_point)>& step,
                        const std::function<std::string()>& describe,
                        const WaitCheck& gone = nullptr) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (done()) return {};
    if (gone) {
      if (std::optional<Error> e = gone()) return fail(std::move(*e));
    }
    if (Clock::now() >= deadline) {
      return fail(Error(fmt::format("timed out after {} ms waiting for {}\n{}", timeout.count(),
                                    what, describe())));
    }
    step(deadline);
  }
}

}  // namespace keyloom::e2e
