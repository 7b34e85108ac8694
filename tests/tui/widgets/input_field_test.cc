/*
 * Exercises a one-line text input: editing keys, word movement, the placeholder, sideways
 * scrolling and the offered current value. Tables of key sequences go through checkEditing, which
 * compares the text, the cursor and the caller's string after the last key. The drawing tests look
 * at row 1, as row 0 holds the title. Cursor positions are bytes, whereas scrolling is counted in
 * columns, and the non-ASCII cases keep the two apart.
 */
#include "tui/widgets/input_field.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tui/drawing/width.h"
#include "tui/field_lines.h"
#include "tui/forms/form.h"
#include "tui/terminal/keys.h"

namespace keyloom::tui {
namespace {

// One editing run: the keys are pressed in order on a field that starts with the given text, and
// the last two members are the state expected afterwards.
struct InputCase {
  std::string name;
  std::string start;
  std::vector<Key> keys;
  std::string text;
  // A byte offset into text, not a count of characters: moving left over 本 in 日本 leaves it at 3.
  std::size_t cursor;
};

void checkEditing(const std::vector<InputCase>& cases) {
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The field keeps writing to this string, so it is declared first and outlives the field.
    std::string v = c.start;
    InputField f("t", "", v);
    for (const Key& k : c.keys) f.onKey(k);
    EXPECT_EQ(f.text(), c.text);
    EXPECT_EQ(f.cursor(), c.cursor);
    // The caller's string must follow the edits without an enter. It also has to hold the cleaned
    // start text, even when no key was pressed.
    EXPECT_EQ(v, c.text);
  }
}

TEST(InputTest, Editing) {
  const Key left = Key::of(KeyKind::Left), right = Key::of(KeyKind::Right);
  const Key bs = Key::of(KeyKind::Backspace), del = Key::of(KeyKind::Delete);
  // The cursor starts at the end, so cases that work elsewhere move it first. Pasting x, tab, y
  // into ab after one left inserts three bytes at offset 1, which gives "ax yb" with the cursor at
  // 4. In "héllo " the é takes two bytes, so ctrl+w there stops at 7, not 6.
  checkEditing({
      {"empty", "", {}, "", 0},
      {"cursor starts at the end", "abc", {}, "abc", 3},
      {"start made one line", "a\tb\r\nc", {}, "a b c", 5},
      {"typing", "", {ch("x"), ch("y")}, "xy", 2},
      {"typing in the middle", "abc", {left, ch("X")}, "abXc", 3},
      {"backspace", "abc", {bs}, "ab", 2},
      {"backspace in the middle", "abc", {left, left, bs}, "bc", 0},
      {"backspace at the start", "abc", {Key::of(KeyKind::Home), bs}, "abc", 0},
      {"delete at the start", "abc", {Key::of(KeyKind::Home), del}, "bc", 0},
      {"delete at the end", "abc", {del}, "abc", 3},
      {"ctrl+d at the end", "abc", {Key::ctrl('d')}, "abc", 3},
      {"ctrl+a ctrl+d", "abc", {Key::ctrl('a'), Key::ctrl('d')}, "bc", 0},
      {"ctrl+a ctrl+e", "abc", {Key::ctrl('a'), Key::ctrl('e')}, "abc", 3},
      {"home right", "abc", {Key::of(KeyKind::Home), right}, "abc", 1},
      {"right at the end", "abc", {right}, "abc", 3},
      {"ctrl+b ctrl+b ctrl+f", "abc", {Key::ctrl('b'), Key::ctrl('b'), Key::ctrl('f')}, "abc", 2},
      // Whole characters, not bytes.
      {"backspace takes a whole character", "né", {bs}, "n", 1},
      {"left over a wide character", "日本", {left}, "日本", 3},
      {"backspace before a wide character", "日本", {left, bs}, "本", 0},
      {"an accent is part of its letter", "e\xCC\x81x", {left, bs}, "x", 0},
      {"delete takes a whole character", "añb", {left, left, del}, "ab", 1},
      // Kills.
      {"ctrl+u", "hello world", {left, left, Key::ctrl('u')}, "ld", 0},
      {"ctrl+k", "hello world", {left, left, Key::ctrl('k')}, "hello wor", 9},
      {"ctrl+w", "hello world", {Key::ctrl('w')}, "hello ", 6},
      {"ctrl+w over trailing blanks", "hello world  ", {Key::ctrl('w')}, "hello ", 6},
      {"ctrl+w twice", "hello world", {Key::ctrl('w'), Key::ctrl('w')}, "", 0},
      {"ctrl+w inside a word", "hello world", {left, left, Key::ctrl('w')}, "hello ld", 6},
      {"ctrl+w after accents", "héllo wörld", {Key::ctrl('w')}, "héllo ", 7},
      // Pasted text is one line.
      {"paste made one line", "ab", {left, Key::paste("x\ty")}, "ax yb", 4},
      {"a typed tab", "", {ch("\t")}, " ", 1},
  });
}

// Word keys move and delete by runs of non-blanks, and a key held with Alt types nothing.
TEST(InputTest, WordKeys) {
  const Key altB = Key::alt(ch("b")), altF = Key::alt(ch("f")), altD = Key::alt(ch("d"));
  const Key ctrlLeft = Key::of(KeyKind::Left, kCtrl), ctrlRight = Key::of(KeyKind::Right, kCtrl);
  const Key ctrlDel = Key::of(KeyKind::Delete, kCtrl);
  const Key altBs = Key::of(KeyKind::Backspace, kAlt);
  const Key home = Key::of(KeyKind::Home);
  // Forward moves begin with Home, except in the case that tests the end itself. Moving forward
  // stops at a word's end and moving back stops at its start. From offset 4 of "open -a Firefox",
  // alt+d removes the blank together with -a, which leaves "open Firefox".
  checkEditing({
      {"alt+b to the word's start", "open -a Firefox", {altB}, "open -a Firefox", 8},
      {"alt+b twice", "open -a Firefox", {altB, altB}, "open -a Firefox", 5},
      {"alt+b over blanks", "open  ", {altB}, "open  ", 0},
      {"alt+b at the start", "ab", {home, altB}, "ab", 0},
      {"ctrl+left as alt+b", "open -a Firefox", {ctrlLeft, ctrlLeft}, "open -a Firefox", 5},
      {"alt+left as alt+b", "open -a", {Key::of(KeyKind::Left, kAlt)}, "open -a", 5},
      {"alt+f to the word's end", "open -a Firefox", {home, altF}, "open -a Firefox", 4},
      {"alt+f twice", "open -a Firefox", {home, altF, altF}, "open -a Firefox", 7},
      {"alt+f at the end", "ab", {altF}, "ab", 2},
      {"ctrl+right as alt+f", "open -a", {home, ctrlRight}, "open -a", 4},
      {"alt+d deletes the next word", "open -a Firefox", {home, altD}, " -a Firefox", 0},
      {"alt+d from a blank", "open -a Firefox", {home, altF, altD}, "open Firefox", 4},
      {"ctrl+delete as alt+d", "héllo wörld", {home, ctrlDel}, " wörld", 0},
      {"alt+backspace as ctrl+w", "hello world", {altBs}, "hello ", 6},
      {"alt+backspace twice", "hello world", {altBs, altBs}, "", 0},
      {"alt+backspace inside a word", "hello world", {Key::of(KeyKind::Left), altBs}, "hello d", 6},
      {"other alt letters type nothing", "ab", {Key::alt(ch("x")), Key::alt(ch("é"))}, "ab", 2},
      {"alt+enter does not confirm or type", "ab", {Key::of(KeyKind::Enter, kAlt)}, "ab", 2},
  });
}

TEST(InputTest, EnterConfirmsTheTextAsIs) {
  std::string v = "default";
  auto f = Input("p", "default", v);
  // The cursor is at the end, so this kill empties the whole field, and the blank typed next is
  // all that enter has to confirm.
  EXPECT_EQ(f->onKey(Key::ctrl('u')), Field::Reply::Changed);
  EXPECT_EQ(f->onKey(ch(" ")), Field::Reply::Changed);
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Confirm);
  EXPECT_EQ(v, " ");  // not trimmed, and the default does not come back
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Up)), Field::Reply::Ignored);
}

