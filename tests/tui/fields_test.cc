/*
 * Drives the list, text input and yes/no fields by passing keys to onKey, with no terminal
 * involved. A field is bound to a caller's variable and writes to it as keys arrive, so the tests
 * read that variable directly, next to the reply and the rendered lines. The reply separates a
 * handled key (Changed), a finished field (Confirm) and a key left to others (Ignored). Scrolling
 * state outlives a single call, so in the window tests the order of rendering and key presses is
 * part of what is checked.
 */
#include "tui/fields.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tui/form.h"
#include "tui/keys.h"
#include "tui/width.h"

namespace keyloom::tui {
namespace {

Key down() {
  return Key::of(KeyKind::Down);
}
Key up() {
  return Key::of(KeyKind::Up);
}
Key ch(std::string_view c) {
  return Key::character(c);
}

// What a person sees: the lines without escapes.
std::vector<std::string> plain(Field& f, RenderContext ctx = {}, bool focused = true) {
  std::vector<std::string> out;
  for (const std::string& l : f.render(ctx, focused)) out.push_back(stripEscapes(l));
  return out;
}

// Values are ten times the index, so a test that expects 310 means option 31, and an index written
// in place of a value would show up.
std::vector<Option<std::int64_t>> numbered(int n) {
  std::vector<Option<std::int64_t>> o;
  for (int i = 0; i < n; ++i) o.push_back({fmt::format("opt {}", i), i * 10});
  return o;
}

// ---- Select -----------------------------------------------------------------------

TEST(SelectTest, HighlightStartsOnTheBoundValueElseTheFirst) {
  struct Case {
    std::int64_t bound;
    std::int64_t after;
  };
  // Building the field is enough to change the variable: 7 and -1 match no option, so the
  // highlight falls on the first one and its value, 0, is written back.
  for (const Case& c : std::vector<Case>{{20, 20}, {0, 0}, {7, 0}, {-1, 0}}) {
    std::int64_t v = c.bound;
    auto f = Select("t", numbered(4), v);
    EXPECT_EQ(v, c.after) << c.bound;
  }
}

TEST(SelectTest, FirstEqualOptionWinsForStrings) {
  std::string v = "b";
  auto f = Select("t", {{"A", "a"}, {"B1", "b"}, {"B2", "b"}}, v);
  EXPECT_EQ(plain(*f)[2], "> B1");
  EXPECT_EQ(v, "b");
  std::string none;
  auto g = Select("t", {{"Module", "module"}, {"Shell", "command"}}, none);
  EXPECT_EQ(none, "module");
}

TEST(SelectTest, MovingWritesTheValue) {
  struct Case {
    std::vector<Key> keys;
    std::int64_t want;
  };
  // No case here renders the list first, and a page is then ten options: two PageDowns and a
  // PageUp go 0, 100, 200, 100. Moves past either end stop there and do not wrap.
  const std::vector<Case> cases = {
      {{down()}, 10},
      {{down(), down(), up()}, 10},
      {{up()}, 0},  // stops at the top
      {{ch("j"), ch("j")}, 20},
      {{ch("j"), ch("k")}, 0},
      {{Key::ctrl('n')}, 10},
      {{Key::of(KeyKind::End)}, 310},
      {{Key::of(KeyKind::End), down()}, 310},  // stops at the bottom
      {{Key::of(KeyKind::End), Key::of(KeyKind::Home)}, 0},
      {{Key::of(KeyKind::PageDown)}, 100},
      {{Key::of(KeyKind::PageDown), Key::of(KeyKind::PageDown), Key::of(KeyKind::PageUp)}, 100},
      {{Key::of(KeyKind::PageUp)}, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::int64_t v = 0;
    auto f = Select("t", numbered(32), v);
    for (const Key& k : cases[i].keys) f->onKey(k);
    EXPECT_EQ(v, cases[i].want) << "case " << i;
  }
}

TEST(SelectTest, EnterConfirms) {
  std::int64_t v = 0;
  auto f = Select("t", numbered(3), v);
  EXPECT_EQ(f->onKey(down()), Field::Reply::Changed);
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Confirm);
  EXPECT_EQ(v, 10);
  // A plain letter is not a search: without "/" first, one that is no movement key is handed back
  // unused.
  EXPECT_EQ(f->onKey(ch("x")), Field::Reply::Ignored);
}

TEST(SelectTest, ShortListShowsEveryOption) {
  std::int64_t v = 10;
  auto f = Select("Pick", numbered(3), v);
  EXPECT_EQ(plain(*f), (std::vector<std::string>{"Pick", "  opt 0", "> opt 1", "  opt 2"}));
  // Without focus the list collapses to its title and the chosen option, with blanks where the
  // marker was.
  EXPECT_EQ(plain(*f, {}, false), (std::vector<std::string>{"Pick", "  opt 1"}));
}

TEST(SelectTest, LongListScrollsInAWindowWithHints) {
  std::int64_t v = 0;
  auto f = Select("Pick", numbered(32), v);
  std::vector<std::string> lines = plain(*f);
  // The title, a hint row, ten options and another hint row make 13 lines. Both hint rows are kept
  // even when blank, so the field's height does not change while it scrolls.
  ASSERT_EQ(lines.size(), 1u + 1 + SelectField::kMaxRows + 1);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "> opt 0");
  EXPECT_EQ(lines[11], "  opt 9");
  EXPECT_EQ(lines[12], "  ↓ 22 more");

