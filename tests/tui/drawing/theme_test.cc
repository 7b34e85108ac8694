/*
 * Checks the escape codes that open and close accented text: bold bright blue (94) at 256 and 16
 * colours, bold plain blue (34) at 8, since an eight-colour palette has no bright half.
 */
#include "tui/drawing/theme.h"

#include <gtest/gtest.h>

namespace keyloom::tui {
namespace {

TEST(Theme, AccentFollowsTheColourDepth) {
  const struct {
    const char* name;
    ColorDepth depth;
    std::string want;
  } cases[] = {
      {"256 colours", ColorDepth::Colors256, "\x1b[1;94mx\x1b[0m"},
      {"16 colours", ColorDepth::Colors16, "\x1b[1;94mx\x1b[0m"},
      {"8 colours", ColorDepth::Colors8, "\x1b[1;34mx\x1b[0m"},
      {"bold only (NO_COLOR)", ColorDepth::Mono, "\x1b[1mx\x1b[0m"},
      {"no styling", ColorDepth::None, "\x1b[1mx\x1b[0m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Theme{c.depth}.accent("x"), c.want);
  }
}

}  // namespace
}  // namespace keyloom::tui
