#include "tui/terminal/replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/terminal/picture_probe.h"

namespace keyloom::tui {
namespace {

using Kind = TerminalReply::Kind;

// Everything typed and every reply from `chunks` fed one after another.
ReplyFilter::Output feedAll(ReplyFilter& f, const std::vector<std::string>& chunks) {
  ReplyFilter::Output all;
  for (const std::string& c : chunks) {
    ReplyFilter::Output o = f.feed(c);
    all.typed += o.typed;
    all.replies.insert(all.replies.end(), o.replies.begin(), o.replies.end());
  }
  return all;
}

TEST(ReplyFilterTest, RepliesAreTakenOutOfTheTypedBytes) {
  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::string typed;
    std::vector<TerminalReply> replies;
  };
  const TerminalReply kittyOk{Kind::Graphics, "i=31;OK", {}};
  const TerminalReply vt340{Kind::DeviceAttributes, {}, {63, 1, 2, 4, 6, 9, 15, 22}};
  const std::vector<Case> cases = {
      {"plain keys", {"abc"}, "abc", {}},
      {"arrow keys pass", {"\x1b[A\x1bOB"}, "\x1b[A\x1bOB", {}},
      {"kitty answer", {"\x1b_Gi=31;OK\x1b\\"}, "", {kittyOk}},
      {"device attributes", {"\x1b[?63;1;2;4;6;9;15;22c"}, "", {vt340}},
      {"cell size", {"\x1b[6;20;10t"}, "", {{Kind::CellSize, {}, {20, 10}}}},
      {"keys around replies",
       {"a\x1b_Gi=31;OK\x1b\\b\x1b[?62;22cc"},
       "abc",
       {kittyOk, {Kind::DeviceAttributes, {}, {62, 22}}}},
      {"split in every place",
       {"x\x1b", "_", "Gi=31;", "OK\x1b", "\\\x1b[", "?6", "3;4", "c", "y"},
       "xy",
       {kittyOk, {Kind::DeviceAttributes, {}, {63, 4}}}},
      {"Ctrl+PageDown is a key, not a cell size", {"\x1b[6;5~"}, "\x1b[6;5~", {}},
      {"cursor position not awaited is a key", {"\x1b[1;5R"}, "\x1b[1;5R", {}},
      {"an unknown APC is dropped", {"\x1b_Xhello\x1b\\z"}, "z", {}},
      {"Esc Esc", {"\x1b\x1b[B"}, "\x1b\x1b[B", {}},
      {"Alt+letter", {"\x1bx"}, "\x1bx", {}},
      {"pasted text passes whole",
       {"\x1b[200~\x1b[?62c\x1b_Gi=31;OK\x1b\\\x1b[201~"},
       "\x1b[200~\x1b[?62c\x1b_Gi=31;OK\x1b\\\x1b[201~",
       {}},
      {"a control byte ends a false start", {"\x1b[1\x03"}, "\x1b[1\x03", {}},
  };
  for (const Case& c : cases) {
    ReplyFilter f;
    ReplyFilter::Output out = feedAll(f, c.chunks);
    EXPECT_EQ(out.typed, c.typed) << c.name;
    EXPECT_EQ(out.replies, c.replies) << c.name;
    EXPECT_FALSE(f.waiting()) << c.name;
  }
}

TEST(ReplyFilterTest, AHeldStartIsTypedWhenTimePasses) {
  ReplyFilter f;
  EXPECT_EQ(f.feed("\x1b").typed, "");
  EXPECT_TRUE(f.waiting());
  EXPECT_EQ(f.flush(), "\x1b");
  EXPECT_FALSE(f.waiting());
  // Alt+_ held as the start of an APC, given back as typed.
  EXPECT_EQ(f.feed("\x1b_").typed, "");
  EXPECT_EQ(f.flush(), "\x1b_");
}

TEST(ReplyFilterTest, AnOverlongReplyIsTyped) {
  ReplyFilter f;
  const std::string flood = "\x1b_G" + std::string(ReplyFilter::kMaxReply, 'a');
  ReplyFilter::Output out = f.feed(flood);
  EXPECT_EQ(out.typed.size() + f.flush().size(), flood.size());
  EXPECT_TRUE(out.replies.empty());
}

TEST(ReplyFilterTest, CursorPositionOnlyWhileAwaited) {
  ReplyFilter f;
  f.expectCursorPosition(true);
  ReplyFilter::Output out = f.feed("\x1b[12;40R\x1b[1;5R");
  ASSERT_EQ(out.replies.size(), 1u);
  EXPECT_EQ(out.replies[0], (TerminalReply{Kind::CursorPosition, {}, {12, 40}}));
  EXPECT_EQ(out.typed, "\x1b[1;5R");
}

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
    EXPECT_EQ(p.queries(true).empty(), c.kind.has_value()) << c.name;
  }
}

TEST(PictureProbeTest, KittyQueryThenDeviceAttributesOnce) {
  PictureProbe p(plain256());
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
  EXPECT_EQ(silent.kind(), PictureKind::HalfBlocks256);
}

}  // namespace
}  // namespace keyloom::tui
