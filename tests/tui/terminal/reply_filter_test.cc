/*
 * Checks the filter that sorts terminal input into typed bytes and parsed replies without a
 * question being registered first. It keeps its state between feed() calls, so a reply may be
 * split at any byte; waiting() tells that a possible start is held, and flush() gives it back as
 * typed. Pasted text passes whole, even if it looks like a reply. Cursor positions are the
 * exception: they are taken only after expectCursorPosition(true), because a key can have the same
 * form.
 */
#include "tui/terminal/reply_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom::tui {
namespace {

using Kind = TerminalReply::Kind;

// Everything typed and every reply from `chunks` fed one after another.
ReplyFilter::Output feedAll(ReplyFilter& f, const std::vector<std::string>& chunks) {
  ReplyFilter::Output all;
  for (const std::string& c : chunks) {
    // There is no flush() here, so bytes still held at the end would be missing from `typed`.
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
  // Parsed replies leave out the framing: the text lacks the "G" and the closing escape, and
  // "\x1b[6;20;10t" gives {20, 10} without its leading 6.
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
    // Each input ends on a finished sequence or a plain key, so nothing may still be held.
    EXPECT_FALSE(f.waiting()) << c.name;
  }
}

TEST(ReplyFilterTest, AHeldStartIsTypedWhenTimePasses) {
  ReplyFilter f;
  EXPECT_EQ(f.feed("\x1b").typed, "");
  EXPECT_TRUE(f.waiting());
  // The filter is given no clock; flush() is the caller's way to say that the wait is over.
  EXPECT_EQ(f.flush(), "\x1b");
  EXPECT_FALSE(f.waiting());
  // Alt+_ held as the start of an APC, given back as typed.
  EXPECT_EQ(f.feed("\x1b_").typed, "");
  EXPECT_EQ(f.flush(), "\x1b_");
}

TEST(ReplyFilterTest, AnOverlongReplyIsTyped) {
  ReplyFilter f;
  // Three bytes longer than kMaxReply and never closed. How the bytes divide between feed() and
  // flush() is left open; only their total is checked.
  const std::string flood = "\x1b_G" + std::string(ReplyFilter::kMaxReply, 'a');
  ReplyFilter::Output out = f.feed(flood);
  EXPECT_EQ(out.typed.size() + f.flush().size(), flood.size());
  EXPECT_TRUE(out.replies.empty());
}

TEST(ReplyFilterTest, CursorPositionOnlyWhileAwaited) {
  ReplyFilter f;
  // This lasts for one report: the first becomes {12, 40}, and the second is typed though nothing
  // switched the waiting off.
  f.expectCursorPosition(true);
  ReplyFilter::Output out = f.feed("\x1b[12;40R\x1b[1;5R");
  ASSERT_EQ(out.replies.size(), 1u);
  EXPECT_EQ(out.replies[0], (TerminalReply{Kind::CursorPosition, {}, {12, 40}}));
  EXPECT_EQ(out.typed, "\x1b[1;5R");
}

}  // namespace
}  // namespace keyloom::tui
