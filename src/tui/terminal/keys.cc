#include "tui/terminal/keys.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "tui/terminal/text_clean.h"

namespace keyloom::tui {
namespace {

constexpr std::string_view kPasteEnd = "\x1b[201~";

// A key found in an escape sequence, before it becomes a Key: plain values, cheap to pass.
struct Found {
  KeyKind kind = KeyKind::Esc;
  std::uint8_t mods = 0;
};

// The key the final letter of a CSI or SS3 sequence stands for (arrows, Home, End).
std::optional<Found> letterKey(char c) {
  switch (c) {
    case 'A':
      return Found{KeyKind::Up, 0};
    case 'B':
      return Found{KeyKind::Down, 0};
    case 'C':
      return Found{KeyKind::Right, 0};
    case 'D':
      return Found{KeyKind::Left, 0};
    case 'H':
      return Found{KeyKind::Home, 0};
    case 'F':
      return Found{KeyKind::End, 0};
    default:
      return std::nullopt;
  }
}

// The numbers of a CSI sequence's parameters, "1;5" as {1, 5}; an empty one reads as 0. Keys
// have at most two; more, or private parameters ("?", ">"), are a report, not a key.
struct Params {
  int n[2] = {0, 0};
  std::size_t count = 1;
  bool ok = true;
};

Params numbers(std::string_view params) {
  Params out;
  for (char c : params) {
    if (c == ';' && out.count < 2) {
      ++out.count;
    } else if (c >= '0' && c <= '9') {
      int& v = out.n[out.count - 1];
      v = std::min(v * 10 + (c - '0'), 10000);
    } else {
      out.ok = false;
      break;
    }
  }
  return out;
}

// Modifier bits from the parameter terminals send for them (2 Shift, 3 Alt, 5 Ctrl and sums).
std::uint8_t modifiers(int param) {
  return param > 1 ? static_cast<std::uint8_t>((param - 1) & (kShift | kAlt | kCtrl)) : 0;
}

std::optional<Found> tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Found{KeyKind::Home, 0};
    case 4:
    case 8:
      return Found{KeyKind::End, 0};
    case 3:
      return Found{KeyKind::Delete, 0};
    case 5:
      return Found{KeyKind::PageUp, 0};
    case 6:
      return Found{KeyKind::PageDown, 0};
    default:
      return std::nullopt;
  }
}

// The key a complete CSI sequence stands for; nothing for ones we do not bind. Modifiers come
// as a second parameter ("1;5D" Ctrl+Left, "3;5~" Ctrl+Delete), as a lone parameter on an
// arrow in older terminals ("5D"), or as rxvt's final "^" (Ctrl) and "$" (Shift).
std::optional<Found> csiKey(std::string_view params, char final) {
  if (final == 'Z' && params.empty()) return Found{KeyKind::BackTab, 0};
  const Params p = numbers(params);
  if (!p.ok) return std::nullopt;
  std::optional<Found> key;
  std::uint8_t mods = p.count == 2 ? modifiers(p.n[1]) : 0;
  if (final == '~' || final == '^' || final == '$') {
    key = tildeKey(p.n[0]);
    if (final == '^') mods |= kCtrl;
    if (final == '$') mods |= kShift;
  } else {
    key = letterKey(final);
    if (p.count == 1) mods = modifiers(p.n[0]);
  }
  if (key) key->mods = mods;
  return key;
}

std::optional<Found> ss3Key(char c) {
  // Keypad Enter in application mode.
  if (c == 'M') return Found{KeyKind::Enter, 0};
  // rxvt's Ctrl+arrows.
  if (c >= 'a' && c <= 'd') {
    std::optional<Found> k = letterKey(static_cast<char>(c - 'a' + 'A'));
    k->mods = kCtrl;
    return k;
  }
  return letterKey(c);
}

// What an escape sequence at the front of the input stands for.
struct Escape {
  std::size_t used = 0;      // bytes it takes; 0 while it may still grow
  std::optional<Found> key;  // nothing: dropped whole
  std::size_t altText = 0;   // bytes of a character after the Esc: Alt with it
  bool pasteStart = false;
};

