#include "tui/terminal/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom::tui {
namespace {

std::string names(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys) {
    if (!out.empty()) out += " ";
    out += keyName(k);
  }
  return out;
}

struct Case {
  std::string bytes;
  std::string keys;  // after the bytes and a timeout
};

// Every sequence fed whole, then byte by byte: a terminal may split it anywhere.
TEST(KeyDecoderTest, DecodesSequences) {
  const std::vector<Case> cases = {
      {"a", "Char(a)"},
      {"aZ ~", "Char(a) Char(Z) Char( ) Char(~)"},
      {"\xC3\xA9", "Char(é)"},
      {"\xE6\x97\xA5", "Char(日)"},
      {"\xF0\x9F\x98\x80", "Char(😀)"},
      {"\r", "Enter"},
      {"\n", "Enter"},
      {"\r\n", "Enter"},
      {"\r\r", "Enter Enter"},
      {"\t", "Tab"},
      {"\x1b[Z", "BackTab"},
      {"\x7f", "Backspace"},
      {"\x08", "Backspace"},
      {"\x1b[3~", "Delete"},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left"},
      {"\x1b[1;5A", "Ctrl+Up"},
      {"\x1b[H\x1b[F", "Home End"},
      {"\x1bOH\x1bOF", "Home End"},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "Home End Home End"},
      {"\x1b[5~\x1b[6~", "PageUp PageDown"},
      {"\x1bOM", "Enter"},
      {"\x01\x05\x15\x0b\x17", "Ctrl+a Ctrl+e Ctrl+u Ctrl+k Ctrl+w"},
      {"\x03", "Ctrl+c"},
      {"\x1a", "Ctrl+z"},
      {"\x1b", "Esc"},
      {"\x1b\x1b", "Esc Esc"},
      // Esc before a key: Alt held with it, never the letter typed.
      {"\x1bx", "Alt+Char(x)"},
      {"\x1b"
       "b\x1b"
       "f\x1b"
       "d",
       "Alt+Char(b) Alt+Char(f) Alt+Char(d)"},
      {"\x1b"
       "B",
       "Alt+Char(B)"},
      {"\x1b\x7f", "Alt+Backspace"},
      {"\x1b\x08", "Alt+Backspace"},
      {"\x1b\xC3\xA9", "Alt+Char(é)"},
      {"\x1b\xC3x", "Esc Char(x)"},  // not a character after the Esc
      {"\x1b\x1b[D", "Alt+Left"},
      {"\x1b\x1bOC", "Alt+Right"},
      {"\x1b\x1b[5xy", "Char(y)"},  // an unknown sequence after the Esc, dropped whole
      {"\x1b\x01", "Esc Ctrl+a"},
      {"\x1b[", "Alt+Char([)"},
      {"\x1bO", "Alt+Char(O)"},
      // Modified arrows and Delete, and the forms other terminals send for them.
      {"\x1b[1;5D\x1b[1;5C", "Ctrl+Left Ctrl+Right"},
      {"\x1b[1;3D\x1b[1;3C", "Alt+Left Alt+Right"},
      {"\x1b[1;2D", "Shift+Left"},
      {"\x1b[1;7D", "Ctrl+Alt+Left"},
      {"\x1b[5D\x1b[5C", "Ctrl+Left Ctrl+Right"},
      {"\x1bOd\x1bO"
       "c",
       "Ctrl+Left Ctrl+Right"},
      {"\x1b[3;5~", "Ctrl+Delete"},
      {"\x1b[3^", "Ctrl+Delete"},
      {"\x1b[3;3~", "Alt+Delete"},
      {"\x1b[1;5H\x1b[1;5F", "Ctrl+Home Ctrl+End"},
      {"\x1b[5;5~", "Ctrl+PageUp"},
      // Unknown sequences are dropped whole, never typed.
      {"\x1b[1;5Px", "Char(x)"},
      {"\x1b[3;5;7~x", "Char(x)"},
      {"\x1b[99~x", "Char(x)"},
      {"\x1bOzx", "Char(x)"},
      {"\x1b[>1;2Dx", "Char(x)"},
      {"\x1b[2~x", "Char(x)"},     // Insert: not bound, dropped whole
      {"\x1b[?1;2cx", "Char(x)"},  // a terminal's report, dropped whole
      {"\x1b[200~hello world\x1b[201~", "Paste(hello world)"},
      {"\x1b[200~a\tb\r\nc\nd\re\x1b[201~", "Paste(a b c d e)"},
      {"\x1b[200~\x1b[A\x1b[201~x", "Paste([A) Char(x)"},
      {"\x1b[200~\x1b[201~", "Paste()"},
      {"\x80x", "Char(x)"},  // stray continuation byte
      {"\xC3x", "Char(x)"},  // lead byte without its continuation
      {"\xFFx", "Char(x)"},  // never valid
      {std::string("\0x", 2), "Char(x)"},
      {"\x1c\x1dx", "Char(x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyDecoder whole;
    std::vector<Key> got = whole.feed(c.bytes);
    for (const Key& k : whole.timeout()) got.push_back(k);
    EXPECT_EQ(names(got), c.keys);

    KeyDecoder split;
    std::vector<Key> bytewise;
    for (char b : c.bytes) {
      for (const Key& k : split.feed(std::string(1, b))) bytewise.push_back(k);
    }
    for (const Key& k : split.timeout()) bytewise.push_back(k);
    EXPECT_EQ(names(bytewise), c.keys);
  }
}

TEST(KeyDecoderTest, EscWaitsForTimeOnly) {
  KeyDecoder d;
  EXPECT_EQ(names(d.feed("\x1b")), "");
  EXPECT_TRUE(d.waiting());
  // The rest of the sequence before the timeout makes it one key.
  EXPECT_EQ(names(d.feed("[B")), "Down");
  EXPECT_FALSE(d.waiting());

  EXPECT_EQ(names(d.feed("\x1b")), "");
  EXPECT_EQ(names(d.timeout()), "Esc");
  EXPECT_FALSE(d.waiting());
  // After the timeout the same bytes are typed text.
  EXPECT_EQ(names(d.feed("[B")), "Char([) Char(B)");
}

TEST(KeyDecoderTest, TimeoutWithNothingPendingGivesNothing) {
  KeyDecoder d;
  EXPECT_EQ(names(d.timeout()), "");
  EXPECT_EQ(names(d.feed("a")), "Char(a)");
  EXPECT_EQ(names(d.timeout()), "");
}

TEST(KeyDecoderTest, PasteSurvivesTimeoutsAndSplitMarkers) {
  KeyDecoder d;
  EXPECT_EQ(names(d.feed("\x1b[200~ab")), "");
  EXPECT_FALSE(d.waiting());  // a paste waits for its end, however slow
  EXPECT_EQ(names(d.timeout()), "");
  EXPECT_EQ(names(d.feed("c\x1b[20")), "");
  EXPECT_EQ(names(d.feed("1~d")), "Paste(abc) Char(d)");
}

TEST(KeyDecoderTest, PartialUtf8WaitsForTheRest) {
  KeyDecoder d;
  EXPECT_EQ(names(d.feed("\xE2\x86")), "");
  EXPECT_TRUE(d.waiting());
  EXPECT_EQ(names(d.feed("\x91")), "Char(↑)");
  EXPECT_EQ(names(d.feed("\xE2")), "");
  EXPECT_EQ(names(d.timeout()), "");  // never completed: dropped
  EXPECT_FALSE(d.waiting());
}

}  // namespace
}  // namespace keyloom::tui
