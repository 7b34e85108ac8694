/*
 * Checks how a terminal's replies are separated from typed input that arrives on the same
 * descriptor. A question is registered with an id and a matcher; after that each read is fed in
 * and comes back as bytes for the key decoder plus the replies taken out, each paired with its
 * question's id. A possible reply cut off by the end of a read is held until more bytes or a flush
 * settle it, and a taken reply closes its question. The reply text then goes to a parser, and the
 * background colour parser is also tested directly, without a splitter.
 */
#include "tui/terminal/replies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace keyloom::tui {
namespace {

TEST(ReplySplitterTest, TakesTheCursorReportOutOfTheInput) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string keys;  // what goes on to the key decoder
    std::optional<CursorReport> report;
  };
  // In "cut between reads" the pieces join to \x1b[12;40R, which gives row 12 and column 40, while
  // the x before and the y after reach the decoder as "xy". Malformed or unfinished reports must
  // come back byte for byte, since they may be keys.
  const std::vector<Case> cases = {
      {"alone", {"\x1b[12;40R"}, "", CursorReport{12, 40}},
      {"between typed keys", {"ab\x1b[3;7Rc"}, "abc", CursorReport{3, 7}},
      {"after an arrow key", {"\x1b[A\x1b[5;1R"}, "\x1b[A", CursorReport{5, 1}},
      {"modified arrow is a key", {"\x1b[1;5A"}, "\x1b[1;5A", std::nullopt},
      {"cut between reads", {"x\x1b[1", "2;4", "0Ry"}, "xy", CursorReport{12, 40}},
      {"cut after the escape", {"\x1b", "[2;2R"}, "", CursorReport{2, 2}},
      {"only the first report", {"\x1b[1;1R\x1b[2;2R"}, "\x1b[2;2R", CursorReport{1, 1}},
      {"no column", {"\x1b[4R"}, "\x1b[4R", std::nullopt},
      {"no row", {"\x1b[;4R"}, "\x1b[;4R", std::nullopt},
      {"too many digits", {"\x1b[1234567;1R"}, "\x1b[1234567;1R", std::nullopt},
      {"unfinished, given back", {"q\x1b[9;"}, "q\x1b[9;", std::nullopt},
      {"lone escape, given back", {"\x1b"}, "\x1b", std::nullopt},
      {"plain text", {"hello"}, "hello", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new splitter for each case, because a taken reply ends the expectation.
    ReplySplitter split;
    split.expect(1, matchCursorReport);
    std::string keys;
    std::optional<CursorReport> report;
    for (const std::string& r : c.reads) {
      auto got = split.feed(r);
      keys += got.keys;
      for (const auto& [id, text] : got.replies) {
        EXPECT_EQ(id, 1);
        // Without this check a second report would silently overwrite the first.
        EXPECT_FALSE(report) << "two reports for one question";
        report = parseCursorReport(text);
      }
    }
    // Must follow the last read: an unfinished "\x1b[9;" is still held and would otherwise be
    // missing from the keys.
    keys += split.flush();
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(report, c.report);
  }
}

TEST(ReplySplitterTest, HoldsAnUnfinishedReplyUntilItsEnd) {
  ReplySplitter split;
  split.expect(1, matchCursorReport);
  // The typed a is not delayed by the possible reply behind it.
  EXPECT_EQ(split.feed("a\x1b[7").keys, "a");
  EXPECT_TRUE(split.holding());
  auto done = split.feed(";9R");
  EXPECT_EQ(done.keys, "");
  // Fatal on failure, as the next line indexes the first reply.
  ASSERT_EQ(done.replies.size(), 1u);
  // The reply's text spans both reads: "\x1b[7" and ";9R" parse as row 7, column 9.
  EXPECT_EQ(parseCursorReport(done.replies[0].second), (CursorReport{7, 9}));
  // Once the reply is in, everything passes.
  EXPECT_FALSE(split.expecting());
  // With no question open, even a lone escape is passed on at once instead of being held.
  EXPECT_EQ(split.feed("\x1b").keys, "\x1b");
  EXPECT_FALSE(split.holding());
}