  // Ten steps put the highlight on option 10, one past the window 0 to 9. The window moves by just
  // one, to 1 to 10, which leaves 32 - 11 = 21 options below.
  for (int i = 0; i < 10; ++i) f->onKey(down());
  lines = plain(*f);
  EXPECT_EQ(lines[1], "  ↑ 1 more");
  EXPECT_EQ(lines[11], "> opt 10");
  EXPECT_EQ(lines[12], "  ↓ 21 more");

  // The last window is options 22 to 31, so 22 are hidden above and the lower hint is blank.
  f->onKey(Key::of(KeyKind::End));
  lines = plain(*f);
  EXPECT_EQ(lines[1], "  ↑ 22 more");
  EXPECT_EQ(lines[11], "> opt 31");
  EXPECT_EQ(lines[12], "");

  // Going back up moves the window only when the highlight leaves it.
  for (int i = 0; i < 9; ++i) f->onKey(up());
  lines = plain(*f);
  EXPECT_EQ(lines[2], "> opt 22");
  // The highlight was on the window's top row, so this step pulls the window along, from 22 to 31
  // to 21 to 30.
  f->onKey(up());
  lines = plain(*f);
  EXPECT_EQ(lines[2], "> opt 21");
  EXPECT_EQ(lines[1], "  ↑ 21 more");
}

TEST(SelectTest, WindowShrinksToTheRoom) {
  std::int64_t v = 0;
  auto f = Select("Pick", numbered(32), v);
  // Six rows less the title and two hints leave three options, hence 32 - 3 = 29 more below. The
  // PageDown further on moves by those three, to value 30. onKey is given no context, so the page
  // size comes from the render before it; without that render the step would be ten.
  RenderContext small{80, 6, false};
  std::vector<std::string> lines = plain(*f, small);
  EXPECT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "> opt 0");
  EXPECT_EQ(lines[5], "  ↓ 29 more");
  // PageDown moves by what is shown.
  f->onKey(Key::of(KeyKind::PageDown));
  EXPECT_EQ(v, 30);
  // Even a tiny room shows the highlight.
  lines = plain(*f, RenderContext{80, 1, false});
  EXPECT_NE(std::find(lines.begin(), lines.end(), "> opt 3"), lines.end());
}

