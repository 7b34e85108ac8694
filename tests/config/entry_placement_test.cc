/*
 * Checks the writing of one key's entry at three levels: the entry's lines on their own, the entry
 * placed into a text in memory, and the file on disk. The tables compare whole texts, so a stray
 * blank line or a changed byte elsewhere fails a row. Small builders and the shared constants
 * supply the entries and their expected lines. The last group works in a temporary directory and
 * covers what memory cannot show: mode, links, leftover files, a slot that changed in the meantime
 * and two writers at once.
 */
#include "config/entry_placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/file.h"
#include "config/config_write.h"
#include "config/key_snippet.h"
#include "support/default_config.h"
#include "support/temp_dir.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

namespace fs = std::filesystem;

// Leaves Module empty, which is what makes the entry a command key.
keyEntry commandKey(std::int64_t index, std::string command, std::string icon = "myicon.png") {
  keyEntry e;
  e.Index = index;
  e.Icon = std::move(icon);
  e.Command = std::move(command);
  return e;
}

// params may be unset or an empty map. These are different values, but the rendering leaves the
// params line out for both.
keyEntry moduleKey(std::int64_t index, std::string module, std::string function,
                   std::optional<std::map<std::string, std::string>> params) {
  keyEntry e;
  e.Index = index;
  e.Icon = "myicon.png";
  e.Module = std::move(module);
  e.Function = std::move(function);
  e.Params = std::move(params);
  return e;
}

// Belongs with S below: S is what this entry looks like in a block whose keys are indented by two
// blanks. Changing one means changing the other.
const keyEntry kKey5 = commandKey(5, "open -a Firefox");
// Ends with a line feed so that expected files can be joined from such pieces.
const std::string S =
    "  5:\n"
    "    icon: myicon.png\n"
    "    command: \"open -a Firefox\"\n";
// The params stand in byte order, as the map holds them, although kKey12 below lists text before
// expiry.
const std::string S12 =
    "  12:\n"
    "    icon: myicon.png\n"
    "    module: slack\n"
    "    function: set_status\n"
    "    params:\n"
    "      emoji: \":speech_balloon:\"\n"
    "      expiry: \"1h\"\n"
    "      text: \"In a meeting\"\n";
const keyEntry kKey12 =
    moduleKey(12, "slack", "set_status",
              std::map<std::string, std::string>{
                  {"emoji", ":speech_balloon:"}, {"text", "In a meeting"}, {"expiry", "1h"}});

// The default file up to its keys line: expected texts put "keys:" and the entries right after it.
const std::string kDefaultHead = test::defaultConfigHead("/a/b/icons");
const std::string kDefault = test::defaultConfig("/a/b/icons");

