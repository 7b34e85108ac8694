/*
 * Maps each named key to the bytes a terminal would send for it and to a label for messages. One
 * switch holds both, so keyBytes and keyName read the same row. The views point at string literals
 * and stay valid for the whole run. Pasted text takes its own path, wrapped between two markers.
 */
#include "keys.h"

namespace keyloom::e2e {

namespace {

struct KeyInfo {
  std::string_view name;
  std::string_view bytes;
};

KeyInfo infoOf(Key key) {
  switch (key) {
    case Key::Up:
      return {"Up", "\x1b[A"};
    case Key::Down:
      return {"Down", "\x1b[B"};
    case Key::Right:
      return {"Right", "\x1b[C"};
    case Key::Left:
      return {"Left", "\x1b[D"};
    case Key::Home:
      return {"Home", "\x1b[H"};
    case Key::End:
      return {"End", "\x1b[F"};
    case Key::PageUp:
      return {"PageUp", "\x1b[5~"};
    case Key::PageDown:
      return {"PageDown", "\x1b[6~"};
    case Key::Enter:
      return {"Enter", "\r"};
    case Key::Tab:
      return {"Tab", "\t"};
    case Key::ShiftTab:
      return {"Shift+Tab", "\x1b[Z"};
    case Key::Backspace:
      return {"Backspace", "\x7f"};
    case Key::Delete:
      return {"Delete", "\x1b[3~"};
    case Key::Esc:
      return {"Esc", "\x1b"};
    case Key::Space:
      return {"Space", " "};
    case Key::CtrlA:
      return {"Ctrl+A", "\x01"};
    case Key::CtrlC:
      return {"Ctrl+C", "\x03"};
    case Key::CtrlD:
      return {"Ctrl+D", "\x04"};
    case Key::CtrlE:
      return {"Ctrl+E", "\x05"};
    case Key::CtrlK:
      return {"Ctrl+K", "\x0b"};
    case Key::CtrlU:
      return {"Ctrl+U", "\x15"};
    case Key::CtrlW:
      return {"Ctrl+W", "\x17"};
    case Key::CtrlZ:
      return {"Ctrl+Z", "\x1a"};
  }
  // A value outside the enumeration lands here; its empty bytes mean sending it writes nothing.
  return {"?", ""};
}

}  // namespace

std::string_view keyBytes(Key key) {
  return infoOf(key).bytes;
}
std::string_view keyName(Key key) {
  return infoOf(key).name;
}

// The markers add six bytes each, so pasting "ab" gives 14 bytes.
std::string bracketedPaste(std::string_view text) {
  std::string s = "\x1b[200~";
  s += text;
  s += "\x1b[201~";
  return s;
}

}  // namespace keyloom::e2e
