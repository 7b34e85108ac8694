/*
 * Turns the raw bytes of a terminal into keys. feed() appends to pending_ and decodes as far as
 * the bytes are unambiguous; an unfinished sequence stays there until more bytes come or timeout()
 * forces a decision. Pasted text gathers in paste_ across calls and comes out as one key, made a
 * single line by oneLine(). takePending() hands back what is still undecoded.
 */
#include "tui/keys.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace keyloom::tui {
namespace {

// The markers a terminal in bracketed paste mode puts around pasted text.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot start one.
std::size_t utf8Length(unsigned char b) {
  // 0xC0 and 0xC1 could only start overlong forms, and bytes from 0xF5 up would pass U+10FFFF, so
  // both give 0.
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool isContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The key the final letter of a CSI or SS3 sequence stands for (arrows, Home, End).
std::optional<Key> letterKey(char c) {
  // The parameters are not looked at, so a modified arrow such as ESC [ 1 ; 5 A counts as plain
  // Up.
  switch (c) {
    case 'A':
      return Key::of(KeyKind::Up);
    case 'B':
      return Key::of(KeyKind::Down);
    case 'C':
      return Key::of(KeyKind::Right);
    case 'D':
      return Key::of(KeyKind::Left);
    case 'H':
      return Key::of(KeyKind::Home);
    case 'F':
      return Key::of(KeyKind::End);
    default:
      return std::nullopt;
  }
}

// The key a complete CSI sequence stands for; nothing for ones we do not bind.
std::optional<Key> csiKey(std::string_view params, char final) {
  if (final == 'Z') return Key::of(KeyKind::BackTab);
  if (final != '~') return letterKey(final);
  // Reads the first parameter only: "3;5" stops at the semicolon and gives 3, Delete. The limit
  // keeps a long run of digits from overflowing the int.
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 10000) return std::nullopt;
  }
  switch (n) {
    // Terminals differ in the numbers they send for Home and End, so both forms are taken.
    case 1:
    case 7:
      return Key::of(KeyKind::Home);
    case 4:
    case 8:
      return Key::of(KeyKind::End);
    case 3:
      return Key::of(KeyKind::Delete);
    case 5:
      return Key::of(KeyKind::PageUp);
    case 6:
      return Key::of(KeyKind::PageDown);
    default:
      return std::nullopt;
  }
}

std::optional<Key> ss3Key(char c) {
  // Keypad Enter in application mode.
  if (c == 'M') return Key::of(KeyKind::Enter);
  return letterKey(c);
}

}  // namespace

std::string keyName(const Key& k) {
  switch (k.kind) {
    case KeyKind::Char:
      return fmt::format("Char({})", k.text);
    case KeyKind::Paste:
      return fmt::format("Paste({})", k.text);
    case KeyKind::Enter:
      return "Enter";
    case KeyKind::Tab:
      return "Tab";
    case KeyKind::BackTab:
      return "BackTab";
    case KeyKind::Backspace:
      return "Backspace";
    case KeyKind::Delete:
      return "Delete";
    case KeyKind::Up:
      return "Up";
    case KeyKind::Down:
      return "Down";
    case KeyKind::Left:
      return "Left";
    case KeyKind::Right:
      return "Right";
    case KeyKind::Home:
      return "Home";
    case KeyKind::End:
      return "End";
    case KeyKind::PageUp:
      return "PageUp";
    case KeyKind::PageDown:
      return "PageDown";
    case KeyKind::Esc:
      return "Esc";
    case KeyKind::Ctrl:
      return fmt::format("Ctrl+{}", k.text);
  }
  return "?";
}

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The CR of a CR LF pair is dropped and the LF becomes the space, so "a\r\nb" gives "a b" with
    // one space.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      // Other controls would reach the terminal as commands.
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // So would the C1 controls (U+0080 to U+009F, CSI among them) in their UTF-8 form.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::vector<Key> KeyDecoder::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<Key> out;
  decode(out, false);
  return out;
}

std::string KeyDecoder::takePending() {
  std::string out;
  // The start marker was consumed when the paste began. Putting it back lets a decoder fed this
  // string take up the paste again instead of reading its text as typed keys.
  if (inPaste_) {
    out = std::string(kPasteStart) + paste_;
    paste_.clear();
    inPaste_ = false;
  }
  out += pending_;
  pending_.clear();
  return out;
}

std::vector<Key> KeyDecoder::timeout() {
  std::vector<Key> out;
  // An open paste is not cut short by a pause; it waits for its end marker.
  if (!inPaste_) decode(out, true);
  return out;
}

