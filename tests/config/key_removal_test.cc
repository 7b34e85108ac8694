/*
 * Checks how one key's entry is cut out of a configuration text without disturbing the rest. The
 * tables give removeKeyEntry a text and a key number and compare the whole result byte for byte,
 * first for entries on lines of their own and then for entries in braces. A round trip shows that
 * removing an added key restores the default file. The last table covers refusals, where anchors,
 * aliases, merges or duplicate entries mean that cutting the lines would change or break something
 * else.
 */
#include "config/key_removal.h"

#include <gtest/gtest.h>

#include <string>

#include "support/default_config.h"

namespace keyloom::config {
namespace {

// Only a name handed over with the text; these tests create no file there.
const std::string kPath = "/a/b/config.yaml";

// One removal: index is the key's number as the configuration reads it, not its position among the
// entries.
struct Removed {
  const char* name;
  std::string before;
  std::int64_t index;
  std::string after;
};

TEST(RemoveKeyEntry, TakesOutTheEntrysOwnLinesOnly) {
  // The comments are placed to show what belongs to an entry: one stands above key 1, one on key
  // 5's own line, one above key 12, and a blank line and a comment follow the last entry.
  const std::string three =
      "icons_dir: icons\n"
      "keys:\n"
      "  # the mail key\n"
      "  1:\n"
      "    icon: mail.png\n"
      "    command: \"thunderbird\"\n"
      "  5:   # browser\n"
      "    icon: web.png\n"
      "    command: \"firefox\"\n"
      "  # about twelve\n"
      "  12:\n"
      "    icon: x.png\n"
      "    module: slack\n"
      "    function: set_status\n"
      "    params:\n"
      "      text: \"busy\"\n"
      "\n"
      "# the next section\n"
      "brightness: 40\n";
  // A comment on the entry's own line goes with it, while one on the line above stays. When the
  // only entry goes, "{}" is put in, because a bare "keys:" would read as null; the braces stand
  // after an anchor and before a comment. Numbers go by value, so 010 is octal and matches key 8.
  const Removed cases[] = {
      {"first entry", three, 1,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  5:   # browser\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "  # about twelve\n"
       "  12:\n"
       "    icon: x.png\n"
       "    module: slack\n"
       "    function: set_status\n"
       "    params:\n"
       "      text: \"busy\"\n"
       "\n"
       "# the next section\n"
       "brightness: 40\n"},
      {"middle entry, its own comment with it", three, 5,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  1:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  # about twelve\n"
       "  12:\n"
       "    icon: x.png\n"
       "    module: slack\n"
       "    function: set_status\n"
       "    params:\n"
       "      text: \"busy\"\n"
       "\n"
       "# the next section\n"
       "brightness: 40\n"},
      {"last entry, before the next section", three, 12,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  1:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  5:   # browser\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "  # about twelve\n"
       "\n"
       "# the next section\n"
       "brightness: 40\n"},
      {"the only entry leaves empty braces", "keys:\n  5:\n    icon: a.png\n    command: \"x\"\n",
       5, "keys: {}\n"},
      {"the only entry, with an anchor and a comment on the keys line",
       "keys: &k   # mine\n  5: {icon: a.png, command: x}\n# end\n", 5,
       "keys: &k {}   # mine\n# end\n"},
      {"an octal number is the daemon's key 8", "keys:\n  010:\n    icon: a\n  9:\n    icon: b\n",
       8, "keys:\n  9:\n    icon: b\n"},
      {"an explicit key", "keys:\n  ? 5\n  : icon: a\n  6:\n    icon: b\n", 5,
       "keys:\n  6:\n    icon: b\n"},
      {"a block scalar that ends the file",
       "keys:\n  4:\n    icon: a\n  5:\n    command: |\n      x\n", 5,
       "keys:\n  4:\n    icon: a\n"},
      {"carriage returns",
       "keys:\r\n  4:\r\n    icon: a\r\n  5:\r\n    icon: b\r\nbrightness: 1\r\n", 4,
       "keys:\r\n  5:\r\n    icon: b\r\nbrightness: 1\r\n"},
      {"an entry that uses an anchor of another",
       "base: &b {icon: a}\nkeys:\n  5: *b\n  6: {icon: c}\n", 5,
       "base: &b {icon: a}\nkeys:\n  6: {icon: c}\n"},
  };
  for (const Removed& c : cases) {
    auto got = removeKeyEntry(c.before, c.index, kPath);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.after) << c.name;
  }
}

// In braces the separators have to be mended too. Removing 1 or 5 from {1, 5, 7} takes the comma
// after the entry, removing 7 takes the one before it, and a trailing comma stays if another entry
// remains. An entry on a line of its own takes the line with it, but a comment behind its
// neighbour is kept.
TEST(RemoveKeyEntry, InBraces) {
  const Removed cases[] = {
      {"first of three", "keys: {1: {icon: a}, 5: {icon: b}, 7: {icon: c}}\n", 1,
       "keys: {5: {icon: b}, 7: {icon: c}}\n"},
      {"middle", "keys: {1: {icon: a}, 5: {icon: b}, 7: {icon: c}}\n", 5,
       "keys: {1: {icon: a}, 7: {icon: c}}\n"},
      {"last", "keys: {1: {icon: a}, 5: {icon: b}, 7: {icon: c}}\n", 7,
       "keys: {1: {icon: a}, 5: {icon: b}}\n"},
      {"only", "keys: {5: {icon: b}}\n", 5, "keys: {}\n"},
      {"only, with a trailing comma", "keys: {5: {icon: b},}\n", 5, "keys: {}\n"},
      {"last, with a trailing comma", "keys: {1: {icon: a}, 5: {icon: b},}\n", 5,
       "keys: {1: {icon: a},}\n"},
      {"one per line", "keys: {\n  1: {icon: a},\n  5: {icon: b},\n  7: {icon: c}\n}\n", 5,
       "keys: {\n  1: {icon: a},\n  7: {icon: c}\n}\n"},
      {"last per line", "keys: {\n  1: {icon: a},\n  5: {icon: b}\n}\n", 5,
       "keys: {\n  1: {icon: a}\n}\n"},
      {"a comment between stays", "keys: {\n  1: {icon: a},  # one\n  5: {icon: b}\n}\n", 5,
       "keys: {\n  1: {icon: a}  # one\n}\n"},
      {"a top level in braces", "{icons_dir: i, keys: {3: {icon: a}, 4: {icon: b}}}\n", 3,
       "{icons_dir: i, keys: {4: {icon: b}}}\n"},
  };
  for (const Removed& c : cases) {
    auto got = removeKeyEntry(c.before, c.index, kPath);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.after) << c.name;
  }
}

