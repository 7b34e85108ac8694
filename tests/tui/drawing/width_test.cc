#include "tui/drawing/width.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <string>
#include <vector>

namespace keyloom::tui {
namespace {

TEST(DisplayWidthTest, Measures) {
  struct Case {
    std::string text;
    int width;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"[31]", 4},
      {"  Stream Deck XL — 8×4 grid", 27},
      {"╭─────────╮", 11},
      {"\x1b[1m\x1b[38;5;10m[0]\x1b[0m", 3},
      {"\x1b[38;5;8m│\x1b[0m", 1},
      {"日本", 4},       // wide
      {"e\xCC\x81", 1},  // e + combining acute
      {"a\tb", 2},       // tab is a control
      {"a\nb", 2},       // line break too
      {"\x1b]0;title\a"
       "x",
       1},                                // OSC with BEL
      {"\x1b]8;;http://x\x1b\\link", 4},  // OSC with ST
      {"\x1b(B"
       "ab",
       2},              // charset designation
      {"\x1b[", 0},     // unterminated CSI
      {"caf\xC3", 4},   // cut through "é"
      {"\xE2\x94", 1},  // cut through "─"
      {"\xE2\x94"
       "A",
       2},                  // cut through "─", then a letter
      {"\x80\x80", 2},      // stray continuations
      {"\xC0\xAF", 2},      // overlong: two bad bytes
      {"\xED\xA0\x80", 3},  // surrogate: three bad bytes
  };
  for (const Case& c : cases) EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
}

TEST(DisplayWidthTest, FramesAreMeasuredAsAnyCharacter) {
  // The box drawing block, which frames are made of, is counted without the table.
  for (char32_t cp = 0x2500; cp <= 0x257F; ++cp) {
    const std::string s = {static_cast<char>(0xE0 | (cp >> 12)),
                           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
    EXPECT_EQ(displayWidth(s), codepointWidth(cp)) << static_cast<int>(cp);
  }
}

TEST(CodepointWidthTest, GivesTheTablesWidthForEveryCharacter) {
  // The ranges known without the table among them.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    ASSERT_EQ(codepointWidth(cp), utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)))
        << std::hex << static_cast<int>(cp);
  }
}

TEST(EscapeLengthTest, RecognisesSequences) {
  struct Case {
    std::string text;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"\x1b[0m", 4},
      {"\x1b[38;5;10mX", 10},
      {"\x1b[?25l", 6},
      {"\x1b]0;t\a", 6},
      {"\x1b]0;t\x1b\\", 7},
      {"\x1bPdata\x1b\\", 8},
      {"\x1b"
       "7",
       2},
      {"\x1b(B", 3},
      {"\x1b", 1},
      {"\x1b[12", 4},
      {"\x1b[1\nm", 3},
      {"x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeLength(c.text, 0), c.length) << c.text;
}

TEST(GraphemesTest, SplitsIntoUnits) {
  const std::string s =
      "a\x1b[1m"
      "e\xCC\x81"
      "日\xFF";
  const std::vector<Grapheme> want = {
      {0, 1, 1, false},   // a
      {1, 4, 0, true},    // bold
      {5, 3, 1, false},   // e + combining
      {8, 3, 2, false},   // wide
      {11, 1, 1, false},  // malformed byte
  };
  EXPECT_EQ(graphemes(s), want);
}

TEST(GraphemesTest, KeepsClustersTogether) {
  // Flag (two regional indicators), a family joined by ZWJ, CR LF.
  const std::vector<std::string> clusters = {
      "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "\r\n"};
  for (const std::string& c : clusters) {
    const auto g = graphemes(c);
    ASSERT_EQ(g.size(), 1u) << c;
    EXPECT_EQ(g[0].size, c.size());
  }
}

TEST(GraphemesTest, BreaksWhereTheTableDoes) {
  // Every string of up to three of these characters, split as the table alone splits it: plain
  // characters (measured without the table) beside those that join or change its state.
  const std::vector<std::string> parts = {
      "a",          " ",      "\u2500",           "\u2580",
      "\u00e9",     "\u2191", "\u2194",           "\u0301",
      "\u200d",     "\u0903", "\u0600",           "\U0001F44D",
      "\U0001F1E9", "\u1100", "\u1161",           "\r",
      "\n",         "\t",     "\u00a9",           "\u00ad",
      "\u00b7",     "\u00d7", "\u2014",           "\u2027",
      "\u2028",     "\u2193", "\u200d\U0001F44D", "\U0001F1E9\U0001F1EA"};
  auto cps = [](const std::string& text) {
    std::vector<std::pair<std::size_t, utf8proc_int32_t>> out;
    for (std::size_t i = 0; i < text.size();) {
      utf8proc_int32_t cp = 0;
      const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + i,
                                      static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
      out.emplace_back(i, cp);
      i += static_cast<std::size_t>(n);
    }
    return out;
  };
  auto check = [&](const std::string& text) {
    std::vector<std::size_t> expected;
    utf8proc_int32_t state = 0;
    const auto units = cps(text);
    for (std::size_t k = 0; k < units.size(); ++k) {
      if (k == 0 ||
          utf8proc_grapheme_break_stateful(units[k - 1].second, units[k].second, &state)) {
        expected.push_back(units[k].first);
      }
    }
    std::vector<std::size_t> got;
    for (const Grapheme& g : graphemes(text)) got.push_back(g.offset);
    EXPECT_EQ(got, expected) << text;
  };
  for (const std::string& x : parts) {
    for (const std::string& y : parts) {
      check(x + y);
      for (const std::string& z : parts) check(x + y + z);
    }
  }
}

TEST(GraphemesTest, CoversEveryByte) {
  const std::string s = "x\xE2\x94y\x1b[31mé日\x80z\x1b";
  std::size_t at = 0;
  for (const Grapheme& g : graphemes(s)) {
    EXPECT_EQ(g.offset, at);
    EXPECT_GT(g.size, 0u);
    at += g.size;
  }
  EXPECT_EQ(at, s.size());
}

TEST(StepTest, MovesByWholeUnits) {
  const std::string s = "aé日e\xCC\x81";  // offsets 0, 1, 3, 6, end 9
  const std::vector<std::size_t> stops = {0, 1, 3, 6, 9};
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    EXPECT_EQ(nextGrapheme(s, stops[i]), stops[i + 1]);
    EXPECT_EQ(prevGrapheme(s, stops[i + 1]), stops[i]);
  }
  EXPECT_EQ(nextGrapheme(s, s.size()), s.size());
  EXPECT_EQ(prevGrapheme(s, 0), 0u);
  // From inside a unit: forward to its end, back to its start.
  EXPECT_EQ(nextGrapheme(s, 4), 6u);
  EXPECT_EQ(prevGrapheme(s, 4), 3u);
  EXPECT_EQ(prevGrapheme(s, 100), 6u);
}

TEST(CutToWidthTest, Cuts) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"hello", 3, "hel"},
      {"hello", 5, "hello"},
      {"hello", 9, "hello"},
      {"hello", 0, ""},
      {"hello", -1, ""},
      {"日本語", 3, "日"},  // a wide character that would straddle is dropped
      {"日本語", 4, "日本"},
      {"e\xCC\x81x", 1, "e\xCC\x81"},                 // the combining mark stays with its base
      {"\x1b[1mbold\x1b[0m", 2, "\x1b[1mbo\x1b[0m"},  // the reset after the cut is kept
      {"ab\x1b[31mcd\x1b[0mef", 3, "ab\x1b[31mc\x1b[0m"},
      {"ca\xC3", 3, "ca\xC3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutToWidth(c.text, c.width), c.want) << c.text << " to " << c.width;
    EXPECT_LE(displayWidth(cutToWidth(c.text, c.width)), std::max(c.width, 0));
  }
}

TEST(CutWithEllipsisTest, EndsACutLineInAnEllipsis) {
  struct Case {
    std::string name;
    std::string text;
    int width;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"fits", "icon.png", 8, "icon.png"},
      {"one column short", "icon3.png", 8, "icon3.p…"},
      {"wide characters", "日本語の選択肢", 7, "日本語…"},
      {"a wide character at the edge", "a日本", 4, "a日…"},
      {"one column", "abc", 1, "…"},
      {"no column", "abc", 0, ""},
      {"styles stay balanced", "\x1b[1mPick an icon\x1b[0m", 6, "\x1b[1mPick …\x1b[0m"},
      {"empty", "", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = cutWithEllipsis(c.text, c.width);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(displayWidth(got), std::max(c.width, 0));
  }
}

TEST(StripEscapesTest, LeavesText) {
  EXPECT_EQ(stripEscapes("\x1b[1m\x1b[38;5;12mtitle\x1b[0m x"), "title x");
  EXPECT_EQ(stripEscapes("plain"), "plain");
}

}  // namespace
}  // namespace keyloom::tui
