/*
 * Drives a select list through keys, timers and line-mode answers, and checks what it draws, what
 * it replies and what it writes to the bound variable. The highlight is the centre of it: building
 * the list, moving, filtering and jumping by digits each put it on an option, and that option's
 * value is written out at once, before Enter. Enter only confirms. Drawing also matters to
 * behaviour, since the room given decides how far a page moves and which part of a label the
 * filter can match. The last group adds actions, which end the list like Enter but are offered
 * only on some options.
 */
#include "tui/widgets/select_field.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstring>

#include "tui/drawing/width.h"
#include "tui/field_lines.h"
#include "tui/forms/form.h"
#include "tui/terminal/keys.h"
#include "tui/terminal/line_reader.h"

namespace keyloom::tui {
namespace {

Key down() {
  return Key::of(KeyKind::Down);
}
Key up() {
  return Key::of(KeyKind::Up);
}

// Each value is ten times its index, so the two can't be mistaken for each other: 20 means the
// third option, "opt 2".
std::vector<Option<std::int64_t>> numbered(int n) {
  std::vector<Option<std::int64_t>> o;
  for (int i = 0; i < n; ++i) o.push_back({fmt::format("opt {}", i), i * 10});
  return o;
}

// A list of strings built as the field itself, so a test can read its filter state.
std::unique_ptr<SelectField> listOf(std::vector<Option<std::string>> options, std::string& bound) {
  std::vector<std::string> labels;
  for (const auto& o : options) labels.push_back(o.label);
  // The lambda holds its own copy of the options but only a reference to `bound`, so that string
  // must outlive the field.
  return std::make_unique<SelectField>(
      "Pick", std::move(labels), 0, [options, &bound](std::size_t i) { bound = options[i].value; });
}

TEST(SelectTest, HighlightStartsOnTheBoundValueElseTheFirst) {
  struct Case {
    std::string name;
    std::int64_t bound;
    std::int64_t after;
  };
  const std::vector<Case> cases = {
      {"a value in the list", 20, 20},
      {"the first value", 0, 0},
      {"a value not in the list", 7, 0},
      {"a negative value", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t v = c.bound;
    // No key is pressed: building the list already writes the value. The options hold 0, 10, 20
    // and 30, so a bound 7 matches none and becomes 0, the first option's value.
    auto f = Select("t", numbered(4), v);
    EXPECT_EQ(v, c.after);
  }
}

TEST(SelectTest, FirstEqualOptionWinsForStrings) {
  std::string v = "b";
  auto f = Select("t", {{"A", "a"}, {"B1", "b"}, {"B2", "b"}}, v);
  // Row 0 is the title and row 1 "A". B1 and B2 both hold "b", and the marker goes to the earlier
  // one.
  EXPECT_EQ(plain(*f)[2], "> B1");
  EXPECT_EQ(v, "b");
  std::string none;
  auto g = Select("t", {{"Module", "module"}, {"Shell", "command"}}, none);
  EXPECT_EQ(none, "module");
}

TEST(SelectTest, MovingWritesTheValue) {
  struct Case {
    std::string name;
    std::vector<Key> keys;
    std::int64_t want;
  };
  // The list has 32 options with values 0 to 310. A page is ten options here, so two pages down
  // and one up go 0, 100, 200, 100. Moves past either end stop there and do not wrap round.
  const std::vector<Case> cases = {
      {"down", {down()}, 10},
      {"down down up", {down(), down(), up()}, 10},
      {"up stops at the top", {up()}, 0},
      {"j j", {ch("j"), ch("j")}, 20},
      {"j k", {ch("j"), ch("k")}, 0},
      {"ctrl+n", {Key::ctrl('n')}, 10},
      {"end", {Key::of(KeyKind::End)}, 310},
      {"down stops at the bottom", {Key::of(KeyKind::End), down()}, 310},
      {"end home", {Key::of(KeyKind::End), Key::of(KeyKind::Home)}, 0},
      {"page down", {Key::of(KeyKind::PageDown)}, 100},
      {"page down twice, page up",
       {Key::of(KeyKind::PageDown), Key::of(KeyKind::PageDown), Key::of(KeyKind::PageUp)},
       100},
      {"page up at the top", {Key::of(KeyKind::PageUp)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t v = 0;
    auto f = Select("t", numbered(32), v);
    for (const Key& k : c.keys) f->onKey(k);
    EXPECT_EQ(v, c.want);
  }
}

TEST(SelectTest, EnterConfirms) {
  std::int64_t v = 0;
  auto f = Select("t", numbered(3), v);
  // Moving has already written the 10; Enter adds only the Confirm reply.
  EXPECT_EQ(f->onKey(down()), Field::Reply::Changed);
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Confirm);
  EXPECT_EQ(v, 10);
  EXPECT_EQ(f->onKey(ch("x")), Field::Reply::Ignored);
}

TEST(SelectTest, ShortListShowsEveryOption) {
  std::int64_t v = 10;
  auto f = Select("Pick", numbered(3), v);
  EXPECT_EQ(plain(*f), (std::vector<std::string>{"Pick", "  opt 0", "> opt 1", "  opt 2"}));
  // Without focus only the title and the chosen option are left, and the option loses its marker.
  EXPECT_EQ(plain(*f, {}, false), (std::vector<std::string>{"Pick", "  opt 1"}));
}

TEST(SelectTest, LongListScrollsInAWindowWithHints) {
  std::int64_t v = 0;
  auto f = Select("Pick", numbered(32), v);
  std::vector<std::string> lines = plain(*f);
  ASSERT_EQ(lines.size(), 1u + 1 + SelectField::kMaxRows + 1);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "> opt 0");
  EXPECT_EQ(lines[11], "  opt 9");
  EXPECT_EQ(lines[12], "  ↓ 22 more");

  // Ten steps reach option 10, one past the window of 0 to 9, so it slides by one to 1 to 10: one
  // option above and 21 below.
  for (int i = 0; i < 10; ++i) f->onKey(down());
  lines = plain(*f);
  EXPECT_EQ(lines[1], "  ↑ 1 more");
  EXPECT_EQ(lines[11], "> opt 10");
  EXPECT_EQ(lines[12], "  ↓ 21 more");

  // The window is now 22 to 31, the last full one, and the lower hint goes blank.
  f->onKey(Key::of(KeyKind::End));
  lines = plain(*f);
  EXPECT_EQ(lines[1], "  ↑ 22 more");
  EXPECT_EQ(lines[11], "> opt 31");
  EXPECT_EQ(lines[12], "");

  // Going back up moves the window only when the highlight leaves it.
  for (int i = 0; i < 9; ++i) f->onKey(up());
  // Nine steps up from 31 reach 22, the top row of the window, so nothing scrolls yet. The tenth
  // step goes to 21 and takes the window with it.
  lines = plain(*f);
  EXPECT_EQ(lines[2], "> opt 22");
  f->onKey(up());
  lines = plain(*f);
  EXPECT_EQ(lines[2], "> opt 21");
  EXPECT_EQ(lines[1], "  ↑ 21 more");
}

TEST(SelectTest, WindowShrinksToTheRoom) {
  std::int64_t v = 0;
  auto f = Select("Pick", numbered(32), v);
  // Six rows less the title and two hint rows leave three options, so 29 of the 32 are below and a
  // page down lands on option 3, value 30.
  RenderContext small{80, 6};
  std::vector<std::string> lines = plain(*f, small);
  EXPECT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "> opt 0");
  EXPECT_EQ(lines[5], "  ↓ 29 more");
  // PageDown moves by what is shown.
  f->onKey(Key::of(KeyKind::PageDown));
  EXPECT_EQ(v, 30);
  // Even a tiny room shows the highlight.
  lines = plain(*f, RenderContext{80, 1});
  EXPECT_NE(std::find(lines.begin(), lines.end(), "> opt 3"), lines.end());
}

TEST(SelectTest, SlashFilters) {
  std::string v;
  auto f = listOf({{"apple", "a"}, {"Banana", "b"}, {"cherry", "c"}, {"grape", "g"}}, v);
  f->onKey(down());
  EXPECT_EQ(v, "b");
  f->onKey(ch("/"));
  EXPECT_TRUE(f->filtering());
  // Letters go to the filter, even the ones that move otherwise.
  f->onKey(ch("A"));
  f->onKey(ch("p"));
  // Case is ignored: "Ap" finds "apple" and the "ap" inside "grape". Banana was highlighted and is
  // now hidden, so the highlight has to move, and the value with it.
  EXPECT_EQ(plain(*f), (std::vector<std::string>{"Pick", "  / Ap ", "> apple", "  grape"}));
  EXPECT_EQ(v, "a");  // the highlight went to the first match
  f->onKey(down());
  EXPECT_EQ(v, "g");
  // "Apz" matches nothing. The value stays at the last highlighted option, but Enter is refused,
  // so an option that isn't on the screen can't be confirmed.
  f->onKey(ch("z"));
  EXPECT_EQ(plain(*f).back(), "  no matches");
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Ignored);
  EXPECT_EQ(v, "g");
  // Back at "Ap" the highlight is on "grape" again, not on the first match: having no matches for
  // a moment does not lose it.
  f->onKey(Key::of(KeyKind::Backspace));
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Confirm);
  EXPECT_EQ(v, "g");
}