// A CSI or SS3 sequence: `p` starts with ESC and then "[" or "O". With `flush`, no more bytes
// will come soon: what is there is all of it.
Escape readSequence(std::string_view p, bool flush) {
  auto wait = [&](Escape settled) { return flush ? settled : Escape{0, std::nullopt, 0, false}; };
  // Never completed: Alt with the "[" or "O", and what follows is typed text.
  const Escape altIntro{2, Found{KeyKind::Char, kAlt}, 1, false};
  if (p[1] == 'O') {
    if (p.size() < 3) return wait(altIntro);
    return Escape{3, ss3Key(p[2]), 0, false};
  }
  std::size_t j = 2;
  while (j < p.size() && static_cast<unsigned char>(p[j]) >= 0x20 &&
         static_cast<unsigned char>(p[j]) <= 0x3F) {
    ++j;
  }
  if (j >= p.size()) return wait(altIntro);
  const auto fin = static_cast<unsigned char>(p[j]);
  // Broken sequence: drop what we have, keep the byte that broke it.
  if (fin < 0x40 || fin > 0x7E) return Escape{j, std::nullopt, 0, false};
  std::string_view params = p.substr(2, j - 2);
  if (fin == '~' && params == "200") return Escape{j + 1, std::nullopt, 0, true};
  return Escape{j + 1, csiKey(params, static_cast<char>(fin)), 0, false};
}

// `p` starts with ESC. With `flush`, no more bytes will come soon: what is there is all of it.
Escape readEscape(std::string_view p, bool flush) {
  auto lone = [] { return Escape{1, Found{KeyKind::Esc, 0}, 0, false}; };
  auto wait = [&](Escape settled) { return flush ? settled : Escape{0, std::nullopt, 0, false}; };
  // An Esc before a character that did not start a sequence: Alt held with it.
  auto altChar = [&](std::size_t n) { return Escape{1 + n, Found{KeyKind::Char, kAlt}, n, false}; };
  if (p.size() < 2) return wait(lone());
  const auto next = static_cast<unsigned char>(p[1]);
  if (next == '[' || next == 'O') return readSequence(p, flush);
  if (next == 0x1B) {
    // Esc before a whole sequence: Alt with that key (Alt+Left in some terminals).
    if (p.size() < 3) return wait(lone());
    if (p[2] != '[' && p[2] != 'O') return lone();
    Escape inner = readSequence(p.substr(1), flush);
    if (inner.used == 0) return inner;
    if (inner.pasteStart) return lone();
    if (inner.key && inner.altText == 0) {
      inner.key->mods |= kAlt;
    } else {
      inner.key.reset();
    }
    return Escape{inner.used + 1, inner.key, 0, false};
  }
  if (next == 0x7F || next == 0x08) return Escape{2, Found{KeyKind::Backspace, kAlt}, 0, false};
  if (next >= 0x20 && next < 0x7F) return altChar(1);
  if (next >= 0x80) {
    const std::size_t n = utf8SequenceLength(next);
    if (n == 0) return lone();
    if (p.size() < 1 + n) {
      bool valid = true;
      for (std::size_t k = 2; k < p.size(); ++k) valid = valid && isUtf8Continuation(p[k]);
      return valid ? wait(lone()) : lone();
    }
    return decodeUtf8(p, 1).valid ? altChar(n) : lone();
  }
  // Esc before a control key: the two keys.
  return lone();
}

}  // namespace

std::string keyName(const Key& k) {
  std::string mods;
  if (k.mods & kCtrl) mods += "Ctrl+";
  if (k.mods & kAlt) mods += "Alt+";
  if (k.mods & kShift) mods += "Shift+";
  switch (k.kind) {
    case KeyKind::Char:
      return fmt::format("{}Char({})", mods, k.text);
    case KeyKind::Paste:
      return fmt::format("{}Paste({})", mods, k.text);
    case KeyKind::Enter:
      return mods + "Enter";
    case KeyKind::Tab:
      return mods + "Tab";
    case KeyKind::BackTab:
      return mods + "BackTab";
    case KeyKind::Backspace:
      return mods + "Backspace";
    case KeyKind::Delete:
      return mods + "Delete";
    case KeyKind::Up:
      return mods + "Up";
    case KeyKind::Down:
      return mods + "Down";
    case KeyKind::Left:
      return mods + "Left";
    case KeyKind::Right:
      return mods + "Right";
    case KeyKind::Home:
      return mods + "Home";
    case KeyKind::End:
      return mods + "End";
    case KeyKind::PageUp:
      return mods + "PageUp";
    case KeyKind::PageDown:
      return mods + "PageDown";
    case KeyKind::Esc:
      return mods + "Esc";
    case KeyKind::Ctrl:
      return fmt::format("{}Ctrl+{}", mods, k.text);
  }
  return "?";
}