TEST(RemoveKeyEntry, AddingThenRemovingGivesBackTheDefaultFile) {
  const std::string def = test::defaultConfig("/a/b/icons");
  std::string added = def;
  const std::string empty = "keys: {}";
  // If the default file had no "keys: {}", find would return npos and replace would throw, so the
  // test cannot pass without having added a key.
  added.replace(added.find(empty), empty.size(),
                "keys:\n  5:\n    icon: a.png\n    command: \"x\"");
  auto got = removeKeyEntry(added, 5, kPath);
  ASSERT_TRUE(got) << got.error().message();
  // Equality with def shows that the empty braces come back exactly as the default file writes
  // them.
  EXPECT_EQ(*got, def);
}

TEST(RemoveKeyEntry, RefusesWhatTheRestOfTheFileRefersTo) {
  struct Refused {
    const char* name;
    std::string text;
    std::int64_t index;
    // Only the start of the reason; the message may go on after it.
    std::string why;
  };
  const std::string prefix = "key 5 not removed, the file was left unchanged: ";
  // Most reasons name the line to look at: in the first row "6: *five" is the fourth line. In the
  // row with copy: *k, the cut would also take key 5 out of copy. In the last row, cutting the
  // written key 5 would bring the merged one to light, so the key would still be there.
  const Refused cases[] = {
      {"an anchor another key uses", "keys:\n  5: &five\n    icon: a\n  6: *five\n", 5,
       "key 5's entry defines the anchor \"five\" that line 4 uses"},
      {"a merge source",
       "keys:\n  5: &five {icon: a, command: x}\n  6:\n    <<: *five\n    icon: b\n", 5,
       "key 5's entry defines the anchor \"five\" that line 4 uses"},
      {"an anchor inside the entry used by another section",
       "keys:\n  5:\n    icon: &pic a.png\nother: *pic\n", 5,
       "key 5's entry defines the anchor \"pic\" that line 4 uses"},
      {"a key merged into keys", "shared: &s\n  5: {icon: a}\nkeys:\n  <<: *s\n  6: {icon: b}\n", 5,
       "key 5 comes from the mapping merged into keys on line 4; remove it there"},
      {"keys as an alias", "shared: &s\n  5: {icon: a}\nkeys: *s\n", 5,
       "keys refers to a mapping elsewhere (an alias)"},
      {"a key not in the file", "keys:\n  6: {icon: a}\n", 5, "key 5 is not in the file"},
      {"no keys", "brightness: 3\n", 5, "key 5 is not in the file"},
      {"two entries for one number", "keys:\n  5: {icon: a}\n  0x5: {icon: b}\n", 5,
       "keys holds two entries for key 5, on line 2 and on line 3"},
      {"keys used again elsewhere", "keys: &k\n  5: {icon: a}\n  6: {icon: b}\ncopy: *k\n", 5,
       "the new text would change \"copy\""},
      {"a merged key under the one written",
       "shared: &s\n  5: {icon: a}\nkeys:\n  <<: *s\n  5: {icon: b}\n", 5,
       "the new text would still hold the key"},
  };
  for (const Refused& c : cases) {
    auto got = removeKeyEntry(c.text, c.index, kPath);
    // *got is streamed only if the removal wrongly succeeded, which is when it holds a text.
    ASSERT_FALSE(got) << c.name << ": " << *got;
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(got.error().message().rfind(prefix + c.why, 0), 0u)
        << c.name << ": " << got.error().message();
  }
}

}  // namespace
}  // namespace keyloom::config
