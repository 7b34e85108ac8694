#pragma once

// What a replace of a file tells its caller on the way, besides its outcome: the warnings the
// program passes on to the user, and each step it reaches, where tests act as another program
// would between two steps. Handed down by the caller; nothing process-wide.

#include <functional>
#include <string_view>

namespace keyloom {

// One line ending in a line feed: "warning: could not remove PATH: why".
using ReplaceWarning = std::function<void(std::string_view)>;
// The name of a step as it is reached: "read", "read again", "settled" (LockedFile), "compared"
// (the configuration's write), "temporary file written", "renamed", "checked" (a replace by
// rename), "in place: room reserved", "in place: written" (a rewrite in place).
using StepHook = std::function<void(std::string_view)>;

struct ReplaceHooks {
  ReplaceWarning warn{};
  StepHook step{};

  void warning(std::string_view line) const {
    if (warn) warn(line);
  }
  void reached(std::string_view name) const {
    if (step) step(name);
  }
};

}  // namespace keyloom