TEST(SelectTest, EscClearsTheFilterAndKeepsTheHighlight) {
  std::string v;
  auto f = listOf({{"apple", "a"}, {"Banana", "b"}, {"cherry", "c"}}, v);
  // "er" is found only in "cherry".
  for (const Key& k : {ch("/"), ch("e"), ch("r")}) f->onKey(k);
  EXPECT_EQ(v, "c");
  f->onKey(Key::of(KeyKind::Esc));
  EXPECT_FALSE(f->filtering());
  // The title and all three options; the filter's row is gone.
  EXPECT_EQ(plain(*f).size(), 4u);
  EXPECT_EQ(v, "c");
  EXPECT_EQ(plain(*f)[3], "> cherry");
  // Esc with no filter is not the list's.
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Esc)), Field::Reply::Ignored);
}

TEST(SelectTest, FilterEditing) {
  std::string v;
  auto f = listOf({{"añejo", "1"}, {"ano", "2"}}, v);
  // "añ" matches "añejo" but not "ano", so the filter tells ñ from n.
  for (const Key& k : {ch("/"), ch("a"), ch("ñ")}) f->onKey(k);
  EXPECT_EQ(v, "1");
  SelectField& s = *f;
  f->onKey(Key::of(KeyKind::Backspace));  // removes the whole "ñ"
  EXPECT_EQ(s.filter(), "a");
  // Ctrl+u empties the filter but stays in filtering, unlike the Backspace on an empty filter
  // below.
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
  // The row has no trailing blank now, unlike "  / Ap " while typing: Enter ended the typing but
  // left the filter in view.
  EXPECT_EQ(plain(*f)[1], "  / g");
}