TEST(SelectTest, SlashFilters) {
  std::string v;
  auto f = Select("Pick", {{"apple", "a"}, {"Banana", "b"}, {"cherry", "c"}, {"grape", "g"}}, v);
  f->onKey(down());
  EXPECT_EQ(v, "b");
  f->onKey(ch("/"));
  // Select hands back a pointer to the base Field, so the cast is needed to reach the list's own
  // filter state.
  EXPECT_TRUE(static_cast<SelectField&>(*f).filtering());
  // Letters go to the filter, even the ones that move otherwise.
  f->onKey(ch("A"));
  f->onKey(ch("p"));
  // Matching ignores case and looks anywhere in the label, so "Ap" finds both "apple" and "grape".
  // "Banana" was highlighted but no longer matches, which is why the value moves. The blank after
  // "Ap" is the cursor cell.
  EXPECT_EQ(plain(*f), (std::vector<std::string>{"Pick", "  / Ap ", "> apple", "  grape"}));
  EXPECT_EQ(v, "a");  // the highlight went to the first match
  f->onKey(down());
  EXPECT_EQ(v, "g");
  // "Apz" matches nothing. The variable keeps its last value, but Enter is refused while no option
  // is visible, so nobody confirms a choice they can't see. Backspace brings the matches back with
  // "grape" still chosen.
  f->onKey(ch("z"));
  EXPECT_EQ(plain(*f).back(), "  no matches");
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Ignored);
  EXPECT_EQ(v, "g");
  f->onKey(Key::of(KeyKind::Backspace));
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Confirm);
  EXPECT_EQ(v, "g");
}

TEST(SelectTest, EscClearsTheFilterAndKeepsTheHighlight) {
  std::string v;
  auto f = Select("Pick", {{"apple", "a"}, {"Banana", "b"}, {"cherry", "c"}}, v);
  for (const Key& k : {ch("/"), ch("e"), ch("r")}) f->onKey(k);
  EXPECT_EQ(v, "c");
  f->onKey(Key::of(KeyKind::Esc));
  EXPECT_FALSE(static_cast<SelectField&>(*f).filtering());
  // Four lines are the title and all three options: the filter row is gone too. The highlight
  // stays on "cherry", though it was reached only through the filter.
  EXPECT_EQ(plain(*f).size(), 4u);
  EXPECT_EQ(v, "c");
  EXPECT_EQ(plain(*f)[3], "> cherry");
  // Esc with no filter is not the list's.
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Esc)), Field::Reply::Ignored);
}

TEST(SelectTest, FilterEditing) {
  std::string v;
  auto f = Select("Pick", {{"añejo", "1"}, {"ano", "2"}}, v);
  for (const Key& k : {ch("/"), ch("a"), ch("ñ")}) f->onKey(k);
  EXPECT_EQ(v, "1");
  auto& s = static_cast<SelectField&>(*f);
  f->onKey(Key::of(KeyKind::Backspace));  // removes the whole "ñ"
  EXPECT_EQ(s.filter(), "a");
  // Ctrl-U empties the text but stays in filter mode. Leaving takes one more Backspace, or Esc.
  f->onKey(Key::ctrl('u'));
  EXPECT_EQ(s.filter(), "");
  EXPECT_TRUE(s.filtering());
  f->onKey(Key::of(KeyKind::Backspace));  // on an empty filter: leave filtering
  EXPECT_FALSE(s.filtering());
  f->onKey(Key::paste("no"));  // not filtering: a paste does nothing
  EXPECT_EQ(s.filter(), "");
}

TEST(SelectTest, EnterAfterFilterKeepsTheFilterShown) {
  std::string v;
  auto f = Select("Pick", {{"apple", "a"}, {"grape", "g"}}, v);
  for (const Key& k : {ch("/"), ch("g")}) f->onKey(k);
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Confirm);
  EXPECT_EQ(v, "g");
  // The filter text is still shown, but without the trailing cursor cell it has while being typed.
  EXPECT_EQ(plain(*f)[1], "  / g");
}

TEST(SelectTest, EmptyListCannotBeConfirmed) {
  std::string v = "keep";
  auto f = Select("Pick a function from m", std::vector<Option<std::string>>{}, v);
  // With no option to fall back on, the variable is left alone, unlike an unmatched value in a
  // list that has options.
  EXPECT_EQ(v, "keep");
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Ignored);
  // Changed means the key was handled, not that the value moved: here there is nowhere to go.
  EXPECT_EQ(f->onKey(down()), Field::Reply::Changed);
  EXPECT_EQ(plain(*f), (std::vector<std::string>{"Pick a function from m", "  (no options)"}));
}

