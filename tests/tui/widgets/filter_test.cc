/*
 * Checks the fuzzy filter that finds a pattern's letters in order within an option and reports
 * where they are. matchFilter returns no value for a miss and a list of byte spans for a hit,
 * which matched() turns back into text so that the tables stay readable. foldCase is tested on its
 * own, as folding and decomposing are what let cafe find café.
 */
#include "tui/widgets/filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace keyloom::tui {
namespace {

// The matched characters of a text, as the row underlines them.
std::vector<std::string> matched(std::string_view text, const std::vector<MatchSpan>& spans) {
  std::vector<std::string> out;
  // Spans are byte offsets and sizes into the original text, not into its folded form, so they can
  // be cut out directly.
  for (const MatchSpan& s : spans) out.emplace_back(text.substr(s.offset, s.size));
  return out;
}

TEST(FilterTest, FindsTheTypedLettersInOrder) {
  struct Case {
    std::string name;
    std::string pattern;
    std::vector<std::string> options;
    // Per option: nothing when it does not match, else the texts of its highlighted spans.
    std::vector<std::optional<std::vector<std::string>>> want;
  };
  using Spans = std::vector<std::string>;
  // For icn3 in icon3.png the o is skipped, which gives two spans, ic and n3. An empty pattern is
  // a hit with no spans, which differs from a miss.
  const std::vector<Case> cases = {
      {"letters with gaps",
       "icn3",
       {"icon3.png", "icon.png", "cni3"},
       {Spans{"ic", "n3"}, std::nullopt, std::nullopt}},
      {"a run together is preferred", "png", {"p.n.g.png"}, {Spans{"png"}}},
      {"case folded", "ICON", {"icon.png", "Icon2.PNG"}, {Spans{"icon"}, Spans{"Icon"}}},
      {"unicode case folded", "ünï", {"Ünïcödé.png", "unicode.png"}, {Spans{"Ünï"}, std::nullopt}},
      {"decomposed text", "é", {"cafe\xCC\x81"}, {Spans{"e\xCC\x81"}}},
      {"a letter finds it with an accent", "cafe", {"café"}, {Spans{"café"}}},
      {"sharp s folds to ss", "strasse", {"Straße"}, {Spans{"Straße"}}},
      {"greek final sigma", "σ", {"ΟΔΟΣ"}, {Spans{"Σ"}}},
      {"wide characters", "本語", {"日本語"}, {Spans{"本語"}}},
      {"order matters", "ba", {"ab"}, {std::nullopt}},
      {"every letter is needed", "icon9", {"icon3.png"}, {std::nullopt}},
      {"a blank is a letter", "a b", {"a b", "ab"}, {Spans{"a b"}, std::nullopt}},
      {"an empty pattern matches all", "", {"x", ""}, {Spans{}, Spans{}}},
      {"slot labels",
       "17",
       {"17   (free)", "1    (occupied — x7)", "7    (free)"},
       {Spans{"17"}, Spans{"1", "7"}, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This must stop the test, since the loop indexes want by the option's position.
    ASSERT_EQ(c.options.size(), c.want.size());
    for (std::size_t i = 0; i < c.options.size(); ++i) {
      SCOPED_TRACE(c.options[i]);
      std::optional<std::vector<MatchSpan>> got = matchFilter(c.pattern, c.options[i]);
      EXPECT_EQ(got.has_value(), c.want[i].has_value());
      // Both sides need a value before they are dereferenced; a disagreement has already been
      // reported by the line above.
      if (got && c.want[i]) {
        EXPECT_EQ(matched(c.options[i], *got), *c.want[i]);
      }
    }
  }
}

TEST(FilterTest, SpansCoverWholeCharacters) {
  // A match inside a decomposed character takes the character with its mark.
  std::optional<std::vector<MatchSpan>> got = matchFilter("e", "xe\xCC\x81y");
  ASSERT_TRUE(got);
  // The x is byte 0, the e is byte 1 and its combining accent takes bytes 2 and 3, hence offset 1
  // and size 3.
  EXPECT_EQ(*got, (std::vector<MatchSpan>{{1, 3}}));
  // Malformed bytes neither crash nor match a letter.
  EXPECT_FALSE(matchFilter("a", "\xFF\xFE"));
}

// The result is a sequence of code points that can be longer than the text: Ü becomes u and a
// combining diaeresis, and ß becomes two letters.
TEST(FoldCaseTest, FoldsAndDecomposes) {
  EXPECT_EQ(foldCase("AbC"), U"abc");
  EXPECT_EQ(foldCase("Ü"), U"u\u0308");
  EXPECT_EQ(foldCase("ß"), U"ss");
  EXPECT_EQ(foldCase("\xFF"), U"\uFFFD");
}

}  // namespace
}  // namespace keyloom::tui
