/*
 * Tests how the way to show pictures is chosen: from the environment alone where that settles it,
 * otherwise from what the terminal answers. A probe is built from a PictureEnvironment, gives out
 * its query bytes, and then takes the replies that ReplyFilter cuts from raw terminal output, or
 * is told that the time ran out. Until one of these decides, kind() is empty.
 */
#include "tui/drawing/picture_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tui/terminal/reply_filter.h"

namespace keyloom::tui {
namespace {

// Settles nothing by itself, so a case changes just the fields it is about.
PictureEnvironment plain256() {
  PictureEnvironment e;
  e.depth = ColorDepth::Colors256;
  return e;
}

TEST(PictureProbeTest, TheEnvironmentSettlesSomeWithoutAsking) {
  struct Case {
    std::string name;
    PictureEnvironment env;
    std::optional<PictureKind> kind;
  };
  auto with = [](auto change) {
    PictureEnvironment e = plain256();
    change(e);
    return e;
  };
  const std::vector<Case> cases = {
      {"a terminal to ask", plain256(), std::nullopt},
      {"line mode", with([](auto& e) { e.lineMode = true; }), PictureKind::Text},
      {"NO_COLOR", with([](auto& e) { e.noColor = true; }), PictureKind::Text},
      {"tmux", with([](auto& e) { e.tmux = true; }), PictureKind::HalfBlocks256},
      {"tmux with 24-bit colour", with([](auto& e) {
         e.tmux = true;
         e.colorterm = "truecolor";
       }),
       PictureKind::HalfBlocks24},
      {"tmux with 8 colours", with([](auto& e) {
         e.tmux = true;
         e.depth = ColorDepth::Colors8;
       }),
       PictureKind::Text},
      {"iTerm2", with([](auto& e) { e.termProgram = "iTerm.app"; }), PictureKind::Iterm},
      {"the Linux console", with([](auto& e) {
         e.console = true;
         e.depth = ColorDepth::Colors8;
       }),
       PictureKind::Text},
      {"WezTerm", with([](auto& e) { e.termProgram = "WezTerm"; }), PictureKind::Iterm},
      {"Apple's terminal is asked", with([](auto& e) { e.termProgram = "Apple_Terminal"; }),
       std::nullopt},
  };
  for (const Case& c : cases) {
    PictureProbe p(c.env);
    EXPECT_EQ(p.kind(), c.kind) << c.name;
    // The two must agree: a settled kind sends no queries, an open one sends some.
    EXPECT_EQ(p.queries(true).empty(), c.kind.has_value()) << c.name;
  }
}

TEST(PictureProbeTest, KittyQueryThenDeviceAttributesOnce) {
  PictureProbe p(plain256());
  // With false the cell size is asked for too (CSI 16 t). The device attributes request (CSI c)
  // ends both forms, and its answer is what closes the asking.
  EXPECT_EQ(p.queries(false), "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c");
  EXPECT_TRUE(p.asking());
  EXPECT_EQ(p.queries(false), "");
  PictureProbe known(plain256());
  EXPECT_EQ(known.queries(true), "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c");
}

TEST(PictureProbeTest, TheAnswersDecide) {
  struct Case {
    std::string name;
    PictureEnvironment env;
    std::string answers;  // as the terminal sends them
    PictureKind kind;
  };
  PictureEnvironment colours8 = plain256();
  colours8.depth = ColorDepth::Colors8;
  PictureEnvironment truecolor = plain256();
  truecolor.colorterm = "24bit";
  // In a device attributes answer the first number is the class and the later ones are features,
  // where 4 means sixel: ?63;1;2;4 has it, ?4;6 does not. Without kitty or sixel the colours
  // decide, down to Text at 8.
  const std::vector<Case> cases = {
      {"kitty", plain256(), "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", PictureKind::Kitty},
      {"kitty refusing the format is not kitty", plain256(),
       "\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\\x1b[?62;c", PictureKind::HalfBlocks256},
      {"sixel (xterm -ti vt340)", colours8, "\x1b[?63;1;2;4;6;9;15;22c", PictureKind::Sixel},
      {"sixel is not the class code", plain256(), "\x1b[?4;6c", PictureKind::HalfBlocks256},
      {"plain, 256 colours", plain256(), "\x1b[?1;2c", PictureKind::HalfBlocks256},
      {"plain, 24-bit", truecolor, "\x1b[?62;22c", PictureKind::HalfBlocks24},
      {"plain, 8 colours", colours8, "\x1b[?1;2c", PictureKind::Text},
  };
  for (const Case& c : cases) {
    PictureProbe p(c.env);
    ReplyFilter f;
    (void)p.queries(true);
    for (const TerminalReply& r : f.feed(c.answers).replies) p.onReply(r);
    EXPECT_EQ(p.kind(), c.kind) << c.name;
    EXPECT_FALSE(p.asking()) << c.name;
  }
}

TEST(PictureProbeTest, CellSizeAndSilence) {
  PictureProbe p(plain256());
  (void)p.queries(false);
  ReplyFilter f;
  // The size answer gives height before width: 6;17;8 is 17 high and 8 wide. The kitty answer
  // alone leaves the kind open.
  for (const TerminalReply& r : f.feed("\x1b_Gi=31;OK\x1b\\\x1b[6;17;8t").replies) p.onReply(r);
  EXPECT_EQ(p.cell().width, 8);
  EXPECT_EQ(p.cell().height, 17);
  EXPECT_FALSE(p.kind());
  // The device attributes never came: what the kitty answer said holds.
  p.timeout();
  EXPECT_EQ(p.kind(), PictureKind::Kitty);
  PictureProbe silent(plain256());
  (void)silent.queries(true);
  silent.timeout();
  // With no answer at all the colour depth decides, as for a plain terminal.
  EXPECT_EQ(silent.kind(), PictureKind::HalfBlocks256);
}

}  // namespace
}  // namespace keyloom::tui
