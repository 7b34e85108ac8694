#pragma once

// A dialogue driven answer by answer: wait until the screen shows a text, then send keys.

#include <string>
#include <vector>

#include "base/error.h"
#include "pty_process.h"

namespace keyloom::e2e {

struct Step {
  std::string waitFor;
  std::string keys;
};

// Stops at the first wait or send that fails; its error describes the screen.
inline Status answerSteps(PtyProcess& p, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    if (auto st = p.waitForText(s.waitFor); !st) return st;
    if (auto st = p.send(s.keys); !st) return st;
  }
  return {};
}

}  // namespace keyloom::e2e
