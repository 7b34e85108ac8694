/*
 * Drives forms with single keys and checks the outcome, the focus, the bound values and the lines
 * of the frame, with no terminal involved. A test binds fields to its own strings or numbers,
 * hands raw pointers to a FormModel and feeds it keys through handle(). Frames are taken through
 * frameAt, which settles the window size before rendering, and are mostly compared with their
 * escapes stripped. Steps within a test share one model, so each starts from the focus, scroll
 * position or filter the steps before it left, and reordering them changes what is expected.
 */
#include "tui/forms/form_model.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tui/drawing/width.h"
#include "tui/forms/form.h"
#include "tui/terminal/keys.h"

namespace keyloom::tui {
namespace {

using Outcome = FormModel::Outcome;

// The frame at `size`, after the window took that size.
std::vector<std::string> frameAt(FormModel& m, Size size) {
  if (m.size() != size) m.resize(size);
  return m.render();
}

// Each Input writes into the string it was given: typing "1" into alpha turns a from "x" into
// "x1". The strings are declared before the fields so that they are destroyed after them. Moving a
// Three would leave its fields tied to the strings of the old object.
struct Three {
  std::string a = "x", b, c;
  std::vector<std::unique_ptr<Field>> fields;
  Three() {
    fields.push_back(Input("alpha", "", a));
    fields.push_back(Input("beta", "", b));
    fields.push_back(Input("gamma", "", c));
  }
  // Ownership stays with fields, so these pointers are good only while the struct lives; declare
  // it before the model that uses them.
  std::vector<Field*> raw() {
    std::vector<Field*> out;
    for (auto& f : fields) out.push_back(f.get());
    return out;
  }
};

TEST(FormModelTest, EnterMovesOnAndConfirmsOnTheLast) {
  Three t;
  FormModel m(t.raw());
  EXPECT_EQ(m.handle(Key::character("1")), Outcome::Continue);
  EXPECT_EQ(m.handle(Key::of(KeyKind::Enter)), Outcome::Continue);
  EXPECT_EQ(m.focus(), 1u);
  EXPECT_EQ(m.handle(Key::character("2")), Outcome::Continue);
  EXPECT_EQ(m.handle(Key::of(KeyKind::Enter)), Outcome::Continue);
  // The third Enter falls on gamma, which was never typed into: an empty input is confirmed like
  // any other and c stays "".
  EXPECT_EQ(m.handle(Key::of(KeyKind::Enter)), Outcome::Done);
  EXPECT_EQ(t.a, "x1");
  EXPECT_EQ(t.b, "2");
  EXPECT_EQ(t.c, "");
}

TEST(FormModelTest, TabAndShiftTabMoveWithoutConfirming) {
  Three t;
  FormModel m(t.raw());
  struct Step {
    Key key;
    std::size_t focus;
  };
  // The steps run on one model, so each focus follows from the row before: 0, 1, 2, 2, 1, 0. The
  // first BackTab shows that the focus does not wrap round to the last field.
  const std::vector<Step> steps = {
      {Key::of(KeyKind::BackTab), 0}, {Key::of(KeyKind::Tab), 1},     {Key::of(KeyKind::Tab), 2},
      {Key::of(KeyKind::Tab), 2},  // Tab on the last does not end the form
      {Key::of(KeyKind::BackTab), 1}, {Key::of(KeyKind::BackTab), 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(m.handle(s.key), Outcome::Continue) << keyName(s.key);
    EXPECT_EQ(m.focus(), s.focus) << keyName(s.key);
  }
}

TEST(FormModelTest, CtrlCAbortsAndCtrlZSuspendsFromAnyField) {
  Three t;
  FormModel m(t.raw());
  m.handle(Key::of(KeyKind::Tab));
  EXPECT_EQ(m.handle(Key::ctrl('z')), Outcome::Suspend);
  EXPECT_EQ(m.focus(), 1u);
  EXPECT_EQ(m.handle(Key::ctrl('c')), Outcome::Abort);
}

TEST(FormModelTest, RenderShowsAllFieldsAndAHelpLine) {
  Three t;
  FormModel m(t.raw());
  std::vector<std::string> lines;
  // Three inputs of two lines each and two blank lines between them make 8, and the help line
  // makes 9, well within 24 rows. The focused input has one more cell after its text, hence "> x "
  // with a space at its end.
  for (const std::string& l : frameAt(m, Size{60, 24})) lines.push_back(stripEscapes(l));
  EXPECT_EQ(lines, (std::vector<std::string>{"alpha", "> x ", "", "beta", "  ", "", "gamma", "  ",
                                             "enter confirm · tab/shift+tab move · ctrl+c quit"}));
}

TEST(FormModelTest, LinesAreCutToTheWidth) {
  std::string v;
  std::vector<std::unique_ptr<Field>> fields;
  fields.push_back(Select("A title much longer than the window",
                          {{"an option label that is long too", "x"}, {"日本語の選択肢", "y"}}, v));
  FormModel colored({fields[0].get()}, {}, ColorDepth::Colors256);
  // From a single column, with room for little more than the ellipsis, to 80, where nothing needs
  // cutting.
  for (int width : {1, 5, 10, 11, 80}) {
    for (const std::string& l : frameAt(colored, Size{width, 24})) {
      EXPECT_LE(displayWidth(l), width) << stripEscapes(l);
      // A cut never leaves a colour switched on.
      if (l.find("\x1b[1") != std::string::npos) {
        EXPECT_NE(l.find("\x1b[0m"), std::string::npos) << testing::PrintToString(l);
      }
    }
  }
  FormModel m({fields[0].get()});
  std::vector<std::string> lines = frameAt(m, Size{10, 24});
  // A cut line ends in "…".
  EXPECT_EQ(stripEscapes(lines[0]), "A title m…");
  // The indent takes 2 columns, three wide characters 6 and the ellipsis 1, which makes 9 of the
  // 10. A fourth character would fill the row and leave no column for the ellipsis.
  EXPECT_EQ(stripEscapes(lines[2]), "  日本語…");
}

TEST(FormModelTest, NeverTallerThanTheWindowLessOne) {
  // Sized once and never grown: each input is bound to an element, and a reallocation would leave
  // it pointing at freed memory.
  std::vector<std::string> values(12);
  std::vector<std::unique_ptr<Field>> fields;
  for (std::size_t i = 0; i < values.size(); ++i) {
    fields.push_back(Input("param" + std::to_string(i), "", values[i]));
  }
  std::vector<Field*> raw;
  for (auto& f : fields) raw.push_back(f.get());
  FormModel m(raw);
  for (int i = 0; i < 11; ++i) {
    std::vector<std::string> lines = frameAt(m, Size{40, 10});
    EXPECT_LE(lines.size(), 9u);
    // The focused field is in view.
    bool seen = false;
    // The whole line is compared, so "param10" cannot pass for "param1". One Tab per round keeps i
    // equal to the focused field.
    for (const std::string& l : lines)
      seen = seen || stripEscapes(l) == "param" + std::to_string(i);
    EXPECT_TRUE(seen) << i;
    m.handle(Key::of(KeyKind::Tab));
  }

  std::int64_t n = 0;
  std::vector<Option<std::int64_t>> opts;
  for (int i = 0; i < 32; ++i) opts.push_back({std::to_string(i), i});
  auto list = Select("slots", opts, n);
  FormModel one({list.get()});
  // One list of 32 options goes through all these sizes, so it must fit itself to the window; with
  // 2 rows a single line is left.
  for (int rows : {2, 3, 5, 8, 24}) {
    std::vector<std::string> lines = frameAt(one, Size{40, rows});
    EXPECT_LE(static_cast<int>(lines.size()), std::max(1, rows - 1)) << rows;
  }
}

// A function with many parameters: a form of many inputs in a small window.
struct Many {
  std::vector<std::string> values;
  std::vector<std::unique_ptr<Field>> fields;
  // values gets its full size before the loop binds an input to each element, and must not be
  // resized after that.
  explicit Many(std::size_t n) : values(n) {
    for (std::size_t i = 0; i < n; ++i) {
      fields.push_back(Input("param" + std::to_string(i), "", values[i]));
    }
  }
  std::vector<Field*> raw() {
    std::vector<Field*> out;
    for (auto& f : fields) out.push_back(f.get());
    return out;
  }
};

std::vector<std::string> plainFrame(FormModel& m, Size size) {
  std::vector<std::string> lines;
  for (const std::string& l : frameAt(m, size)) lines.push_back(stripEscapes(l));
  return lines;
}

TEST(FormModelTest, TallFormScrollsWithHintsAndKeepsItsHelpLine) {
  Many many(40);
  FormModel m(many.raw());
  const Size size{60, 12};  // 11 rows: the help line, two hints and three inputs
  const std::string help = "enter confirm · tab/shift+tab move · ctrl+c quit";
  EXPECT_EQ(plainFrame(m, size),
            (std::vector<std::string>{"", "param0", ">  ", "", "param1", "  ", "", "param2", "  ",
                                      "  ↓ 37 more", help}));
  // Tab goes on past the last field shown, and the form follows.
  for (int i = 0; i < 3; ++i) m.handle(Key::of(KeyKind::Tab));
  EXPECT_EQ(m.focus(), 3u);
  // The form scrolls just far enough to show param3: one input is hidden above, and 40 - 1 - 3 =
  // 36 below.
  EXPECT_EQ(plainFrame(m, size),
            (std::vector<std::string>{"  ↑ 1 more", "param1", "  ", "", "param2", "  ", "",
                                      "param3", ">  ", "  ↓ 36 more", help}));
  // Back up: the form moves only when the focus leaves it.
  m.handle(Key::of(KeyKind::BackTab));
  // Focus 2 is still among the shown param1 to param3, so the top stays where it was.
  EXPECT_EQ(plainFrame(m, size)[1], "param1");
  m.handle(Key::of(KeyKind::BackTab));
  m.handle(Key::of(KeyKind::BackTab));
  EXPECT_EQ(plainFrame(m, size)[0], "");
  EXPECT_EQ(plainFrame(m, size)[1], "param0");

  // 39 Tabs reach the last field from the first; the other 6 must leave the focus there.
  for (int i = 0; i < 45; ++i) m.handle(Key::of(KeyKind::Tab));
  EXPECT_EQ(m.focus(), 39u);
  std::vector<std::string> end = plainFrame(m, size);
  EXPECT_EQ(end.front(), "  ↑ 37 more");
  EXPECT_EQ(end[end.size() - 3], ">  ");
  EXPECT_EQ(end[end.size() - 2], "");
  EXPECT_EQ(end.back(), help);
  // Even 4 rows, which allow 3 lines, must keep the focused title. At 10 columns "param39" takes
  // 7, so it is not cut and can be found whole.
  for (int width : {10, 40}) {
    for (int rows : {4, 5, 8, 12, 24}) {
      SCOPED_TRACE(fmt::format("{}x{}", width, rows));
      std::vector<std::string> frame = plainFrame(m, Size{width, rows});
      EXPECT_LE(static_cast<int>(frame.size()), rows - 1);
      EXPECT_NE(std::find(frame.begin(), frame.end(), "param39"), frame.end());
    }
  }
}

TEST(FormModelTest, UpAndDownMoveBetweenInputs) {
  Many many(3);
  FormModel m(many.raw());
  struct Step {
    std::string name;
    Key key;
    std::size_t focus;
  };
  // Ctrl+Up is sent from field 1, not 0, since on the first field a plain Up would not move either
  // and the step would prove nothing.
  const std::vector<Step> steps = {
      {"up on the first", Key::of(KeyKind::Up), 0},
      {"down", Key::of(KeyKind::Down), 1},
      {"down again", Key::of(KeyKind::Down), 2},
      {"down on the last", Key::of(KeyKind::Down), 2},
      {"up", Key::of(KeyKind::Up), 1},
      {"ctrl+up is not up", Key::of(KeyKind::Up, kCtrl), 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(m.handle(s.key), Outcome::Continue);
    EXPECT_EQ(m.focus(), s.focus);
  }

  // A list keeps Up and Down for its own options.
  std::int64_t n = 0;
  std::string text;
  std::vector<std::unique_ptr<Field>> fields;
  fields.push_back(Select("slots", {{"a", 1}, {"b", 2}}, n));
  fields.push_back(Input("name", "", text));
  FormModel withList({fields[0].get(), fields[1].get()});
  // n starts at 0, the value of neither option. Down goes from the first option to the second and
  // stores its value 2 at once, without Enter.
  withList.handle(Key::of(KeyKind::Down));
  EXPECT_EQ(withList.focus(), 0u);
  EXPECT_EQ(n, 2);
}

TEST(FormModelTest, OnlyAKeyThatChangesSomethingAsksForARedraw) {
  Many many(2);
  FormModel m(many.raw());
  EXPECT_TRUE(m.needsRedraw());
  // The frame is taken before markDrawn, so a size change made in frameAt cannot be mistaken for
  // the effect of the next key.
  frameAt(m, Size{40, 12});
  m.markDrawn();
  EXPECT_FALSE(m.needsRedraw());
  m.handle(Key::of(KeyKind::PageUp));  // not a key of an input
  EXPECT_FALSE(m.needsRedraw());
  m.handle(Key::character("x"));
  EXPECT_TRUE(m.needsRedraw());
  frameAt(m, Size{40, 12});
  m.markDrawn();
  // No value changes here; moving the focus is enough to ask for a redraw.
  m.handle(Key::of(KeyKind::Tab));
  EXPECT_TRUE(m.needsRedraw());
}

TEST(FormModelTest, EscGoesBackOnlyWhereTheFormAllowsIt) {
  for (bool back : {false, true}) {
    SCOPED_TRACE(back);
    Three t;
    FormModel m(t.raw(), back);
    m.handle(Key::of(KeyKind::Tab));  // from any of its fields
    EXPECT_EQ(m.handle(Key::of(KeyKind::Esc)), back ? Outcome::Back : Outcome::Continue);
    std::string help = stripEscapes(frameAt(m, Size{80, 24}).back());
    EXPECT_EQ(help, back ? "enter confirm · tab/shift+tab move · esc back · ctrl+c quit"
                         : "enter confirm · tab/shift+tab move · ctrl+c quit");
  }
}

TEST(FormModelTest, EscClearsAListsFilterBeforeGoingBack) {
  std::string v;
  auto list = Select("Pick a fruit", {{"apple", "a"}, {"banana", "b"}}, v);
  FormModel m({list.get()}, true);
  const Key esc = Key::of(KeyKind::Esc);
  const auto help = [&] { return stripEscapes(frameAt(m, Size{120, 24}).back()); };
  EXPECT_EQ(help(), "↑/↓ move · / filter · enter select · esc back · ctrl+c quit");
  m.handle(Key::character("/"));
  // Only "banana" has a "b" in its label, so the filter moves the choice to it and v becomes "b".
  m.handle(Key::character("b"));
  // While filtering, the help line says only what Esc does there.
  EXPECT_EQ(help(), "type to filter · ↑/↓ move · enter select · esc clear · ctrl+c quit");
  EXPECT_EQ(m.handle(esc), Outcome::Continue);  // the filter goes first
  // Clearing the filter keeps the choice made under it; v does not fall back to the first option.
  EXPECT_EQ(v, "b");
  EXPECT_EQ(help(), "↑/↓ move · / filter · enter select · esc back · ctrl+c quit");
  EXPECT_EQ(m.handle(esc), Outcome::Back);
}

}  // namespace
}  // namespace keyloom::tui
