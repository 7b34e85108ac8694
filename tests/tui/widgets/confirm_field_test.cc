/*
 * Drives a yes/no field with key presses and checks the caller's bool, the field's reply and the
 * drawn rows. The field writes its answer into the bool it was built with, so the tests read the
 * result there. Arrows and h/l change the answer and leave the question open, while y, n and enter
 * confirm it.
 */
#include "tui/widgets/confirm_field.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tui/field_lines.h"
#include "tui/forms/form.h"
#include "tui/terminal/keys.h"
#include "tui/drawing/width.h"

namespace keyloom::tui {
namespace {

TEST(ConfirmTest, Keys) {
  struct Case {
    std::string name;
    bool start;
    std::vector<Key> keys;
    bool want;
    Field::Reply last;
  };
  const Key enter = Key::of(KeyKind::Enter);
  // Left and right both flip the answer instead of picking a side, so h then l goes from no to yes
  // and back to no.
  const std::vector<Case> cases = {
      {"enter keeps no", false, {enter}, false, Field::Reply::Confirm},
      {"enter keeps yes", true, {enter}, true, Field::Reply::Confirm},
      {"left toggles", false, {Key::of(KeyKind::Left)}, true, Field::Reply::Changed},
      {"right toggles", false, {Key::of(KeyKind::Right)}, true, Field::Reply::Changed},
      {"h l toggle twice", false, {ch("h"), ch("l")}, false, Field::Reply::Changed},
      {"l enter", false, {ch("l"), enter}, true, Field::Reply::Confirm},
      {"y answers yes", false, {ch("y")}, true, Field::Reply::Confirm},
      {"Y answers yes", false, {ch("Y")}, true, Field::Reply::Confirm},
      {"n answers no", true, {ch("n")}, false, Field::Reply::Confirm},
      {"N answers no", true, {ch("N")}, false, Field::Reply::Confirm},
      {"other letters", false, {ch("x")}, false, Field::Reply::Ignored},
      {"up", false, {Key::of(KeyKind::Up)}, false, Field::Reply::Ignored},
      {"alt+y is no answer", false, {Key::alt(ch("y"))}, false, Field::Reply::Ignored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool v = c.start;
    auto f = Confirm("q", v);
    Field::Reply r = Field::Reply::Ignored;
    // Each reply overwrites the one before, so a case states just the reply to its last key.
    for (const Key& k : c.keys) r = f->onKey(k);
    EXPECT_EQ(v, c.want);
    EXPECT_EQ(r, c.last);
  }
}

TEST(ConfirmTest, HighlightShowsTheAnswer) {
  bool v = false;
  auto f = Confirm("Write this key to config?", v);
  EXPECT_EQ(plain(*f),
            (std::vector<std::string>{"Write this key to config?", "    Yes    [ No ]"}));
  f->onKey(Key::of(KeyKind::Left));
  // The brackets take the place of blanks: both forms are 17 columns wide, and the row does not
  // shift when the answer flips.
  EXPECT_EQ(plain(*f)[1], "  [ Yes ]    No  ");
  // Without focus the row shows the chosen answer alone.
  EXPECT_EQ(plain(*f, {}, false)[1], "  Yes");
}

TEST(ConfirmTest, HelpLineListsTheBoundKeys) {
  bool v = false;
  EXPECT_EQ(Confirm("q", v)->help(), "←/→ choose · y/n answer · enter confirm");
}

}  // namespace
}  // namespace keyloom::tui