TEST(InputTest, PlaceholderShowsOnlyWhileEmpty) {
  std::string v;
  auto f = Input("Shell command", "e.g. open -a Firefox", v);
  EXPECT_EQ(plain(*f), (std::vector<std::string>{"Shell command", "> e.g. open -a Firefox"}));
  std::vector<std::string> raw = drawn(*f);
  // The dimming is looked for from the second character on, because the first one, e, is drawn as
  // the cursor cell.
  EXPECT_NE(raw[1].find("\x1b[2m.g. open"), std::string::npos) << "placeholder dimmed";
  f->onKey(ch("l"));
  // The trailing blank is the cursor cell after the typed letter.
  EXPECT_EQ(plain(*f)[1], "> l ");
  f->onKey(Key::of(KeyKind::Backspace));
  EXPECT_EQ(plain(*f)[1], "> e.g. open -a Firefox");
  // Without focus the marker gives way to two blanks, so the text stays in the same column.
  EXPECT_EQ(plain(*f, {}, false)[1], "  e.g. open -a Firefox");

  std::string empty;
  auto g = Input("x", "", empty);
  // With neither text nor placeholder the row still has the marker, its blank and one blank cell
  // for the cursor.
  EXPECT_EQ(plain(*g)[1], ">  ");
}

TEST(InputTest, CursorCellIsReversed) {
  std::string v = "ab";
  auto f = Input("t", "", v);
  // Everything up to the first blank is the marker and its styling. The rest is compared in full,
  // so a cursor past the end must be one reversed blank with nothing after it.
  EXPECT_EQ(drawn(*f)[1].substr(drawn(*f)[1].find(" ") + 1), "ab\x1b[7m \x1b[27m");
  f->onKey(Key::of(KeyKind::Left));
  std::string line = drawn(*f)[1];
  // On a character the cursor reverses that character and adds no cell of its own.
  EXPECT_NE(line.find("a\x1b[7mb\x1b[27m"), std::string::npos) << line;
}