// Each turn of the loop either consumes bytes or breaks, leaving the rest in pending_. `flush`
// means no more bytes are expected, so an unfinished sequence is resolved instead of kept.
void KeyDecoder::decode(std::vector<Key>& out, bool flush) {
  std::size_t i = 0;
  const std::string& p = pending_;
  while (i < p.size()) {
    if (inPaste_) {
      std::size_t end = p.find(kPasteEnd, i);
      if (end == std::string::npos) {
        // Keep a possible beginning of the end marker for the next bytes.
        std::size_t keep = 0;
        // Tries the longest tail first, at most 5 bytes since a whole marker would have been
        // found. If the bytes end in ESC [ 2 0, those 4 are held back and the text before them
        // joins the paste.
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
    // Remembered between calls, so a CR and LF that arrive in separate reads still make one Enter.
    afterCR_ = cr;

    if (c == 0x1B) {
      // An ESC at the end may be the Esc key or the start of a sequence; only the timeout settles
      // it.
      if (i + 1 >= p.size()) {
        if (!flush) break;
        out.push_back(Key::of(KeyKind::Esc));
        ++i;
        continue;
      }
      char next = p[i + 1];
      if (next == '[') {
        std::size_t j = i + 2;
        // Parameter and intermediate bytes run from 0x20 to 0x3F; the first byte outside that
        // range should be the final one.
        while (j < p.size() && static_cast<unsigned char>(p[j]) >= 0x20 &&
               static_cast<unsigned char>(p[j]) <= 0x3F) {
          ++j;
        }
        if (j >= p.size()) {
          if (!flush) break;
          // Never completed: a lone Esc, then the rest as typed text.
          out.push_back(Key::of(KeyKind::Esc));
          ++i;
          continue;
        }
        unsigned char fin = static_cast<unsigned char>(p[j]);
        if (fin < 0x40 || fin > 0x7E) {
          // Broken sequence: drop what we have, keep the byte that broke it.
          i = j;
          continue;
        }
        std::string_view params(p.data() + i + 2, j - (i + 2));
        if (fin == '~' && params == "200") {
          inPaste_ = true;
          i = j + 1;
          continue;
        }
        // A complete sequence without a binding is consumed silently, so its bytes do not appear
        // as typed text.
        if (auto k = csiKey(params, static_cast<char>(fin))) out.push_back(*k);
        i = j + 1;
        continue;
      }
      if (next == 'O') {
        if (i + 2 >= p.size()) {
          if (!flush) break;
          out.push_back(Key::of(KeyKind::Esc));
          ++i;
          continue;
        }
        if (auto k = ss3Key(p[i + 2])) out.push_back(*k);
        i += 3;
        continue;
      }
      // Esc followed by something else (Alt+key, or Esc typed twice): a lone Esc.
      out.push_back(Key::of(KeyKind::Esc));
      ++i;
      continue;
    }

    if (c == '\r' || c == '\n') {
      out.push_back(Key::of(KeyKind::Enter));
    } else if (c == '\t') {
      out.push_back(Key::of(KeyKind::Tab));
    } else if (c == 0x7F || c == 0x08) {
      out.push_back(Key::of(KeyKind::Backspace));
    } else if (c >= 0x01 && c <= 0x1A) {
      // 0x03 gives 'c'. Tab, Enter and Backspace lie in the same range, so their tests must come
      // first.
      out.push_back(Key::ctrl(static_cast<char>('a' + c - 1)));
    } else if (c < 0x20) {
      // NUL and the rarer control bytes carry nothing we use.
    } else if (c < 0x80) {
      out.push_back(Key::character(std::string_view(p.data() + i, 1)));
    } else {
      std::size_t n = utf8Length(c);
      if (n == 0) {
        ++i;
        continue;
      }
      // The character is cut off by the end of the bytes: 0xE2 0x82 waits for its third byte. On a
      // flush it is dropped; if a wrong byte follows the lead, only the lead is dropped.
      if (i + n > p.size()) {
        bool valid = true;
        for (std::size_t k = i + 1; k < p.size(); ++k) valid = valid && isContinuation(p[k]);
        if (valid && !flush) break;
        i = valid ? p.size() : i + 1;
        continue;
      }
      bool valid = true;
      for (std::size_t k = i + 1; k < i + n; ++k) valid = valid && isContinuation(p[k]);
      // Skips the lead byte alone, so a key that follows it is still decoded.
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
  // Erased after the loop, because i, p and the views taken above all refer to pending_.
  pending_.erase(0, i);
}

}  // namespace keyloom::tui