std::vector<Key> KeyDecoder::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<Key> out;
  decode(out, false);
  return out;
}

std::vector<Key> KeyDecoder::timeout() {
  std::vector<Key> out;
  if (!inPaste_) decode(out, true);
  return out;
}

void KeyDecoder::decode(std::vector<Key>& out, bool flush) {
  std::size_t i = 0;
  const std::string& p = pending_;
  while (i < p.size()) {
    if (inPaste_) {
      std::size_t end = p.find(kPasteEnd, i);
      if (end == std::string::npos) {
        // Keep a possible beginning of the end marker for the next bytes.
        std::size_t keep = 0;
        for (std::size_t k = std::min(kPasteEnd.size() - 1, p.size() - i); k > 0; --k) {
          if (p.compare(p.size() - k, k, kPasteEnd.substr(0, k)) == 0) {
            keep = k;
            break;
          }
        }
        paste_.append(p, i, p.size() - i - keep);
        i = p.size() - keep;
        break;
      }
      paste_.append(p, i, end - i);
      i = end + kPasteEnd.size();
      inPaste_ = false;
      out.push_back(Key::paste(oneLine(paste_)));
      paste_.clear();
      continue;
    }

    unsigned char c = static_cast<unsigned char>(p[i]);
    bool cr = c == '\r';
    if (c == '\n' && afterCR_) {
      // CR LF from one Enter.
      afterCR_ = false;
      ++i;
      continue;
    }
    afterCR_ = cr;

    if (c == 0x1B) {
      // The arrows, Home and End without modifiers, the most common by far, straight away.
      if (i + 2 < p.size() && (p[i + 1] == '[' || p[i + 1] == 'O')) {
        if (std::optional<Found> k = letterKey(p[i + 2])) {
          out.push_back(Key::of(k->kind));
          i += 3;
          continue;
        }
      }
      const Escape e = readEscape(std::string_view(p).substr(i), flush);
      if (e.used == 0) break;
      if (e.key && e.altText == 0) {
        out.push_back(Key::of(e.key->kind, e.key->mods));
      } else if (e.key) {
        out.push_back(Key::alt(Key::character(std::string_view(p).substr(i + 1, e.altText))));
      }
      inPaste_ = e.pasteStart;
      i += e.used;
      continue;
    }

    if (c == '\r' || c == '\n') {
      out.push_back(Key::of(KeyKind::Enter));
    } else if (c == '\t') {
      out.push_back(Key::of(KeyKind::Tab));
    } else if (c == 0x7F || c == 0x08) {
      out.push_back(Key::of(KeyKind::Backspace));
    } else if (c >= 0x01 && c <= 0x1A) {
      out.push_back(Key::ctrl(static_cast<char>('a' + c - 1)));
    } else if (c < 0x20) {
      // NUL and the rarer control bytes carry nothing we use.
    } else if (c < 0x80) {
      out.push_back(Key::character(std::string_view(p.data() + i, 1)));
    } else {
      std::size_t n = utf8SequenceLength(c);
      if (n == 0) {
        ++i;
        continue;
      }
      if (i + n > p.size()) {
        bool valid = true;
        for (std::size_t k = i + 1; k < p.size(); ++k) valid = valid && isUtf8Continuation(p[k]);
        if (valid && !flush) break;
        i = valid ? p.size() : i + 1;
        continue;
      }
      bool valid = true;
      for (std::size_t k = i + 1; k < i + n; ++k) valid = valid && isUtf8Continuation(p[k]);
      if (!valid) {
        ++i;
        continue;
      }
      out.push_back(Key::character(std::string_view(p.data() + i, n)));
      i += n;
      continue;
    }
    ++i;
  }
  pending_.erase(0, i);
}

}  // namespace keyloom::tui
