#pragma once

// A dialogue driven answer by answer: wait until the screen shows a text, then send keys.

#include <string>
#include <vector>

#include "base/error.h"
#include "keys.h"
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

// A shell-command key from the slot list on: `slotKeys` pick the slot, then the command and the
// icon name are typed, the key is written and no other key follows.
inline std::vector<Step> commandKeySteps(const std::string& slotKeys, const std::string& command,
                                         const std::string& icon) {
  const std::string enter(keyBytes(Key::Enter));
  return {
      {"Pick a key slot", slotKeys + enter},
      {"What should this key do?", std::string(keyBytes(Key::Down)) + enter},
      {"e.g. open -a Firefox", command + enter},
      {"e.g. myicon.png", icon + enter},
      {"Write this key to config?", "y"},
      {"Add another key?", enter},
  };
}

// The same for an occupied command key, whose questions open on what it holds: the action list
// is moved to "Shell command" and the command and icon name held are cleared before typing. The
// icon is typed, so the icons folder must hold no image file.
inline std::vector<Step> replaceCommandKeySteps(const std::string& slotKeys,
                                                const std::string& command,
                                                const std::string& icon) {
  const std::string enter(keyBytes(Key::Enter)), clear(keyBytes(Key::CtrlU));
  return {
      {"Pick a key slot", slotKeys + enter},
      {"What should this key do?", std::string(keyBytes(Key::End)) + enter},
      {"ctrl+r current", clear + command + enter},
      {"Icon filename", clear + icon + enter},
      {"Write this key to config?", "y"},
      {"Add another key?", enter},
  };
}

}  // namespace keyloom::e2e
