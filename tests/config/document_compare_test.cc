/*
 * Checks how two parsed YAML texts are compared: by what they read as, with comments, layout and
 * the order of pairs left out. Table rows give a text before, a text after and the expected
 * answer, and both texts pass through yaml::parse before the comparison. The result has two
 * layers: the outer one fails when the comparison cannot be carried out, and the inner one is
 * empty when nothing differs. One group exempts a single key number; the other takes a map that
 * says which old key a new one must equal.
 */
#include "config/document_compare.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "yaml/reader.h"

namespace keyloom::config {
namespace {

TEST(FirstDifference, ReadsValuesNotText) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    // Unset means that nothing outside key 5 differs. Otherwise it is the name of a top-level
    // section, or "key N" for an entry of keys.
    std::optional<std::string> want;
  };
  // Rows with key 5 pass key 5 as the exempt one, so its icon may go from a to z while key 6 going
  // from b to c is reported. A merged entry counts as an entry of keys: in the row with m, key 6
  // is reached through the merge before and is gone after, so "key 6" is expected although m reads
  // the same.
  const Case cases[] = {
      {"same text", "a: 1\nkeys:\n  1: {icon: x}\n", "a: 1\nkeys:\n  1: {icon: x}\n", std::nullopt},
      {"comments and layout", "a: 1 # one\nb: [x, y]\n", "b:\n- x\n- y\na: 1\n", std::nullopt},
      {"numbers by value", "a: 0x10\n", "a: 16\n", std::nullopt},
      {"nulls by value", "a: ~\nb:\n", "a: null\nb: ~\n", std::nullopt},
      {"a number and the same digits as text", "a: 16\n", "a: \"16\"\n", "a"},
      {"an unknown section changed", "notes: |\n  first\n", "notes: \"first\\n\\n\"\n", "notes"},
      {"a section removed", "a: 1\nb: 2\n", "a: 1\n", "b"},
      {"a section added", "a: 1\n", "a: 1\nb: 2\n", "b"},
      {"an alias and its anchored value", "base: &b {x: 1}\nc: *b\n", "base: {x: 1}\nc: {x: 1}\n",
       std::nullopt},
      {"a merge and what it brings", "base: &b {x: 1}\nc:\n  <<: *b\n  y: 2\n",
       "base: {x: 1}\nc: {x: 1, y: 2}\n", std::nullopt},
      {"a written key wins over a merged one", "base: &b {x: 1}\nc:\n  <<: *b\n  x: 2\n",
       "base: {x: 1}\nc: {x: 1}\n", "c"},
      {"the chosen entry may change", "keys:\n  5: {icon: a}\n  6: {icon: b}\n",
       "keys:\n  5: {icon: z}\n  6: {icon: b}\n", std::nullopt},
      {"the chosen entry may appear in empty keys", "keys: ~\n", "keys:\n  5: {icon: z}\n",
       std::nullopt},
      {"key numbers by value", "keys:\n  0x6: {icon: b}\n", "keys:\n  6: {icon: b}\n  5: {}\n",
       std::nullopt},
      {"another entry changed", "keys:\n  6: {icon: b}\n", "keys:\n  6: {icon: c}\n  5: {}\n",
       "key 6"},
      {"another entry through a merge lost", "m: &m {6: {icon: b}}\nkeys:\n  <<: *m\n",
       "m: {6: {icon: b}}\nkeys:\n  5: {}\n", "key 6"},
      {"a tag of the file's own", "a: !color red\n", "a: red\n", "a"},
      {"pairs in another order", "a: {x: 1, y: 2}\n", "a: {y: 2, x: 1}\n", std::nullopt},
      {"a value changed, the pairs in order", "a: {x: 1, y: 2}\n", "a: {x: 1, y: 3}\n", "a"},
      {"entries in another order", "keys:\n  6: {icon: b}\n  7: {icon: c}\n",
       "keys:\n  7: {icon: c}\n  5: {}\n  6: {icon: b}\n", std::nullopt},
      {"an entry removed, the others in order", "keys:\n  6: {icon: b}\n  7: {icon: c}\n",
       "keys:\n  6: {icon: b}\n  5: {}\n", "key 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = yaml::parse(c.before);
    auto after = yaml::parse(c.after);
    // Both results are dereferenced next, so a text that does not parse has to end the test here.
    ASSERT_TRUE(before && after);
    auto got = firstDifference(*before, *after, 5);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
}

// Line a holds ten scalars and each line from b to k lists the one before it ten times, so k
// stands for 10^11 scalars in a short text. The two texts are equal, yet the expected outcome is
// an error and not an empty answer.
TEST(FirstDifference, AnchorsReusedBeyondMeasureStop) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'k'; ++c, ++prev) {
    // The string made from c has to come first: adding a char to a literal would move a pointer
    // instead of joining text.
    bomb += std::string(1, c) + ": &" + c + " [";
    // prev trails c by one letter, so the first pass writes b as a list of *a.
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + prev;
    bomb += "]\n";
  }
  auto before = yaml::parse(bomb);
  auto after = yaml::parse(bomb);
  ASSERT_TRUE(before && after);
  auto got = firstDifference(*before, *after, 5);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "the file reuses its anchors too often to compare it before and after");
}

