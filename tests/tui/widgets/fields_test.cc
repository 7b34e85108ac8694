#include "tui/widgets/fields.h"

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

// Texts from files (a folder name in a title, a label) reach the terminal only as one line of
// printable text: a line break would throw the row count off, an escape would be obeyed.
TEST(FieldTextTest, TitlesAndLabelsAreOneLineOfText) {
  std::string s, t;
  bool b = false;
  auto list = Select("Pick an icon from /tmp/a\nb\x1b[2J", {{"a\tb\nc\x1b]0;x\a", "x"}}, s);
  auto input = Input("in\x1b[31mput\r\n", "place\x07holder", t);
  auto confirm = Confirm("Write\x1b[H this?\n", b);
  const std::vector<std::pair<Field*, std::vector<std::string>>> cases = {
      {list.get(), {"Pick an icon from /tmp/a b[2J", "  a b c]0;x"}},
      {input.get(), {"in[31mput ", "  placeholder"}},
      {confirm.get(), {"Write[H this? ", "  No"}},
  };
  for (const auto& [field, want] : cases) {
    EXPECT_EQ(plain(*field, {}, false), want);
    for (const std::string& line : drawn(*field)) {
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
  auto list =
      Select("Pick an icon from /tmp/caf\xE9", {{"2    (occupied — 日\xE6\x9C)", "x\xE9.png"}}, s);
  EXPECT_EQ(plain(*list, {}, false), (std::vector<std::string>{"Pick an icon from /tmp/caf\uFFFD",
                                                               "  2    (occupied — 日\uFFFD)"}));
  EXPECT_EQ(s, "x\xE9.png");
  std::string t;
  auto input = Input("caf\xE9", "\xE9", t);
  EXPECT_EQ(plain(*input, {}, false), (std::vector<std::string>{"caf\uFFFD", "  \uFFFD"}));
}

}  // namespace
}  // namespace keyloom::tui