// Fixes the exact lines for entries whose values need no special care.
TEST(RenderKeySnippet, Lines) {
  struct Case {
    const char* name;
    keyEntry entry;
    std::string want;
  };
  // Both entries are filled for the two kinds at once. Whether Module is empty decides which
  // fields are written, and the rest must not appear.
  keyEntry commandWithModuleFields = commandKey(3, "ls");
  commandWithModuleFields.Function = "set_status";
  commandWithModuleFields.Params = std::map<std::string, std::string>{{"a", "b"}};
  keyEntry moduleWithCommand = moduleKey(4, "m", "f", std::nullopt);
  moduleWithCommand.Command = "ignored";
  // Params are ordered by bytes, so "Zeta" comes before "emoji", as capitals have lower codes. An
  // empty icon leaves a bare "icon: " with its blank, while an empty command is written as a pair
  // of quotes. Dollar signs and braces in a command come out exactly as they went in.
  const Case cases[] = {
      {"command key", kKey5, S},
      {"module key with params", kKey12, S12},
      {"params absent", moduleKey(7, "slack", "clear_status", std::nullopt),
       "  7:\n    icon: myicon.png\n    module: slack\n    function: clear_status\n"},
      {"params empty", moduleKey(7, "slack", "clear_status", std::map<std::string, std::string>{}),
       "  7:\n    icon: myicon.png\n    module: slack\n    function: clear_status\n"},
      {"params by bytes",
       moduleKey(0, "m", "f",
                 std::map<std::string, std::string>{{"text", "1"}, {"emoji", "2"}, {"Zeta", "3"}}),
       "  0:\n    icon: myicon.png\n    module: m\n    function: f\n    params:\n"
       "      Zeta: \"3\"\n      emoji: \"2\"\n      text: \"1\"\n"},
      {"command key ignores function and params", commandWithModuleFields,
       "  3:\n    icon: myicon.png\n    command: \"ls\"\n"},
      {"module key ignores command", moduleWithCommand,
       "  4:\n    icon: myicon.png\n    module: m\n    function: f\n"},
      {"empty icon and command", commandKey(31, "", ""), "  31:\n    icon: \n    command: \"\"\n"},
      {"dollars and braces as typed", commandKey(1, "echo ${HOME} $1 {}"),
       "  1:\n    icon: myicon.png\n    command: \"echo ${HOME} $1 {}\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(renderKeySnippet(c.entry), c.want) << c.name;
}

// config and want are complete files, so a row also states what must stay untouched.
struct PlaceCase {
  const char* name;
  std::string config;
  keyEntry entry;
  std::string want;
};

// The ASSERT leaves this function and not the test that calls it, so the rows after a refused one
// still run.
void expectPlaced(const PlaceCase& c) {
  auto got = placeKeyEntry(c.config, c.entry, "/a/b/config.yaml");
  ASSERT_TRUE(got) << c.name << ": " << got.error().message();
  EXPECT_EQ(*got, c.want) << c.name;
}

// The basic layouts: an empty keys mapping, a block that takes one more entry, and a file without
// keys.
TEST(PlaceKeyEntry, WorkedResults) {
  // The result of the first row is the input of the second, which shows two writes in sequence.
  const std::string afterFirst = kDefaultHead + "keys:\n" + S;
  // Text that a replacement pattern or a format string would expand. It has to arrive unchanged by
  // each of the three ways of placing an entry.
  const std::string dollars = "echo $0 $1 ${x} {} $$ &";
  const std::string dollarsLine = "    command: \"" + dollars + "\"\n";
  const keyEntry dollarKey = commandKey(5, dollars);
  const std::string D = "  5:\n    icon: myicon.png\n" + dollarsLine;
  // Blank lines after an empty mapping shrink to one before a section and to none at the end of
  // the file. A file without keys gets one empty line before the new section: "brightness: 70"
  // needs a line feed to end its line and a second for the gap, and the empty file gets the same
  // two. New lines end in LF even in a CRLF file, while the old lines keep their endings.
  const PlaceCase cases[] = {
      {"default file", kDefault, kKey5, afterFirst},
      {"then key 12", afterFirst, kKey12, afterFirst + S12},
      {"empty mapping before a section", "keys: {}\nbrightness: 70\n", kKey5,
       "keys:\n" + S + "\nbrightness: 70\n"},
      {"two empty lines before a section", "keys: {}\n\n\nbrightness: 70\n", kKey5,
       "keys:\n" + S + "\nbrightness: 70\n"},
      {"blank lines with spaces before a section", "keys: {}  \n   \n\nbrightness: 70\n", kKey5,
       "keys:\n" + S + "\nbrightness: 70\n"},
      {"blank lines to the end", "keys: {}\n\n  \n", kKey5, "keys:\n" + S},
      {"no line feed at the end", "keys: {}", kKey5, "keys:\n" + S},
      {"braces on the next line", "keys:\n  {}\n", kKey5, "keys:\n" + S},
      {"no keys line, no line feed", "brightness: 70", kKey5, "brightness: 70\n\nkeys:\n" + S},
      {"empty file", "", kKey5, "\n\nkeys:\n" + S},
      {"indented keys is not the top level", "other:\n  keys: {}\n", kKey5,
       "other:\n  keys: {}\n\nkeys:\n" + S},
      {"CRLF empty mapping", "keys: {}\r\nbrightness: 70\r\n", kKey5,
       "keys:\n" + S + "\nbrightness: 70\r\n"},
      {"CRLF block", "keys:\r\n  1:\r\n    icon: a\r\n", kKey5,
       "keys:\r\n  1:\r\n    icon: a\r\n" + S},
      {"block without a line feed at the end", "keys:\n  1:\n    icon: a", kKey5,
       "keys:\n  1:\n    icon: a\n" + S},
      {"dollars and braces, case 1", "keys: {}\n", dollarKey, "keys:\n" + D},
      {"dollars and braces, case 2", "keys:\n  1:\n    icon: a\n", dollarKey,
       "keys:\n  1:\n    icon: a\n" + D},
      {"dollars and braces, case 3", "brightness: 70\n", dollarKey,
       "brightness: 70\n\nkeys:\n" + D},
  };
  for (const auto& c : cases) expectPlaced(c);
}

// Where the plain text edit would leave a file that does not load, or lose or double a key.
TEST(PlaceKeyEntry, SoundPlacement) {
  // The entry to be replaced. Its icon and command differ from those in S, so anything left of it
  // shows up in the result.
  const std::string old5 = "  5:\n    icon: old.png\n    command: \"old\"\n";
  const std::string k1 = "  1:\n    icon: a\n";
  // The new lines follow the file's own indentation: with keys at four blanks, fields go to eight
  // and params to twelve. A last block scalar that ends without a line break gets the entry in
  // front of it, because a break added after "echo" would become part of its text. A null after
  // "keys:" is taken out while the comment behind it stays, with the blanks before it. In braces
  // the entry goes in before a trailing comma, so the comma and its comment keep their place.
  const PlaceCase cases[] = {
      // An occupied key is replaced where it stands.
      {"occupied key in the middle", "keys:\n" + k1 + old5 + "  7:\n    icon: b\n", kKey5,
       "keys:\n" + k1 + S + "  7:\n    icon: b\n"},
      {"occupied key last", "keys:\n" + k1 + old5, kKey5, "keys:\n" + k1 + S},
      {"occupied key keeps the comments around it",
       "keys:\n  # first\n  5: # five\n    icon: old.png\n    # inner\n    command: \"old\"\n"
       "  # after five\n  6:\n    icon: b\n",
       kKey5, "keys:\n  # first\n" + S + "  # after five\n  6:\n    icon: b\n"},
      {"occupied key in CRLF lines", "keys:\r\n  5:\r\n    icon: a\r\n  6:\r\n    icon: b\r\n",
       kKey5, "keys:\r\n" + S + "  6:\r\n    icon: b\r\n"},
      // The key keeps its spelling.
      {"occupied key written in hex", "keys:\n  0x5:\n    icon: a\n", kKey5,
       "keys:\n  0x5:\n" + S.substr(S.find('\n') + 1)},
      {"occupied key with a block scalar, a section follows",
       "keys:\n  5:\n    icon: a\n    command: |\n      echo hi\n\nbrightness: 70\n", kKey5,
       "keys:\n" + S + "\nbrightness: 70\n"},
      {"occupied key without a line feed at the end", "keys:\n  5:\n    icon: a", kKey5,
       "keys:\n" + S},
      {"occupied key in the default file's block", kDefaultHead + "keys:\n" + old5 + S12, kKey5,
       kDefaultHead + "keys:\n" + S + S12},
      // The entry goes inside the block, wherever it stands.
      {"a section follows the block", "keys:\n" + k1 + "\n# Device\nbrightness: 70\n", kKey5,
       "keys:\n" + k1 + S + "\n# Device\nbrightness: 70\n"},
      {"a block scalar ends the block", "keys:\n  1:\n    command: |\n      echo\n\nx: 1\n", kKey5,
       "keys:\n  1:\n    command: |\n      echo\n" + S + "\nx: 1\n"},
      {"a kept block scalar keeps its blank lines",
       "keys:\n  1:\n    command: |+\n      echo\n\nx: 1\n", kKey5,
       "keys:\n  1:\n    command: |+\n      echo\n\n" + S + "x: 1\n"},
      {"a block scalar ends the file without a line break",
       "keys:\n  1:\n    command: |\n      echo", kKey5,
       "keys:\n" + S + "  1:\n    command: |\n      echo"},
      {"four-space entries", "keys:\n    1:\n        icon: a\n", kKey12,
       "keys:\n    1:\n        icon: a\n    12:\n        icon: myicon.png\n        module: slack\n"
       "        function: set_status\n        params:\n            emoji: \":speech_balloon:\"\n"
       "            expiry: \"1h\"\n            text: \"In a meeting\"\n"},
      {"one-space entries, a section follows", "keys:\n 1:\n  icon: a\nx: 1\n", kKey5,
       "keys:\n 1:\n  icon: a\n 5:\n  icon: myicon.png\n  command: \"open -a Firefox\"\nx: 1\n"},
      {"last section with comments after it", "keys:\n" + k1 + "# end\n", kKey5,
       "keys:\n" + k1 + "# end\n" + S},
      {"the block ends the first of two documents", "keys:\n" + k1 + "---\nx: 1\n", kKey5,
       "keys:\n" + k1 + S + "---\nx: 1\n"},
      // A keys line that holds nothing yet.
      {"bare keys before a section", "keys:\nbrightness: 70\n", kKey5,
       "keys:\n" + S + "brightness: 70\n"},
      {"keys: ~ at the end", "keys: ~\n", kKey5, "keys:\n" + S},
      {"keys: null with a comment before a section", "keys: null  # none\nbrightness: 70\n", kKey5,
       "keys:  # none\n" + S + "brightness: 70\n"},
      {"comment after the braces", "keys: {}   # none yet\n", kKey5, "keys:   # none yet\n" + S},
      {"comment after the braces, a section follows", "keys: {} # none\nbrightness: 70\n", kKey5,
       "keys: # none\n" + S + "brightness: 70\n"},
      {"blank inside the braces", "keys: { }\n", kKey5, "keys:\n" + S},
      {"braces over two lines", "keys: {\n}\nx: 1\n", kKey5, "keys:\n" + S + "x: 1\n"},
      {"braces alone on the next line, blank inside", "keys:\n  { }\nx: 1\n", kKey5,
       "keys:\n" + S + "x: 1\n"},
      // Braces with entries stay braces.
      {"non-empty flow mapping", "keys: {1: {icon: a}}\n", kKey5,
       "keys: {1: {icon: a}, 5: {icon: \"myicon.png\", command: \"open -a Firefox\"}}\n"},
      {"non-empty flow mapping, occupied", "keys: {5: {icon: a}, 6: {icon: b}}\n", kKey5,
       "keys: {5: {icon: \"myicon.png\", command: \"open -a Firefox\"}, 6: {icon: b}}\n"},
      {"flow mapping over lines with a trailing comma", "keys: {\n  1: {icon: a}, # one\n}\n",
       kKey12,
       "keys: {\n  1: {icon: a}, 12: {icon: \"myicon.png\", module: \"slack\", function: "
       "\"set_status\", params: {\"emoji\": \":speech_balloon:\", \"expiry\": \"1h\", \"text\": "
       "\"In a meeting\"}}, # one\n}\n"},
      {"flow top level", "{brightness: 70}\n", kKey5,
       "{brightness: 70, keys: {5: {icon: \"myicon.png\", command: \"open -a Firefox\"}}}\n"},
      {"empty flow top level", "{}\n", kKey5,
       "{keys: {5: {icon: \"myicon.png\", command: \"open -a Firefox\"}}}\n"},
      {"flow top level with empty keys", "{keys: {}}\n", kKey5,
       "{keys: {5: {icon: \"myicon.png\", command: \"open -a Firefox\"}}}\n"},
      // No keys at all.
      {"indented top level", "  brightness: 70\n", kKey5,
       "  brightness: 70\n\n  keys:\n    5:\n      icon: myicon.png\n"
       "      command: \"open -a Firefox\"\n"},
      {"another document follows", "brightness: 70\n---\nx: 1\n", kKey5,
       "brightness: 70\n\nkeys:\n" + S + "---\nx: 1\n"},
      {"empty keys in two documents are both replaced", "keys: {}\n---\nkeys: {}\n", kKey5,
       "keys:\n" + S + "\n---\nkeys:\n" + S},
      {"only comments", "# nothing yet\n", kKey5, "# nothing yet\n\nkeys:\n" + S},
      // Explicit keys: the pair begins at its "?".
      {"explicit key in the block", "keys:\n  ? 1\n  : icon: a\nz: 1\n", kKey5,
       "keys:\n  ? 1\n  : icon: a\n" + S + "z: 1\n"},
      {"explicit key replaced", "keys:\n  1: {icon: a}\n  ? 5\n  : {icon: b}\n", kKey5,
       "keys:\n  1: {icon: a}\n" + S},
      {"explicit keys at the top", "? z\n: 1\n? keys\n: ~\n", kKey5, "? z\n: 1\n? keys\n:\n" + S},
      // Lines that end in a carriage return alone are lines all the same.
      {"CR lines, a section follows", "keys:\r  1: {icon: a}\rz: 1\r", kKey5,
       "keys:\r  1: {icon: a}\r" + S + "z: 1\r"},
      {"CR lines, occupied key", "keys:\r  5:\r    icon: a\r  6:\r    icon: b\r", kKey5,
       "keys:\r" + S + "  6:\r    icon: b\r"},
      {"CR lines, empty braces before a section", "keys: {}\rz: 1\r", kKey5,
       "keys:\r\n" + S + "z: 1\r"},
      {"CR lines, a comment ends the last section", "keys:\r  1: {icon: a} # c\r# x\r", kKey5,
       "keys:\r  1: {icon: a} # c\r# x\r\n" + S},
      {"CR lines, no keys", "z: 1\r# c\r", kKey5, "z: 1\r# c\r\n\nkeys:\n" + S},
  };
  for (const auto& c : cases) expectPlaced(c);
}

// Values are written so that they read back as typed; ordinary ones as the plain lines.
TEST(RenderKeySnippet, QuotesWhatYamlReadsSpecially) {
  struct Case {
    const char* name;
    keyEntry entry;
    std::string want;
  };
  // An icon is quoted when it would not read back bare: a leading "*" starts an alias, "null"
  // means no value, " #" starts a comment, and blanks at the ends would be dropped. 12 stays bare.
  // Commands are quoted in each row, so C:\tmp is written as C:\\tmp and a line break as \n. Names
  // of params follow the icon's rule: " x" gets quotes and ok does not.
  const Case cases[] = {
      {"quotes and backslashes in a command", commandKey(2, "say \"hi\" \\o/ C:\\tmp"),
       "  2:\n    icon: myicon.png\n    command: \"say \\\"hi\\\" \\\\o/ C:\\\\tmp\"\n"},
      {"control characters in a command", commandKey(2, "a\tb\nc\x1B"),
       "  2:\n    icon: myicon.png\n    command: \"a\\tb\\nc\\e\"\n"},
      {"icon with a leading indicator", commandKey(2, "x", "*star.png"),
       "  2:\n    icon: \"*star.png\"\n    command: \"x\"\n"},
      {"icon reading as null", commandKey(2, "x", "null"),
       "  2:\n    icon: \"null\"\n    command: \"x\"\n"},
      {"icon with a comment mark", commandKey(2, "x", "a #b.png"),
       "  2:\n    icon: \"a #b.png\"\n    command: \"x\"\n"},
      {"icon with blanks at the ends", commandKey(2, "x", " a.png "),
       "  2:\n    icon: \" a.png \"\n    command: \"x\"\n"},
      {"number-like icon stays bare", commandKey(2, "x", "12"),
       "  2:\n    icon: 12\n    command: \"x\"\n"},
      {"names and values",
       moduleKey(9, "a: b", "#f",
                 std::map<std::string, std::string>{{" x", "l1\nl2"}, {"ok", "\"q\""}}),
       "  9:\n    icon: myicon.png\n    module: \"a: b\"\n    function: \"#f\"\n    params:\n"
       "      \" x\": \"l1\\nl2\"\n      ok: \"\\\"q\\\"\"\n"},
      {"empty function stays bare", moduleKey(9, "m", "", std::nullopt),
       "  9:\n    icon: myicon.png\n    module: m\n    function: \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(renderKeySnippet(c.entry), c.want) << c.name;
}

// Each refusal begins with the same sentence, which names the key and says that the file is
// unchanged. The reason after it is checked by a part of its text.
TEST(PlaceKeyEntry, RefusesWhatItCannotWriteSoundly) {
  struct Case {
    const char* name;
    std::string config;
    keyEntry entry;
    std::string why;
  };
  // The byte 0xFF cannot occur in UTF-8, so no quoting could make this command readable.
  keyEntry badUtf8 = commandKey(5, "echo \xFF");
  const Case cases[] = {
      {"file does not load", "keys:\n  1:\n    icon: a\n  1:\n    icon: b\n", kKey5,
       "the file does not load: parse config: yaml: unmarshal errors:"},
      {"syntax error", "keys: [\n", kKey5, "the file does not load: parse config: yaml: line"},
      {"keys is an alias", "base: &b\n  1:\n    icon: a\nkeys: *b\n", kKey5, "alias"},
      {"value not UTF-8", "keys: {}\n", badUtf8, "not valid UTF-8"},
      {"replacing breaks an alias", "keys:\n  5: &a\n    icon: a\n  6: *a\n", kKey5,
       "key 5's entry defines the anchor \"a\" that line 4 uses"},
  };
  for (const auto& c : cases) {
    auto got = placeKeyEntry(c.config, c.entry, "/a/b/config.yaml");
    // The result is dereferenced in the message, which is built when the call succeeded against
    // expectation.
    ASSERT_FALSE(got) << c.name << ": " << *got;
    EXPECT_TRUE(
        got.error().message().starts_with("key 5 not written, the file was left unchanged: "))
        << got.error().message();
    EXPECT_NE(got.error().message().find(c.why), std::string::npos)
        << c.name << ": " << got.error().message();
  }
}

// Names that other readers take for something else are quoted; ordinary ones stay bare.
TEST(RenderKeySnippet, NamesOtherReadersReadSpecially) {
  // YAML 1.1 readers take yes, No and on for booleans and "<<" for a merge, so a bare name would
  // turn into something else there. The name on.png merely begins with such a word and stays bare.
  keyEntry e = moduleKey(
      0, "yes", "No",
      std::map<std::string, std::string>{{"<<", "x"}, {"=", "y"}, {"on", "z"}, {"on.png", "w"}});
  // The icon goes by the same rule as the names.
  e.Icon = "on";
  EXPECT_EQ(renderKeySnippet(e),
            "  0:\n    icon: \"on\"\n    module: \"yes\"\n    function: \"No\"\n    params:\n"
            "      \"<<\": \"x\"\n      \"=\": \"y\"\n      \"on\": \"z\"\n      on.png: \"w\"\n");
  EXPECT_EQ(renderKeySnippet(commandKey(1, "x", "on.png")),
            "  1:\n    icon: on.png\n    command: \"x\"\n");
}

// Files where the entry must not change what anything else reads as: tags, block scalars that
// keep their line breaks, top levels in braces, merged entries.
TEST(PlaceKeyEntry, EverythingElseReadsAsBefore) {
  // The same entry as S in braces. Indented block lines cannot stand inside braces, so a top level
  // in braces needs this form, with both values quoted.
  const std::string F5 = "5: {icon: \"myicon.png\", command: \"open -a Firefox\"}";
  // A "|+" scalar keeps the empty lines after it as text: with a gap before "keys:", notes would
  // change from "first\n" to "first\n\n". That is why these rows have no empty line where other
  // files get one. The !!null tag is removed because a mapping cannot carry it, while !!map still
  // fits and remains. Where key 5 comes through "<<", the new entry is added to keys itself, and
  // base keeps merged.png for whoever else reads it.
  const PlaceCase cases[] = {
      // A tag goes with the null it stood on; one for mappings stays with the mapping.
      {"keys tagged as null", "keys: !!null\n", kKey5, "keys:\n" + S},
      {"keys tagged as null with a tilde, a section follows", "keys: !!null ~\nx: 1\n", kKey5,
       "keys:\n" + S + "x: 1\n"},
      {"keys tagged as a mapping", "keys: !!map {}\n", kKey5, "keys: !!map\n" + S},
      // No empty line after a block scalar that keeps its trailing line breaks.
      {"kept literal scalar at the end", "notes: |+\n  first\n", kKey5,
       "notes: |+\n  first\nkeys:\n" + S},
      {"kept folded scalar at the end", "notes: >+\n  first\n", kKey5,
       "notes: >+\n  first\nkeys:\n" + S},
      {"kept scalar in CRLF lines", "notes: |+\r\n  first\r\n", kKey5,
       "notes: |+\r\n  first\r\nkeys:\n" + S},
      {"kept scalar before a document end", "notes: |+\n  first\n...\n", kKey5,
       "notes: |+\n  first\nkeys:\n" + S + "...\n"},
      {"kept scalar in a sequence at the end", "list:\n- |+\n  first\n", kKey5,
       "list:\n- |+\n  first\nkeys:\n" + S},
      {"kept scalar with its blank lines", "notes: |+\n  first\n\n", kKey5,
       "notes: |+\n  first\n\nkeys:\n" + S},
      // A top level in braces takes the entry in braces.
      {"flow top level, keys a tilde", "{keys: ~}\n", kKey5, "{keys: {" + F5 + "}}\n"},
      {"flow top level, keys null before a pair", "{keys: null, a: 1}\n", kKey5,
       "{keys: {" + F5 + "}, a: 1}\n"},
      {"flow top level, keys with nothing after the colon", "{keys: , a: 1}\n", kKey5,
       "{keys: {" + F5 + "} , a: 1}\n"},
      {"flow top level, keys an explicit key alone", "{? keys}\n", kKey5,
       "{? keys: {" + F5 + "}}\n"},
      // An entry that only a merge gives gets an explicit one, which wins; the merged mapping
      // stays as it was.
      {"entry only through a merge",
       "base: &b\n  5:\n    icon: merged.png\nkeys:\n  <<: *b\n  1:\n    icon: a\n", kKey5,
       "base: &b\n  5:\n    icon: merged.png\nkeys:\n  <<: *b\n  1:\n    icon: a\n" + S},
      {"keys that are only a merge", "base: &b {5: {icon: m}, 6: {icon: n}}\nkeys:\n  <<: *b\n",
       kKey5, "base: &b {5: {icon: m}, 6: {icon: n}}\nkeys:\n  <<: *b\n" + S},
  };
  for (const auto& c : cases) expectPlaced(c);
}

// Files the daemon reads that a key must go into: keys written as numbers with a fraction, a
// last value folded without a final line break, a `keys: {}` line inside another value.
TEST(PlaceKeyEntry, ValidFilesTakeTheKey) {
  const keyEntry key3 = commandKey(3, "ls");
  const std::string k3 = "  3:\n    icon: myicon.png\n    command: \"ls\"\n";
  struct Case {
    const char* name;
    std::string config;
    keyEntry entry;
  };
  // These rows do not fix the resulting text: it must load and hold the key. A key written 5.7
  // counts as key 5, its fraction cut off, so choosing 5 meets an existing entry. In the last two
  // rows the first "keys: {}" stands at the start of a line but is part of the value of notes; the
  // one after it is the real section.
  const Case cases[] = {
      {"a key written 5.7, another chosen", "keys:\n  5.7:\n    icon: a\n", key3},
      {"a key written 5.7 is key 5", "keys:\n  5.7:\n    icon: a\n", kKey5},
      {"a key written 5.0 is key 5", "keys:\n  1: {icon: b}\n  5.0: {icon: a}\n", kKey5},
      {"a folded last value without a line break", "keys:\n  1:\n    icon: a\nnotes: >\n  folded",
       key3},
      {"no keys, a folded last value without a line break", "notes: >\n  folded", key3},
      {"no keys, a literal last value without a line break", "icons_dir: x\nnotes: |\n  lit", key3},
      {"a kept scalar ends the file without a line break", "notes: |+\n  first", key3},
      {"a tagged folded scalar with an indent ends the file", "notes: !!str >2\n   folded", key3},
      {"a folded last entry without a line break", "keys:\n  1:\n    command: >\n      folded",
       key3},
      {"keys: {} inside a quoted value", "notes: \"one\n\nkeys: {}\n  two\"\nkeys: {}\n", key3},
      {"keys: {} inside a flow value", "notes: [a,\nkeys: {}\n  ]\nkeys: {}\n", key3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = placeKeyEntry(c.config, c.entry, "/a/b/config.yaml");
    ASSERT_TRUE(got) << got.error().message();
    auto cfg = config::parseConfig(*got, "/a/b/config.yaml");
    // Keys is optional, so its presence is settled before anything is looked up in it.
    ASSERT_TRUE(cfg && cfg->Keys) << *got;
    EXPECT_TRUE(cfg->Keys->contains(c.entry.Index)) << *got;
  }
}

// What an edited key keeps beside its action (icon_true, icon_false, the poll section) is
// written in block and in flow form, and reads back as it was.
TEST(PlaceKeyEntry, KeptPartsOfAnEditedKeyReadBackAsTheyWere) {
  // The poll values are chosen to need quotes: "a: b" would read as a pair, and some readers take
  // yes for a boolean.
  PollConfig byModule;
  byModule.Module = "sys";
  byModule.Function = "mic muted";
  byModule.Params = std::map<std::string, std::string>{{"dev", "a: b"}};
  byModule.Match = "yes";
  // Params that are set but hold nothing, as opposed to params that are unset.
  PollConfig empty;
  empty.Params.emplace();  // "params: {}"
  struct Case {
    const char* name;
    keyEntry entry;
  };
  keyEntry command = commandKey(3, "toggle");
  command.IconTrue = "on.png";
  // Written bare, the leading "#" would start a comment and the icon would be lost.
  command.IconFalse = "#off.png";
  // The section has to exist before its fields are set, since an empty optional has nothing to
  // point to.
  command.Poll = PollConfig{};
  command.Poll->Command = "check \"it\"";
  command.Poll->Interval = "5s";
  keyEntry module =
      moduleKey(3, "slack", "set_status", std::map<std::string, std::string>{{"text", "x"}});
  module.Poll = byModule;
  // A poll section without settings is still a section and has to come back as one.
  keyEntry bare = commandKey(3, "ls");
  bare.Poll = PollConfig{};  // "poll: {}"
  keyEntry emptyParams = commandKey(3, "ls");
  emptyParams.Poll = empty;
  const Case cases[] = {{"a command key", command},
                        {"a module key polled by a function", module},
                        {"an empty poll section", bare},
                        {"a poll with empty params", emptyParams}};
  for (const Case& c : cases) {
    // Each of the four entries goes once into a block and once into braces, which makes eight
    // writes. The number 3 is free in both files.
    for (const std::string config : {"keys:\n  1:\n    icon: a\n", "keys: {1: {icon: a}}\n"}) {
      SCOPED_TRACE(std::string(c.name) + " in " + config);
      auto got = placeKeyEntry(config, c.entry, "/a/b/config.yaml");
      ASSERT_TRUE(got) << got.error().message();
      auto cfg = parseConfig(*got, "/a/b/config.yaml");
      ASSERT_TRUE(cfg && cfg->Keys && cfg->Keys->contains(3)) << *got;
      // Compares the whole key, so a lost or altered field anywhere in it fails.
      EXPECT_EQ(cfg->Keys->at(3), keyConfigOf(c.entry)) << *got;
      // Equality alone would also hold if both sides had dropped the section, so its presence is
      // checked separately.
      EXPECT_TRUE(cfg->Keys->at(3).Poll.has_value()) << *got;
    }
  }
}

// An edited key's own settings, which no question asks and the daemon does not read (a user's
// `label`, a merge), stay as they are written, after what the program writes.
TEST(PlaceKeyEntry, AnEditedKeyKeepsItsOwnSettings) {
  // Differs from the entries in the table in both icon and command, so the old values have to go
  // while label and extra remain.
  const keyEntry key5 = commandKey(5, "new");
  // The fields that the program writes come first, and the user's own follow in their old order
  // with their comments. The entry's own indentation is kept: where fields stand at six blanks,
  // the new lines do too. In braces a value over two lines is carried over with its line break,
  // and a merge stays a merge.
  const PlaceCase cases[] = {
      {"block lines, a comment and a nested value",
       "keys:\n  5:\n    icon: a\n    label: \"mine\"  # why\n    command: \"old\"\n"
       "    extra:\n      - 1\n  6: {icon: b}\n",
       key5,
       "keys:\n  5:\n    icon: myicon.png\n    command: \"new\"\n    label: \"mine\"  # why\n"
       "    extra:\n      - 1\n  6: {icon: b}\n"},
      {"the entry's own indentation", "keys:\n  5:\n      icon: a\n      label: x\n", key5,
       "keys:\n  5:\n      icon: myicon.png\n      command: \"new\"\n      label: x\n"},
      // An entry in braces stays in braces, its own settings written as they are.
      {"braces in a block of entries", "keys:\n  5: {icon: a, label: x, <<: {note: y}}\n", key5,
       "keys:\n  5: {icon: \"myicon.png\", command: \"new\", label: x, <<: {note: y}}\n"},
      {"braces over two lines in a block of entries", "keys:\n  5: {icon: a, label: [x,\n    y]}\n",
       key5, "keys:\n  5: {icon: \"myicon.png\", command: \"new\", label: [x,\n    y]}\n"},
      {"keys in braces", "keys: {5: {icon: a, label: [x, y]}}\n", key5,
       "keys: {5: {icon: \"myicon.png\", command: \"new\", label: [x, y]}}\n"},
  };
  for (const auto& c : cases) expectPlaced(c);

  // Where its text cannot be carried over as it is, the key is not written.
  for (const std::string config : {"keys:\n  5:\n    icon: a\n    ? label\n    : x\n"}) {
    SCOPED_TRACE(config);
    auto got = placeKeyEntry(config, key5, "/a/b/config.yaml");
    ASSERT_FALSE(got) << *got;
    // Compares up to the words shown; what the message says after them is left open.
    EXPECT_TRUE(got.error().message().starts_with(
        "key 5 not written, the file was left unchanged: its entry holds a setting"))
        << got.error().message();
  }
}

// Refusals say why in the file's own terms: its anchors, its entries and their lines.
TEST(PlaceKeyEntry, RefusalsSayWhyInTheFilesTerms) {
  struct Case {
    const char* name;
    std::string config;
    keyEntry entry;
    std::string why;
  };
  // Key 3 is the chosen one throughout, so the fixed beginning of the message is the same for each
  // row.
  const keyEntry key3 = commandKey(3, "ls");
  const Case cases[] = {
      {"the entry defines an anchor used elsewhere", "keys:\n  3: {icon: &i a}\n  4: {icon: *i}\n",
       key3, "key 3's entry defines the anchor \"i\" that line 3 uses"},
      {"two entries for one key", "keys:\n  3: {icon: a}\n  0x3: {icon: b}\n", key3,
       "keys holds two entries for key 3, \"3\" on line 2 and \"0x3\" on line 3"},
      {"two entries for one key in braces", "keys: {3: {icon: a}, 03: {icon: b}}\n", key3,
       "keys holds two entries for key 3, \"3\" on line 1 and \"03\" on line 1"},
      {"null keys with an anchor used elsewhere", "keys: &k !!null\nother: *k\n", key3,
       "keys defines the anchor \"k\" that line 2 uses"},
      {"keys tagged as null on braces", "keys: !!null {}\n", key3,
       "keys is tagged !!null, which its entries cannot have"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = placeKeyEntry(c.config, c.entry, "/a/b/config.yaml");
    ASSERT_FALSE(got) << *got;
    // The full message is compared here, unlike in the tests above that look for a part of it.
    EXPECT_EQ(got.error().message(), "key 3 not written, the file was left unchanged: " + c.why);
  }
}

// Files go under dir_ from the base class. Two of the tests list that directory and expect
// config.yaml alone, so nothing else may be put there beforehand.
class AppendKeyToConfig : public test::TempDirTest {};

// The entry written into whatever the file holds, through the write path every change takes.
Status writeKey(const std::string& path, const keyEntry& e) {
  // With any set, no text seen earlier is needed, and a filled slot can be written over. A failed
  // call becomes the returned error; any other outcome counts as written. The gap of zero is set
  // for these tests alone; the ones that call appendKeyToConfig directly use its default plan.
  auto out = appendKeyToConfig(path, e, Baseline{.any = true},
                               WritePlan{.settleGap = std::chrono::milliseconds(0)});
  if (!out) return fail(out.error());
  return {};
}

// The second write starts from the file the first one left, so both entries must be there in the
// order of writing.
TEST_F(AppendKeyToConfig, WritesTheFile) {
  const std::string path = dir_ + "/config.yaml";
  ASSERT_TRUE(replaceFile(path, kDefault));
  ASSERT_TRUE(writeKey(path, kKey5));
  ASSERT_TRUE(writeKey(path, kKey12));
  EXPECT_EQ(*readFile(path), kDefaultHead + "keys:\n" + S + S12);
}

TEST_F(AppendKeyToConfig, SameKeyTwiceLeavesOneEntry) {
  const std::string path = dir_ + "/config.yaml";
  ASSERT_TRUE(replaceFile(path, kDefault));
  ASSERT_TRUE(writeKey(path, kKey5));
  // Same number with another icon and command: the second write has to replace the first entry
  // instead of adding a second key 5.
  keyEntry again = commandKey(5, "say \"bye\"", "other.png");
  ASSERT_TRUE(writeKey(path, again));
  EXPECT_EQ(*readFile(path),
            kDefaultHead + "keys:\n  5:\n    icon: other.png\n    command: \"say \\\"bye\\\"\"\n");
}

TEST_F(AppendKeyToConfig, KeepsModeAndLink) {
  fs::create_directory(dir_ + "/dotfiles");
  const std::string real = dir_ + "/dotfiles/config.yaml";
  // The real file stands in a subdirectory and is reached through a link. Renaming a new file over
  // the given path would put it in the link's place and leave this one as it was.
  ASSERT_TRUE(replaceFile(real, kDefault));
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  // The target is relative, so it is resolved from the directory that holds the link and not from
  // the working directory.
  fs::create_symlink("dotfiles/config.yaml", dir_ + "/config.yaml");
  ASSERT_TRUE(writeKey(dir_ + "/config.yaml", kKey5));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/config.yaml"));
  EXPECT_EQ(*readFile(real), kDefaultHead + "keys:\n" + S);
  struct stat st {};
  ::stat(real.c_str(), &st);
  // The mask drops the bits for the file type and keeps the permissions, which must still be those
  // set before the write.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(AppendKeyToConfig, RefusalLeavesTheFileAlone) {
  const std::string path = dir_ + "/config.yaml";
  // Key 1 appears twice, so the text does not load and the write has to stop before it changes
  // anything.
  const std::string broken = "keys:\n  1:\n    icon: a\n  1:\n    icon: b\n";
  ASSERT_TRUE(replaceFile(path, broken));
  Status st = writeKey(path, kKey5);
  ASSERT_FALSE(st);
  EXPECT_EQ(*readFile(path), broken);
  // The listing shows that a refused write leaves no temporary file beside the configuration.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"config.yaml"});
}

// A path that cannot be read gives an error with its errno, and the write must not create what is
// missing.
TEST_F(AppendKeyToConfig, ReadFailureNamesNoPathAndWritesNothing) {
  struct Case {
    const char* name;
    std::string path;
    int errnoKind;
  };
  fs::create_directory(dir_ + "/folder");
  // A missing folder gives the same ENOENT as a missing file. A folder in the file's place is
  // refused with EISDIR.
  const Case cases[] = {
      {"missing file", dir_ + "/missing.yaml", ENOENT},
      {"missing folder", dir_ + "/nope/config.yaml", ENOENT},
      {"a folder", dir_ + "/folder", EISDIR},
  };
  for (const auto& c : cases) {
    Status st = writeKey(c.path, kKey5);
    ASSERT_FALSE(st) << c.name;
    EXPECT_TRUE(st.error().message().starts_with("read config: ")) << st.error().message();
    EXPECT_TRUE(st.error().hasErrno(c.errnoKind)) << c.name << ": " << st.error().message();
    // The cause is dereferenced in the next check.
    ASSERT_NE(st.error().cause(), nullptr);
    // The message must be the prefix and the cause's text and nothing more, so no path can stand
    // between them.
    EXPECT_EQ(st.error().message(), "read config: " + st.error().cause()->message());
  }
  EXPECT_FALSE(fs::exists(dir_ + "/missing.yaml"));
  EXPECT_FALSE(fs::exists(dir_ + "/nope"));
}

TEST_F(AppendKeyToConfig, FileOverTheLoadersLimitIsNotRead) {
  const std::string path = dir_ + "/config.yaml";
  // One long comment and an empty mapping, 12 bytes over the limit: 2 for "# " and 10 for the
  // rest. The text would take the key if it were shorter, so its size is the reason for the
  // refusal.
  const std::string big = "# " + std::string(yaml::kMaxInputBytes, 'x') + "\nkeys: {}\n";
  ASSERT_TRUE(replaceFile(path, big));
  Status st = writeKey(path, kKey5);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("read config: ")) << st.error().message();
  EXPECT_TRUE(st.error().hasErrno(EFBIG)) << st.error().message();
  EXPECT_EQ(readFile(path)->size(), big.size());
}

// The dialogue saw the chosen slot one way; the file says otherwise when the key is written.
TEST_F(AppendKeyToConfig, SlotChangedSinceTheDialogueLoadedIt) {
  struct Case {
    const char* name;
    std::string seenFile;              // what the dialogue loaded
    std::string nowFile;               // what is in the file at write time
    std::vector<std::string> changes;  // empty: written
    std::string want;                  // the file afterwards when written
  };
  const std::string old5 = "  5:\n    icon: old.png\n    command: \"old\"\n";
  const std::string other5 = "  5:\n    icon: other.png\n    command: \"other\"\n";
  const std::string k1 = "  1:\n    icon: a\n";
  // The slot is compared by what it reads as. In the last row key 5 moved from block lines into
  // braces with the same values, so the write goes ahead and stays in braces. Other keys do not
  // count: a key 1 that appeared in the meantime is neither reported nor lost.
  const Case cases[] = {
      {"added", "keys: {}\n", "keys:\n" + other5, {"key 5 was added"}, ""},
      {"removed", "keys:\n" + old5, "keys:\n" + k1, {"key 5 was removed"}, ""},
      {"changed", "keys:\n" + old5, "keys:\n" + other5, {"key 5 was changed"}, ""},
      {"free and still free, another key added",
       "keys: {}\n",
       "keys:\n" + k1,
       {},
       "keys:\n" + k1 + S},
      {"occupied and the same, written differently",
       "keys:\n" + old5,
       "keys:\n  5: {icon: old.png, command: old}\n",
       {},
       "keys:\n  5: {icon: \"myicon.png\", command: \"open -a Firefox\"}\n"},
  };
  const std::string path = dir_ + "/config.yaml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(replaceFile(path, c.nowFile));
    auto out = appendKeyToConfig(path, kKey5, Baseline{c.seenFile});
    ASSERT_TRUE(out) << out.error().message();
    if (c.changes.empty()) {
      // The text of the first change is read when the check fails, which is when there is one.
      EXPECT_FALSE(*out) << (*out)->changes.front().text;
      EXPECT_EQ(*readFile(path), c.want);
    } else {
      ASSERT_TRUE(*out);
      std::vector<std::string> texts;
      for (const Change& ch : (*out)->changes) texts.push_back(ch.text);
      EXPECT_EQ(texts, c.changes);
      // The report carries the file as it was found at the time of the write, and the file itself
      // must still hold the same text.
      EXPECT_EQ((*out)->now.text, c.nowFile);
      EXPECT_EQ(*readFile(path), c.nowFile);
    }
  }
}

// Two writers confirming at the same instant: the second reads the first one's result.
TEST_F(AppendKeyToConfig, TwoWritersAtOnceKeepBothKeys) {
  const std::string path = dir_ + "/config.yaml";
  const keyEntry key10 = commandKey(10, "ten"), key20 = commandKey(20, "twenty");
  // Which thread gets in first varies from run to run, so the race is repeated from the default
  // file.
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(replaceFile(path, kDefault));
    std::atomic<int> ready{0};
    Status a, b;
    auto writer = [&](const keyEntry& e, Status& out) {
      // Each thread announces itself and then spins until the other has done so, so neither starts
      // its write before both are running.
      ++ready;
      while (ready.load() < 2) {
      }
      // Both pass the default text as what they saw, although the second to write finds the
      // other's key in the file. Its own slot is still free, so this is no conflict and both
      // writes must succeed.
      auto written = appendKeyToConfig(path, e, Baseline{kDefault});
      // The outcome is handed to the main thread, where a failed ASSERT can end the test; in here
      // it would end this function alone. A reported conflict counts as a failure too.
      if (!written) {
        out = fail(written.error());
      } else if (*written) {
        out = fail((*written)->changes.front().text);
      }
    };
    // std::thread copies its arguments, so the status to be filled has to be passed by std::ref.
    // Each thread writes its own status, and both are read after the joins.
    std::thread ta(writer, std::cref(key10), std::ref(a));
    std::thread tb(writer, std::cref(key20), std::ref(b));
    ta.join();
    tb.join();
    ASSERT_TRUE(a) << a.error().message();
    ASSERT_TRUE(b) << b.error().message();
    // Loads the file instead of comparing its text, since the order of the two keys depends on who
    // wrote first.
    auto loaded = config::parseConfig(*readFile(path), path);
    ASSERT_TRUE(loaded && loaded->Keys) << *readFile(path);
    EXPECT_TRUE(loaded->Keys->contains(10)) << *readFile(path);
    EXPECT_TRUE(loaded->Keys->contains(20)) << *readFile(path);
    // Two competing writers must not leave a temporary file behind either.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"config.yaml"});
  }
}

}  // namespace
}  // namespace keyloom::config
