/*
 * Checks that one table of key bindings serves two uses: actionFor finds the action of a pressed
 * key, and helpLine turns the hints of the same rows into a line of help. A key that no row covers
 * gives nullopt. Modifiers count in the lookup, so Alt+x and Ctrl+a do not fall through to the row
 * for typed text.
 */
#include "tui/widgets/key_bindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace keyloom::tui {
namespace {

enum class Act { Up, Down, Type, Paste, Slash, Word };

// An empty text matches any text of its kind: "é" reaches Type, "some text" reaches Paste. The "/"
// row stands before the empty character, which would fit "/" too.
const std::vector<Binding<Act>>& table() {
  static const std::vector<Binding<Act>> t = {
      {Key::of(KeyKind::Up), Act::Up, {"↑", "move"}},
      {Key::of(KeyKind::Down), Act::Down, {"↓", "move"}},
      {Key::character("/"), Act::Slash, {"/", "filter"}},
      {Key::character(""), Act::Type},
      {Key::paste(""), Act::Paste},
      {Key::alt(Key::character("b")), Act::Word, {"alt+b", "word"}},
  };
  return t;
}

TEST(KeyBindingsTest, FindsTheActionOfAKey) {
  struct Case {
    std::string name;
    Key key;
    std::optional<Act> want;
  };
  const std::vector<Case> cases = {
      {"a bound key", Key::of(KeyKind::Down), Act::Down},
      {"an exact character before any character", Key::character("/"), Act::Slash},
      {"any other character", Key::character("é"), Act::Type},
      {"any paste", Key::paste("some text"), Act::Paste},
      {"with Alt, bound", Key::alt(Key::character("b")), Act::Word},
      {"with Alt, not typed text", Key::alt(Key::character("x")), std::nullopt},
      {"a modified arrow is another key", Key::of(KeyKind::Up, kCtrl), std::nullopt},
      {"an unbound key", Key::of(KeyKind::Tab), std::nullopt},
      {"a control letter is not typed text", Key::ctrl('a'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(actionFor<Act>(table(), c.key), c.want);
  }
}

TEST(KeyBindingsTest, HelpLineJoinsHintsThatDoTheSame) {
  // ↑ and ↓ both say "move" and become one entry; Type and Paste have no hint and add nothing.
  EXPECT_EQ(helpLine<Act>(table()), "↑/↓ move · / filter · alt+b word");
  EXPECT_EQ(helpLine(std::span<const Hint>{}), "");
  const std::vector<Hint> one = {{"enter", "confirm"}};
  EXPECT_EQ(helpLine(one), "enter confirm");
  // Only neighbours share an entry.
  const std::vector<Hint> apart = {{"a", "x"}, {"b", "y"}, {"c", "x"}};
  EXPECT_EQ(helpLine(apart), "a x · b y · c x");
}

}  // namespace
}  // namespace keyloom::tui
