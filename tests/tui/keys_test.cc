#include "tui/keys.h"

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
      {"\x1b[1;5A", "Up"},  // with a modifier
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
      {"\x1bx", "Esc Char(x)"},
      {"\x1b[", "Esc Char([)"},
      {"\x1bO", "Esc Char(O)"},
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

TEST(OneLineTest, TurnsBreaksIntoSingleBlanks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain", "plain"},
      {"a\tb", "a b"},
      {"a\nb", "a b"},
      {"a\r\nb", "a b"},
      {"a\rb", "a b"},
      {"a\n\nb", "a  b"},
      {"line\n", "line "},
      {"a\x1b[31mb", "a[31mb"},  // an escape would reach the terminal
      {"a\x07\x7f"
       "b",
       "ab"},
      {"é日", "é日"},
      {"a\xc2\x9b"
       "31mb\xc2\x85",
       "a31mb"},                             // C1 controls, CSI and NEL among them
      {"\xc2\xa0\xc2\x7f", "\xc2\xa0\xc2"},  // not C1: kept (DEL still dropped)
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(oneLine(in), want) << testing::PrintToString(in);
  }
}

}  // namespace
}  // namespace keyloom::tui