TEST(SelectTest, EmptyListCannotBeConfirmed) {
  std::string v = "keep";
  auto f = Select("Pick a function from m", std::vector<Option<std::string>>{}, v);
  // With no option to highlight, building the list leaves the bound value alone.
  EXPECT_EQ(v, "keep");
  EXPECT_EQ(f->onKey(Key::of(KeyKind::Enter)), Field::Reply::Ignored);
  // Down still counts as the list's key although there is nowhere to move.
  EXPECT_EQ(f->onKey(down()), Field::Reply::Changed);
  EXPECT_EQ(plain(*f), (std::vector<std::string>{"Pick a function from m", "  (no options)"}));
}

// The filter looks at what the rows show: the label as cut to the width, not the text beyond.
TEST(SelectTest, FilterMatchesOnlyWhatTheRowShows) {
  std::string v;
  auto f = listOf({{"a-very-long-icon-name.png", "long"}, {"short.png", "short"}}, v);
  const RenderContext narrow{16, 24};  // 14 columns for a label
  // The cut label is 13 characters and the ellipsis, which fills the 14 columns. Drawing first
  // also tells the list its width before the letters are typed.
  EXPECT_EQ(plain(*f, narrow)[1], "> a-very-long-i…");
  for (const Key& k : {ch("/"), ch("p"), ch("n"), ch("g")}) f->onKey(k);
  EXPECT_EQ(plain(*f, narrow), (std::vector<std::string>{"Pick", "  / png ", "> short.png"}));
  EXPECT_EQ(v, "short");
  // Wider, the cut name shows its ".png" and matches again.
  EXPECT_EQ(plain(*f, RenderContext{80, 24}).size(), 4u);
}