TEST(ReplySplitterTest, EachKindOfReplyByItsOwnMatcher) {
  struct Case {
    const char* name;
    ReplyMatcher match;
    std::string input;
    std::string reply;  // empty: none taken
  };
  const std::vector<Case> cases = {
      {"device attributes", matchDeviceAttributes, "x\x1b[?62;4;22cy", "\x1b[?62;4;22c"},
      {"device attributes are not a report", matchCursorReport, "\x1b[?62;4c", ""},
      {"cell size", matchWindowReport, "\x1b[6;20;10tz", "\x1b[6;20;10t"},
      {"graphics reply", matchApc, "\x1b_Gi=31;OK\x1b\\k", "\x1b_Gi=31;OK\x1b\\"},
      {"an arrow is no graphics reply", matchApc, "\x1b[A", ""},
      {"background, ended by ST", matchBackgroundReport, "\x1b]11;rgb:ffff/ffff/ffff\x1b\\a",
       "\x1b]11;rgb:ffff/ffff/ffff\x1b\\"},
      {"background, ended by BEL", matchBackgroundReport, "x\x1b]11;rgb:00/00/00\a",
       "\x1b]11;rgb:00/00/00\a"},
      {"an arrow is no background", matchBackgroundReport, "\x1b[A", ""},
      {"another colour is no background", matchBackgroundReport, "\x1b]10;rgb:0/0/0\a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplySplitter split;
    split.expect(7, c.match);
    auto got = split.feed(c.input);
    got.keys += split.flush();
    std::string reply = got.replies.empty() ? std::string() : got.replies[0].second;
    EXPECT_EQ(reply, c.reply);
    // The expected keys are the input with the reply cut out: "x\x1b[?62;4;22cy" leaves "xy". When
    // no reply is expected, the whole input must come through.
    std::string rest = c.input;
    if (!c.reply.empty()) rest.erase(rest.find(c.reply), c.reply.size());
    EXPECT_EQ(got.keys, rest);
  }
}

TEST(ReplySplitterTest, RepliesToSeveralQuestionsInAnyOrder) {
  ReplySplitter split;
  split.expect(1, matchApc);
  split.expect(2, matchDeviceAttributes);
  auto got = split.feed("\x1b[?62c\x1b_Gi=1;OK\x1b\\");
  ASSERT_EQ(got.replies.size(), 2u);
  // Replies are listed in order of arrival, not of asking, so the id is what ties each one to its
  // question.
  EXPECT_EQ(got.replies[0].first, 2);
  EXPECT_EQ(got.replies[1].first, 1);
  EXPECT_EQ(got.keys, "");
}

}  // namespace
// Light or dark as black or white text would stand out more on the colour reported.
TEST(BackgroundReportTest, LightOrDarkByLuminance) {
  // Each channel is scaled by its own number of digits, so f/f/f is as white as ffff/ffff/ffff.
  // Full blue is dark and full green light, which a plain average of the channels could not tell
  // apart. A missing channel, five digits, a non-hex digit or a missing terminator gives no
  // answer.
  const std::vector<std::pair<std::string, std::optional<Background>>> cases = {
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", Background::Light},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", Background::Dark},
      {"\x1b]11;rgb:ff/ff/ff\a", Background::Light},
      {"\x1b]11;rgb:f/f/f\a", Background::Light},
      {"\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\", Background::Dark},   // a dark grey theme
      {"\x1b]11;rgb:fdfd/f6f6/e3e3\x1b\\", Background::Light},  // a cream one
      {"\x1b]11;rgb:0000/0000/ffff\x1b\\", Background::Dark},   // pure blue: white text
      {"\x1b]11;rgb:0000/ffff/0000\x1b\\", Background::Light},  // pure green: black text
      {"\x1b]11;rgb:ffff/ffff\x1b\\", std::nullopt},
      {"\x1b]11;rgb:fffff/ffff/ffff\x1b\\", std::nullopt},
      {"\x1b]11;rgb:gg/00/00\x1b\\", std::nullopt},
      {"\x1b]11;rgb:ff/ff/ff", std::nullopt},
      {"\x1b]11;?\x1b\\", std::nullopt},
  };
  for (const auto& [reply, want] : cases) {
    // Dropping the leading escape keeps a failure message from reaching the terminal as a live
    // sequence; substr(1) needs a non-empty reply.
    EXPECT_EQ(parseBackgroundReport(reply), want) << reply.substr(1);
  }
}

}  // namespace keyloom::tui