// Texts from files (a folder name in a title, a label) reach the terminal only as one line of
// printable text: a line break would throw the row count off, an escape would be obeyed.
TEST(FieldTextTest, TitlesAndLabelsAreOneLineOfText) {
  std::string s, t;
  bool b = false;
  auto list = Select("Pick an icon from /tmp/a\nb\x1b[2J", {{"a\tb\nc\x1b]0;x\a", "x"}}, s);
  auto input = Input("in\x1b[31mput\r\n", "place\x07holder", t);
  auto confirm = Confirm("Write\x1b[H this?\n", b);
  // The cases borrow plain pointers, so the three fields above must outlive this list.
  const std::vector<std::pair<Field*, std::vector<std::string>>> cases = {
      {list.get(), {"Pick an icon from /tmp/a b[2J", "  a b c]0;x"}},
      {input.get(), {"in[31mput ", "  placeholder"}},
      {confirm.get(), {"Write[H this? ", "  No"}},
  };
  for (const auto& [field, want] : cases) {
    // plain() would strip a whole escape sequence, so "[2J" still being there shows that the field
    // itself dropped just the ESC byte. Line breaks and tabs become a blank, with "\r\n" counting
    // as one, and the bell character vanishes.
    EXPECT_EQ(plain(*field, {}, false), want);
    for (const std::string& line : field->render({}, true)) {
      for (const Grapheme& g : graphemes(line)) {
        if (!g.escape) continue;
        // Only the fields' own styling: SGR sequences.
        EXPECT_EQ(line[g.offset + g.size - 1], 'm') << testing::PrintToString(line);
      }
    }
  }
}

// A label cut through a character (a slot's byte-cut key label) or a file name in another
// encoding is shown with replacement characters, so its row is as wide as it was measured on
// every terminal; the value stays as it was.
TEST(FieldTextTest, BrokenCharactersInLabelsShowAsReplacementCharacters) {
  std::string s = "none";
  // A lone \xE9 is not valid UTF-8, and \xE6\x9C is the first two bytes of a three-byte character.
  // Each gives a single replacement character, not one per byte.
  auto list =
      Select("Pick an icon from /tmp/caf\xE9", {{"2    (occupied — 日\xE6\x9C)", "x\xE9.png"}}, s);
  EXPECT_EQ(plain(*list, {}, false), (std::vector<std::string>{"Pick an icon from /tmp/caf\uFFFD",
                                                               "  2    (occupied — 日\uFFFD)"}));
  // Only the display is repaired. The value keeps its raw byte, because a replaced character would
  // name a different file.
  EXPECT_EQ(s, "x\xE9.png");
  std::string t;
  auto input = Input("caf\xE9", "\xE9", t);
  EXPECT_EQ(plain(*input, {}, false), (std::vector<std::string>{"caf\uFFFD", "  \uFFFD"}));
}

// ---- Input --------------------------------------------------------------------------

struct InputCase {
  std::string start;
  std::vector<Key> keys;
  std::string text;
  // A byte offset into the text, not a column or a character count: Left from the end of "日本"
  // gives 3, as each character takes three bytes.
  std::size_t cursor;
};