TEST(SelectTest, FilterUnderlinesWhatMatched) {
  std::string v;
  auto f = listOf({{"icon3.png", "3"}, {"icon.png", "none"}, {"Ünïcödé.png", "u"}}, v);
  // The letters need only appear in order, not side by side: "icn3" skips the "o" of "icon3.png".
  // "icon.png" has no 3 and drops out.
  for (const Key& k : {ch("/"), ch("i"), ch("c"), ch("n"), ch("3")}) f->onKey(k);
  std::vector<std::string> lines = drawn(*f);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(stripEscapes(lines[2]), "> icon3.png");
  // "\x1b[4m" turns underlining on and "\x1b[24m" turns it off. Letters matched side by side share
  // one run, so "ic" and "n3" are underlined and the "o" between them is not.
  EXPECT_NE(lines[2].find("\x1b[4mic\x1b[24mo\x1b[4mn3\x1b[24m.png"), std::string::npos)
      << testing::PrintToString(lines[2]);
  EXPECT_EQ(v, "3");

  f->onKey(Key::ctrl('u'));
  // Case is ignored beyond ASCII too: "ünï" matches "Ünï", which is drawn in the label's own case.
  for (const Key& k : {ch("ü"), ch("n"), ch("ï")}) f->onKey(k);
  lines = drawn(*f);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("\x1b[4mÜnï\x1b[24mcödé.png"), std::string::npos)
      << testing::PrintToString(lines[2]);
  EXPECT_EQ(v, "u");
}

// Options stay in their order, whatever matched better.
TEST(SelectTest, FilterKeepsTheOrder) {
  std::string v;
  auto f = listOf({{"b-icon", "1"}, {"icon", "2"}, {"i-c-o-n", "3"}, {"nothing", "4"}}, v);
  // "icon" is inside the first label, is the whole of the second and is spread over the third, yet
  // the exact match does not move up. "nothing" has no "c" and is left out.
  for (const Key& k : {ch("/"), ch("i"), ch("c"), ch("o"), ch("n")}) f->onKey(k);
  EXPECT_EQ(plain(*f),
            (std::vector<std::string>{"Pick", "  / icon ", "> b-icon", "  icon", "  i-c-o-n"}));
}

