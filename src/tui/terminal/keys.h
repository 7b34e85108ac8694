#pragma once

// Terminal input bytes to key events. The decoder is a pure state machine: it is fed bytes and
// told when time has passed without more bytes, which is how a lone Esc is told from the start
// of an escape sequence.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keyloom::tui {

enum class KeyKind {
  Char,   // one printable character, UTF-8 in `text`
  Paste,  // bracketed paste, tabs and line breaks already turned into blanks, in `text`
  Enter,
  Tab,
  BackTab,
  Backspace,
  Delete,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Esc,
  Ctrl,  // Ctrl + the lower-case letter in `text` (not those that are Enter, Tab, Backspace)
};

// Modifiers held with a key, as bits; the values are those terminals encode in a sequence's
// modifier parameter, less one.
enum Modifier : std::uint8_t {
  kShift = 1,
  kAlt = 2,  // also an Esc sent before the key
  kCtrl = 4,
};

struct Key {
  KeyKind kind = KeyKind::Char;
  std::uint8_t mods = 0;  // Modifier bits; Ctrl+letter is KeyKind::Ctrl without them
  std::string text;

  static Key of(KeyKind k, std::uint8_t mods = 0) { return Key{k, mods, {}}; }
  static Key character(std::string_view c) { return Key{KeyKind::Char, 0, std::string(c)}; }
  static Key ctrl(char letter) { return Key{KeyKind::Ctrl, 0, std::string(1, letter)}; }
  static Key paste(std::string_view t) { return Key{KeyKind::Paste, 0, std::string(t)}; }
  static Key alt(Key k) {
    k.mods |= kAlt;
    return k;
  }
  bool isCtrl(char letter) const {
    return kind == KeyKind::Ctrl && mods == 0 && text.size() == 1 && text[0] == letter;
  }
  bool operator==(const Key&) const = default;
};

// Readable name of a key, for test messages ("Up", "Ctrl+c", "Char(é)", "Alt+Char(b)",
// "Ctrl+Left").
std::string keyName(const Key& k);

class KeyDecoder {
 public:
  // Keys completed by these bytes; an unfinished sequence stays pending.
  std::vector<Key> feed(std::string_view bytes);
  // No more bytes came for a while: a pending Esc is a lone Esc, and what follows it is text.
  std::vector<Key> timeout();
  // Something is pending that only more bytes or a timeout can settle.
  bool waiting() const { return !pending_.empty() && !inPaste_; }

 private:
  void decode(std::vector<Key>& out, bool flush);
  std::string pending_;
  std::string paste_;
  bool inPaste_ = false;
  bool afterCR_ = false;  // the last byte was a CR, whose LF (CR LF for one Enter) may follow
};

}  // namespace keyloom::tui