TEST(InputTest, ScrollsSidewaysToKeepTheCursorInView) {
  std::string v;
  auto f = Input("t", "", v);
  RenderContext narrow{12, 5};  // 10 columns for the text
  for (char c = 'a'; c <= 'o'; ++c) f->onKey(ch(std::string(1, c)));
  // At the end: the last nine letters and the cursor cell.
  EXPECT_EQ(plain(*f, narrow)[1], "> ghijklmno ");
  // Two columns of marker, nine letters and the cursor cell fill the width of 12 exactly.
  EXPECT_EQ(displayWidth(plain(*f, narrow)[1]), 12);
  f->onKey(Key::of(KeyKind::Home));
  EXPECT_EQ(plain(*f, narrow)[1], "> abcdefghij");
  // Moving right inside the window does not scroll.
  for (int i = 0; i < 9; ++i) f->onKey(Key::of(KeyKind::Right));
  // Nine steps put the cursor on j, the tenth and last visible column, so the window can stay
  // where it is.
  EXPECT_EQ(plain(*f, narrow)[1], "> abcdefghij");
  f->onKey(Key::of(KeyKind::Right));
  // The tenth step reaches k, one column past the window, which then moves by a single letter and
  // no further.
  EXPECT_EQ(plain(*f, narrow)[1], "> bcdefghijk");
}

TEST(InputTest, WideCharactersScrollWhole) {
  std::string v = "日本語テキスト";
  auto f = Input("t", "", v);
  RenderContext narrow{9, 5};  // 7 columns
  std::string line = plain(*f, narrow)[1];
  EXPECT_LE(displayWidth(line), 9);
  // Each of these characters is two columns wide. Three of them and the cursor cell make 6 + 1 = 7
  // columns, so a fourth does not fit and is left out whole.
  EXPECT_EQ(line, "> キスト ");
}

TEST(InputTest, CtrlRTakesTheCurrentValueOnlyWhenThereIsOne) {
  std::string v = "typed";
  InputField without("Shell command", "", v);
  // Until a current value is offered the key does nothing, and the help does not mention it.
  EXPECT_EQ(without.onKey(Key::ctrl('r')), Field::Reply::Ignored);
  EXPECT_EQ(without.text(), "typed");
  EXPECT_EQ(without.help().find("ctrl+r"), std::string::npos) << without.help();

  std::string w = "typed";
  InputField with("Shell command", "", w);
  // The tab checks that an offered value is cleaned like typed or pasted text.
  with.offerCurrent("say\thello");
  EXPECT_NE(with.help().find("ctrl+r current"), std::string::npos) << with.help();
  EXPECT_EQ(with.onKey(Key::ctrl('r')), Field::Reply::Changed);
  // The whole input becomes the value, made one line, with the cursor at its end.
  EXPECT_EQ(with.text(), "say hello");
  EXPECT_EQ(w, "say hello");
  EXPECT_EQ(with.cursor(), with.text().size());
  // It stays an ordinary input: editing goes on from there.
  with.onKey(Key::of(KeyKind::Backspace));
  // The edit after ctrl+r must still reach the caller's string, so taking the value may not cut
  // that link.
  EXPECT_EQ(w, "say hell");
}

TEST(InputTest, AnEmptyCurrentValueIsStillOne) {
  std::string v = "default";
  InputField f("text", "default", v);
  // Offering an empty string counts as an offer, so ctrl+r has to clear the default instead of
  // being ignored. Whether a value was offered must therefore be kept apart from whether it is
  // empty.
  f.offerCurrent("");
  EXPECT_EQ(f.onKey(Key::ctrl('r')), Field::Reply::Changed);
  EXPECT_EQ(v, "");
}

}  // namespace
}  // namespace keyloom::tui