// A key slot list: the number typed moves to that key, two digits within the pause make one.
TEST(SelectTest, DigitsJumpToTheirKey) {
  using namespace std::chrono_literals;
  // `after` is the time since the previous key, and `want` the value right after this digit, so
  // the steps in between are checked as well.
  struct Step {
    std::string digit;
    std::chrono::milliseconds after;
    std::int64_t want;
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  // The last key is 31. "1" then "7" makes 17, but a further "3" starts again at 3. "4" then "2"
  // would be 42, which no key has, so the 2 counts alone. The pause has to lie above 400ms and at
  // or below 1500ms for these cases to hold.
  const std::vector<Case> cases = {
      {"one digit", {{"7", 0ms, 7}}},
      {"two digits in time", {{"1", 0ms, 1}, {"7", 400ms, 17}}},
      {"two digits after the pause", {{"1", 0ms, 1}, {"7", 1500ms, 7}}},
      {"no such key: the last digit alone", {{"1", 0ms, 1}, {"7", 10ms, 17}, {"3", 10ms, 3}}},
      {"thirty-one", {{"3", 0ms, 3}, {"1", 10ms, 31}}},
      {"past the last key", {{"4", 0ms, 4}, {"2", 10ms, 2}}},
      {"zero", {{"5", 0ms, 5}, {"0", 2s, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t v = 0;
    std::vector<Option<std::int64_t>> slots;
    // The value equals the number at the start of the label, so `want` reads as the key jumped to.
    for (int n = 0; n < 32; ++n) slots.push_back({fmt::format("{:<3}  (free)", n), n});
    auto f = makeSelectField("Pick a key slot", slots, v);
    f->jumpByDigits();
    for (const Step& s : c.steps) {
      // The loop runs the timer the field asks for once that long has passed without a key.
      if (auto pause = f->timer(); pause && s.after >= *pause) f->onTimer();
      EXPECT_EQ(f->onKey(ch(s.digit)), Field::Reply::Changed);
      EXPECT_EQ(v, s.want) << s.digit;
    }
  }
}

TEST(SelectTest, DigitsGoToTheFilterWhileFiltering) {
  std::int64_t v = 0;
  std::vector<Option<std::int64_t>> slots;
  for (int n = 0; n < 32; ++n) slots.push_back({fmt::format("{}", n), n});
  auto f = makeSelectField("Pick a key slot", slots, v);
  f->jumpByDigits();
  f->onKey(ch("/"));
  f->onKey(ch("2"));
  f->onKey(ch("5"));
  // Both digits are filter text now, and 25 is the one label from 0 to 31 with a 2 followed by a
  // 5.
  EXPECT_EQ(f->filter(), "25");
  EXPECT_EQ(v, 25);
  // Without the jump a digit is not a list's key.
  std::int64_t w = 0;
  auto plainList = Select("t", numbered(3), w);
  EXPECT_EQ(plainList->onKey(ch("2")), Field::Reply::Ignored);
}

TEST(SelectTest, HelpLineListsTheBoundKeys) {
  std::int64_t v = 0;
  auto f = makeSelectField("Pick a key slot", numbered(3), v);
  EXPECT_EQ(f->help(), "↑/↓ move · / filter · enter select");
  f->jumpByDigits();
  EXPECT_EQ(f->help(), "↑/↓ move · / filter · 0-9 jump · enter select");
  f->onKey(ch("/"));
  // While filtering the jump is missing from the help even though it is turned on, because digits
  // are typed into the filter then.
  EXPECT_EQ(f->help(), "type to filter · ↑/↓ move · enter select · esc clear");
}

TEST(SelectTest, AltKeysAreNotTyped) {
  std::string v;
  auto f = listOf({{"apple", "a"}, {"banana", "b"}}, v);
  // A plain "j" would have moved to "banana", so the value staying "a" shows that Alt makes it
  // another key.
  EXPECT_EQ(f->onKey(Key::alt(ch("j"))), Field::Reply::Ignored);
  EXPECT_EQ(v, "a");
  f->onKey(ch("/"));
  EXPECT_EQ(f->onKey(Key::alt(ch("b"))), Field::Reply::Ignored);
  EXPECT_EQ(f->filter(), "");
}

}  // namespace
}  // namespace keyloom::tui

namespace keyloom::tui {
namespace {

// Options 0 to 4, of which 1 and 3 take the action; `taken` records the option it was taken on.
std::unique_ptr<SelectField> withRemoval(std::int64_t& bound, std::vector<std::size_t>& taken) {
  std::vector<Option<std::int64_t>> options;
  for (int i = 0; i < 5; ++i) options.push_back({fmt::format("key {}", i), i});
  auto list = makeSelectField("Pick", std::move(options), bound);
  // `keys` serve the drawn list; `word` and `lineHint` serve line mode. `offered` decides for each
  // option, and `refused` words the reason where it says no. `taken` is captured by reference and
  // must outlive the list. Designated initialisers have to keep the order in which the members are
  // declared.
  list->addAction({.keys = {Key::of(KeyKind::Delete), Key::character("d")},
                   .hint = {"del/d", "remove"},
                   .word = "d",
                   .lineHint = "  (d N removes N)",
                   .offered = [](std::size_t i) { return i == 1 || i == 3; },
                   .taken = [&taken](std::size_t i) { taken.push_back(i); },
                   .refused = [](std::size_t i) { return fmt::format("key {} stays", i); }});
  return list;
}

TEST(SelectActionTest, EndsTheListOnlyOnTheOptionsThatTakeIt) {
  std::int64_t v = 0;
  std::vector<std::size_t> taken;
  auto list = withRemoval(v, taken);
  // On option 0 the action is neither offered nor shown.
  EXPECT_EQ(list->onKey(Key::of(KeyKind::Delete)), Field::Reply::Ignored);
  EXPECT_EQ(list->help().find("remove"), std::string::npos) << list->help();
  EXPECT_TRUE(taken.empty());
  list->onKey(down());
  EXPECT_NE(list->help().find("del/d remove"), std::string::npos) << list->help();
  // The reply is the same as for Enter, so only the call to `taken` tells the two apart. The value
  // was already 1 from moving down.
  EXPECT_EQ(list->onKey(Key::character("d")), Field::Reply::Confirm);
  EXPECT_EQ(taken, std::vector<std::size_t>{1});
  EXPECT_EQ(v, 1);
}

TEST(SelectActionTest, WhileFilteringTheLetterIsTyped) {
  std::int64_t v = 0;
  std::vector<std::size_t> taken;
  auto list = withRemoval(v, taken);
  list->onKey(Key::character("/"));
  list->onKey(Key::character("3"));
  // An index into all the options, not into the rows the filter leaves: the one row shown is still
  // option 3.
  EXPECT_EQ(list->highlighted(), 3u);
  // Option 3 does take the action, so without the filter this "d" would have ended the list.
  EXPECT_EQ(list->onKey(Key::character("d")), Field::Reply::Changed);
  EXPECT_EQ(list->filter(), "3d");
  EXPECT_TRUE(taken.empty());
}

TEST(SelectActionTest, LineModeTakesTheWordAndTheOptionsKey) {
  // `terminal` says whether the answers count as typed by a person, who is asked again after a
  // refusal, or as piped input, where a refusal ends the run with an error.
  struct Case {
    const char* answers;
    bool terminal;
    std::vector<std::size_t> taken;
    std::int64_t bound;
    std::string refused;  // the error, when the answers come from a pipe
  };
  // The blank between the word and the key may be left out. In the piped "d 2" case the second
  // answer is never used: nothing is taken and the value stays 0. Key 9 does not exist, so its
  // error is the one for an unknown option, not the action's own reason.
  const Case cases[] = {
      {"d 3\n", false, {3}, 3, ""},
      {"d3\n", false, {3}, 3, ""},
      {"4\n", false, {}, 4, ""},  // a plain answer chooses, as ever
      // Option 2 does not take it: on a terminal the reason shows and it is asked again.
      {"d 2\nd 1\n", true, {1}, 1, ""},
      {"d 2\nd 1\n", false, {}, 0, "answer \"d 2\" to \"Pick\": key 2 stays"},
      {"d 9\n",
       false,
       {},
       0,
       "answer \"d 9\" to \"Pick\": not an option: answer with a number shown or a label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    std::int64_t v = 0;
    std::vector<std::size_t> taken;
    auto list = withRemoval(v, taken);
    AskedPlainly r = askPlainly(*list, c.answers, c.terminal);
    if (c.refused.empty()) {
      EXPECT_TRUE(r.status) << r.status.error().message();
    } else {
      ASSERT_FALSE(r.status);
      // Holds for both piped failures, the action's refusal and the unknown option.
      EXPECT_TRUE(isRefused(r.status.error()));
      EXPECT_EQ(r.status.error().message(), c.refused);
    }
    // The hint is expected in every case, also where the answer is refused or is a plain choice.
    EXPECT_NE(r.shown.find("  (d N removes N)\n"), std::string::npos) << r.shown;
    if (c.terminal) {
      EXPECT_NE(r.shown.find("  key 2 stays\n"), std::string::npos) << r.shown;
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(v, c.bound);
  }
}

// What may follow the option's key in line mode: "m 3 4" takes the 4 when the action accepts it.
TEST(SelectActionTest, LineModeTakesWhatFollowsTheKeyWhenTheActionAcceptsIt) {
  struct Case {
    const char* answers;
    std::vector<std::size_t> taken;
    std::string tail;  // what the action accepted last
  };
  // Blanks before the tail are dropped, so "m3   4" gives "4". In the last two cases the first
  // answer is refused and only the second reaches `taken`; "4 5" fails because the blank inside it
  // is not a digit.
  const Case cases[] = {
      {"m 3 4\n", {3}, "4"},          {"m3   4\n", {3}, "4"}, {"m 3\n", {3}, ""},
      {"m 3 x\nm 1 2\n", {1}, "2"},  // refused: asked again (on a terminal)
      {"m 3 4 5\nm 3 0\n", {3}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    std::vector<Option<std::int64_t>> options;
    for (int i = 0; i < 5; ++i) options.push_back({fmt::format("key {}", i), i});
    std::int64_t v = 0;
    auto list = makeSelectField("Pick", std::move(options), v);
    std::vector<std::size_t> taken;
    std::string tail;
    // No `refused` is given here, so that member keeps its default; options 0, 2 and 4 are not
    // asked for.
    list->addAction({.keys = {Key::character("m")},
                     .hint = {"m", "move"},
                     .word = "m",
                     .lineHint = {},
                     .offered = [](std::size_t i) { return i == 1 || i == 3; },
                     .taken = [&taken](std::size_t i) { taken.push_back(i); },
                     .more =
                         [&tail](std::size_t, std::string_view t) {
                           // An empty tail has no character that isn't a digit, so it passes and
                           // "m 3" alone is accepted.
                           if (t.find_first_not_of("0123456789") != std::string_view::npos)
                             return false;
                           // Copied, since the view need not outlive the call. It is set only on
                           // acceptance, so a refused tail leaves no trace.
                           tail = std::string(t);
                           return true;
                         }});
    // Typed on a terminal, so that a refused answer is asked again.
    AskedPlainly r = askPlainly(*list, c.answers, true);
    EXPECT_TRUE(r.status) << r.status.error().message();
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(tail, c.tail);
  }
}

}  // namespace
}  // namespace keyloom::tui