TEST(InputTest, Editing) {
  const Key left = Key::of(KeyKind::Left), right = Key::of(KeyKind::Right);
  const Key bs = Key::of(KeyKind::Backspace), del = Key::of(KeyKind::Delete);
  // The cursor starts at the end of the text. Ctrl-W first skips blanks and then removes the word
  // before them, so "hello world  " becomes "hello ". It stops at the cursor: two steps left in
  // "hello world" is offset 9, where it removes "wor" and keeps "ld".
  const std::vector<InputCase> cases = {
      {"", {}, "", 0},
      {"abc", {}, "abc", 3},
      {"a\tb\r\nc", {}, "a b c", 5},
      {"", {ch("x"), ch("y")}, "xy", 2},
      {"abc", {left, ch("X")}, "abXc", 3},
      {"abc", {bs}, "ab", 2},
      {"abc", {left, left, bs}, "bc", 0},
      {"abc", {Key::of(KeyKind::Home), bs}, "abc", 0},
      {"abc", {Key::of(KeyKind::Home), del}, "bc", 0},
      {"abc", {del}, "abc", 3},
      {"abc", {Key::ctrl('d')}, "abc", 3},
      {"abc", {Key::ctrl('a'), Key::ctrl('d')}, "bc", 0},
      {"abc", {Key::ctrl('a'), Key::ctrl('e')}, "abc", 3},
      {"abc", {Key::of(KeyKind::Home), right}, "abc", 1},
      {"abc", {right}, "abc", 3},
      {"abc", {Key::ctrl('b'), Key::ctrl('b'), Key::ctrl('f')}, "abc", 2},
      // Whole characters, not bytes.
      {"né", {bs}, "n", 1},
      {"日本", {left}, "日本", 3},
      {"日本", {left, bs}, "本", 0},
      {"e\xCC\x81x", {left, bs}, "x", 0},  // e with a combining accent is one character
      {"añb", {left, left, del}, "ab", 1},
      // Kills.
      {"hello world", {left, left, Key::ctrl('u')}, "ld", 0},
      {"hello world", {left, left, Key::ctrl('k')}, "hello wor", 9},
      {"hello world", {Key::ctrl('w')}, "hello ", 6},
      {"hello world  ", {Key::ctrl('w')}, "hello ", 6},
      {"hello world", {Key::ctrl('w'), Key::ctrl('w')}, "", 0},
      {"hello world", {left, left, Key::ctrl('w')}, "hello ld", 6},
      {"héllo wörld", {Key::ctrl('w')}, "héllo ", 7},
      // Pasted text is one line.
      {"ab", {left, Key::paste("x\ty")}, "ax yb", 4},
      {"", {ch("\t")}, " ", 1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string v = cases[i].start;
    InputField f("t", "", v);
    for (const Key& k : cases[i].keys) f.onKey(k);
    EXPECT_EQ(f.text(), cases[i].text) << "case " << i;
    EXPECT_EQ(f.cursor(), cases[i].cursor) << "case " << i;
    // The bound variable must match the field's text even when no key was pressed, because a
    // starting value with line breaks is cleaned and written back at once.
    EXPECT_EQ(v, cases[i].text) << "case " << i;
  }
}

TEST(InputTest, EnterConfirmsTheTextAsIs) {
  std::string v = "default";
  auto f = Input("p", "default", v);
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
  std::vector<std::string> raw = f->render({}, true);
  // The first letter is missing from the search text because it sits in the cursor cell, and the
  // dimming starts only after it.
  EXPECT_NE(raw[1].find("\x1b[2m.g. open"), std::string::npos) << "placeholder dimmed";
  f->onKey(ch("l"));
  EXPECT_EQ(plain(*f)[1], "> l ");
  f->onKey(Key::of(KeyKind::Backspace));
  EXPECT_EQ(plain(*f)[1], "> e.g. open -a Firefox");
  EXPECT_EQ(plain(*f, {}, false)[1], "  e.g. open -a Firefox");

  std::string empty;
  auto g = Input("x", "", empty);
  // Marker, blank and cursor cell: an empty input with no placeholder still shows where typing
  // goes.
  EXPECT_EQ(plain(*g)[1], ">  ");
}

TEST(InputTest, CursorCellIsReversed) {
  std::string v = "ab";
  auto f = Input("t", "", v);
  // Cutting after the first blank drops the marker with its styling, and the rest is compared
  // exactly. Past the last letter the cursor has nothing to cover, so a reversed blank is added.
  EXPECT_EQ(f->render({}, true)[1].substr(f->render({}, true)[1].find(" ") + 1),
            "ab\x1b[7m \x1b[27m");
  f->onKey(Key::of(KeyKind::Left));
  std::string line = f->render({}, true)[1];
  EXPECT_NE(line.find("a\x1b[7mb\x1b[27m"), std::string::npos) << line;
}

TEST(InputTest, ScrollsSidewaysToKeepTheCursorInView) {
  std::string v;
  auto f = Input("t", "", v);
  RenderContext narrow{12, 5, false};  // 10 columns for the text
  for (char c = 'a'; c <= 'o'; ++c) f->onKey(ch(std::string(1, c)));
  // At the end: the last nine letters and the cursor cell.
  EXPECT_EQ(plain(*f, narrow)[1], "> ghijklmno ");
  EXPECT_EQ(displayWidth(plain(*f, narrow)[1]), 12);
  f->onKey(Key::of(KeyKind::Home));
  EXPECT_EQ(plain(*f, narrow)[1], "> abcdefghij");
  // Moving right inside the window does not scroll.
  for (int i = 0; i < 9; ++i) f->onKey(Key::of(KeyKind::Right));
  EXPECT_EQ(plain(*f, narrow)[1], "> abcdefghij");
  // Nine steps brought the cursor to "j" in the tenth and last column. This one moves it to "k",
  // so the window shifts by one letter.
  f->onKey(Key::of(KeyKind::Right));
  EXPECT_EQ(plain(*f, narrow)[1], "> bcdefghijk");
}

TEST(InputTest, WideCharactersScrollWhole) {
  std::string v = "日本語テキスト";
  auto f = Input("t", "", v);
  // The cursor cell takes one of the seven columns, and the six left hold three characters of two
  // columns each.
  RenderContext narrow{9, 5, false};  // 7 columns
  std::string line = plain(*f, narrow)[1];
  EXPECT_LE(displayWidth(line), 9);
  EXPECT_EQ(line, "> キスト ");
}

// ---- Confirm ------------------------------------------------------------------------

TEST(ConfirmTest, Keys) {
  struct Case {
    bool start;
    std::vector<Key> keys;
    bool want;
    Field::Reply last;
  };
  const Key enter = Key::of(KeyKind::Enter);
  // Left, Right, h and l all flip the answer and do not pick a side: from No, both arrows give
  // Yes, and h then l returns to No. The y and n keys set the answer and confirm at once, without
  // Enter.
  const std::vector<Case> cases = {
      {false, {enter}, false, Field::Reply::Confirm},
      {true, {enter}, true, Field::Reply::Confirm},
      {false, {Key::of(KeyKind::Left)}, true, Field::Reply::Changed},
      {false, {Key::of(KeyKind::Right)}, true, Field::Reply::Changed},
      {false, {ch("h"), ch("l")}, false, Field::Reply::Changed},
      {false, {ch("l"), enter}, true, Field::Reply::Confirm},
      {false, {ch("y")}, true, Field::Reply::Confirm},
      {false, {ch("Y")}, true, Field::Reply::Confirm},
      {true, {ch("n")}, false, Field::Reply::Confirm},
      {true, {ch("N")}, false, Field::Reply::Confirm},
      {false, {ch("x")}, false, Field::Reply::Ignored},
      {false, {Key::of(KeyKind::Up)}, false, Field::Reply::Ignored},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    bool v = cases[i].start;
    auto f = Confirm("q", v);
    // Only the reply to the last key is compared, so in the "l" then Enter case the Changed in
    // between goes unchecked.
    Field::Reply r = Field::Reply::Ignored;
    for (const Key& k : cases[i].keys) r = f->onKey(k);
    EXPECT_EQ(v, cases[i].want) << "case " << i;
    EXPECT_EQ(r, cases[i].last) << "case " << i;
  }
}

TEST(ConfirmTest, HighlightShowsTheAnswer) {
  bool v = false;
  auto f = Confirm("Write this key to config?", v);
  // The brackets take the place of blanks, so both states are 17 columns wide and the words stay
  // put when the answer flips.
  EXPECT_EQ(plain(*f),
            (std::vector<std::string>{"Write this key to config?", "    Yes    [ No ]"}));
  f->onKey(Key::of(KeyKind::Left));
  EXPECT_EQ(plain(*f)[1], "  [ Yes ]    No  ");
  // Without focus only the chosen answer is left, as with the list.
  EXPECT_EQ(plain(*f, {}, false)[1], "  Yes");
}

}  // namespace
}  // namespace keyloom::tui