// Key N after reads as key sourceOf[N] before: in order or not, merged or not.
TEST(FirstDifferenceRenumbered, EachKeyAgainstItsSource) {
  using Sources = std::map<std::int64_t, std::optional<std::int64_t>>;
  // An empty source says that the key must be gone: after 5 became 7, a key 5 that is still there
  // is reported. Keys missing from the map are compared with themselves, which is how key 6 is
  // checked in a move and key 5 in a copy.
  const Sources move = {{7, 5}, {5, std::nullopt}};
  const Sources swap = {{7, 5}, {5, 7}};
  const Sources copy = {{7, 5}};
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    Sources sourceOf;
    std::optional<std::string> want;
  };
  const std::string two = "keys:\n  5: {icon: a}\n  6: {icon: b}\n";
  const Case cases[] = {
      {"a move in place", two, "keys:\n  7: {icon: a}\n  6: {icon: b}\n", move, std::nullopt},
      {"a move, other order", two, "keys:\n  6: {icon: b}\n  7: {icon: a}\n", move, std::nullopt},
      {"a move that changed the value", two, "keys:\n  7: {icon: z}\n  6: {icon: b}\n", move,
       "key 7"},
      {"a move that kept the old key", two,
       "keys:\n  7: {icon: a}\n  5: {icon: a}\n  6: {icon: b}\n", move, "key 5"},
      {"a move that changed another key", two, "keys:\n  7: {icon: a}\n  6: {icon: c}\n", move,
       "key 6"},
      {"a swap", "keys:\n  5: {icon: a}\n  7: {icon: b}\n",
       "keys:\n  7: {icon: a}\n  5: {icon: b}\n", swap, std::nullopt},
      {"a swap made a copy", "keys:\n  5: {icon: a}\n  7: {icon: b}\n",
       "keys:\n  7: {icon: a}\n  5: {icon: a}\n", swap, "key 5"},
      {"a copy at the end", two, "keys:\n  5: {icon: a}\n  6: {icon: b}\n  7: {icon: a}\n", copy,
       std::nullopt},
      {"a copy over a key, at the front", "keys:\n  5: {icon: a}\n  7: {icon: b}\n",
       "keys:\n  7: {icon: a}\n  5: {icon: a}\n", copy, std::nullopt},
      {"a copy missing", two, two, copy, "key 7"},
      {"a move out of a merge", "m: &m {5: {icon: a}}\nkeys:\n  <<: *m\n  6: {icon: b}\n",
       "m: {5: {icon: a}}\nkeys:\n  7: {icon: a}\n  6: {icon: b}\n", move, std::nullopt},
      {"a section changed as well", "a: 1\n" + two, "a: 2\nkeys:\n  7: {icon: a}\n  6: {icon: b}\n",
       move, "a"},
  };
  for (const Case& c : cases) {
    auto before = yaml::parse(c.before);
    auto after = yaml::parse(c.after);
    ASSERT_TRUE(before && after) << c.name;
    auto got = firstDifferenceRenumbered(*before, *after, c.sourceOf);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace keyloom::config
