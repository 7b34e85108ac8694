#pragma once

// Named keys as a terminal in its normal (not application) cursor-key mode sends them.

#include <string>
#include <string_view>

namespace keyloom::e2e {

enum class Key {
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  PageUp,
  PageDown,
  Enter,
  Tab,
  ShiftTab,
  Backspace,
  Delete,
  Esc,
  Space,
  CtrlA,
  CtrlC,
  CtrlD,
  CtrlE,
  CtrlK,
  CtrlU,
  CtrlW,
  CtrlZ,
};

std::string_view keyBytes(Key key);
std::string_view keyName(Key key);

// Text as a terminal sends it when pasted with bracketed paste on.
std::string bracketedPaste(std::string_view text);

}  // namespace keyloom::e2e
