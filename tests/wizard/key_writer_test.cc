/*
 * Pins down, byte for byte, how a new key entry becomes YAML and gets into a configuration file.
 * The tests climb three levels: renderKeySnippet makes the lines of one entry, placeKeyEntry works
 * them into a configuration text in memory, and appendKeyToConfig does so in a file on disk. The
 * shared constants pair an entry with its expected lines (kKey5 with S, kKey12 with S12), and
 * expected files are glued together from them.
 */
#include "wizard/key_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "base/file.h"

namespace keyloom::wizard {
namespace {

namespace fs = std::filesystem;

keyEntry commandKey(std::int64_t index, std::string command, std::string icon = "myicon.png") {
  keyEntry e;
  e.Index = index;
  e.Icon = std::move(icon);
  e.Command = std::move(command);
  return e;
}

// The params are optional so that a case can tell a key with none from one with an empty map; both
// are expected to render without a params line.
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

const keyEntry kKey5 = commandKey(5, "open -a Firefox");
// The two-blank indent makes the snippet a child of a top-level keys line, so it can follow that
// line as it is. The icon is written bare, the command in double quotes.
const std::string S =
    "  5:\n"
    "    icon: myicon.png\n"
    "    command: \"open -a Firefox\"\n";
// Params come out in key order (emoji, expiry, text) although kKey12 lists text before expiry,
// because std::map sorts them.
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

const std::string kDefaultHead =
    "# keyloom configuration\n"
    "icons_dir: /a/b/icons\n"
    "brightness: 70\n"
    "\n"
    "device:\n"
    "  vendor_id: 0x0fd9\n"
    "  product_id: 0x00ba\n"
    "\n";
// Must stay below kDefaultHead: objects at namespace scope in one source file are initialised from
// top to bottom, and this one copies from the other.
const std::string kDefault = kDefaultHead + "keys: {}\n";

TEST(RenderKeySnippet, Lines) {
  struct Case {
    const char* name;
    keyEntry entry;
    std::string want;
  };
  // Module stays unset here, so the entry is a command key in spite of its Function and Params.
  // The next entry has both Module and Command, and there Module wins.
  keyEntry commandWithModuleFields = commandKey(3, "ls");
  commandWithModuleFields.Function = "set_status";
  commandWithModuleFields.Params = std::map<std::string, std::string>{{"a", "b"}};
  keyEntry moduleWithCommand = moduleKey(4, "m", "f", std::nullopt);
  moduleWithCommand.Command = "ignored";
  // In the byte-order case Zeta precedes emoji because 'Z' is 0x5A and 'e' is 0x65. An empty icon
  // still leaves the blank after its colon, while an empty command is written as a pair of quotes.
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

struct PlaceCase {
  const char* name;
  std::string config;
  keyEntry entry;
  std::string want;
};

// An ASSERT in a helper returns from the helper alone, so a failed case does not stop the ones
// after it. It has to come before the comparison, since *got needs a result to be there.
void expectPlaced(const PlaceCase& c) {
  auto got = placeKeyEntry(c.config, c.entry, "/a/b/config.yaml");
  ASSERT_TRUE(got) << c.name << ": " << got.error().message();
  EXPECT_EQ(*got, c.want) << c.name;
}

TEST(PlaceKeyEntry, WorkedResults) {
  const std::string afterFirst = kDefaultHead + "keys:\n" + S;
  // Holds sequences such as $0 and ${x} that a substitution template would expand. Three cases
  // send it through the three ways of placing a key: over an empty mapping, at the end of a block,
  // and under a new keys line.
  const std::string dollars = "echo $0 \\1 ${x} {} \\\\ $$";
  const std::string dollarsLine = "    command: \"" + dollars + "\"\n";
  const keyEntry dollarKey = commandKey(5, dollars);
  const std::string D = "  5:\n    icon: myicon.png\n" + dollarsLine;
  // Blank lines after an empty mapping shrink to one before a following section and to none at the
  // end of the text: two empty lines before brightness become one, and lines holding only blanks
  // or tabs count as empty too.
  const PlaceCase cases[] = {
      {"default file", kDefault, kKey5, afterFirst},
      {"then key 12", afterFirst, kKey12, afterFirst + S12},
      {"empty mapping before a section", "keys: {}\nbrightness: 70\n", kKey5,
       "keys:\n" + S + "\nbrightness: 70\n"},
      {"two empty lines before a section", "keys: {}\n\n\nbrightness: 70\n", kKey5,
       "keys:\n" + S + "\nbrightness: 70\n"},
      {"blank lines with spaces before a section", "keys: {}  \n \t\n\nbrightness: 70\n", kKey5,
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
      {"comment after the braces", "keys: {}   # none yet\n", kKey5,
       "keys: {}   # none yet\n\nkeys:\n" + S},
      {"blank inside the braces", "keys: { }\n", kKey5, "keys: { }\n\nkeys:\n" + S},
      {"non-empty flow mapping", "keys: {1: {icon: a}}\n", kKey5,
       "keys: {1: {icon: a}}\n\nkeys:\n" + S},
      {"two documents", "keys: {}\n---\nkeys: {}\n", kKey5, "keys:\n" + S + "\n---\nkeys:\n" + S},
      {"dollars and backslashes, case 1", "keys: {}\n", dollarKey, "keys:\n" + D},
      {"dollars and backslashes, case 2", "keys:\n  1:\n    icon: a\n", dollarKey,
       "keys:\n  1:\n    icon: a\n" + D},
      {"dollars and backslashes, case 3", "brightness: 70\n", dollarKey,
       "brightness: 70\n\nkeys:\n" + D},
  };
  for (const auto& c : cases) expectPlaced(c);
}

class AppendKeyToConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/keyloom-writer-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(AppendKeyToConfig, WritesTheFile) {
  const std::string path = dir_ + "/config.yaml";
  ASSERT_TRUE(replaceFile(path, kDefault));
  ASSERT_TRUE(appendKeyToConfig(path, kKey5));
  // The first call has already turned the empty mapping into a block, so this one has to add its
  // lines after key 5 instead of replacing the braces.
  ASSERT_TRUE(appendKeyToConfig(path, kKey12));
  EXPECT_EQ(*readFile(path), kDefaultHead + "keys:\n" + S + S12);
}

TEST_F(AppendKeyToConfig, ReadFailureNamesNoPathAndWritesNothing) {
  struct Case {
    const char* name;
    std::string path;
    int errnoKind;
  };
  fs::create_directory(dir_ + "/folder");
  const Case cases[] = {
      {"missing file", dir_ + "/missing.yaml", ENOENT},
      {"missing folder", dir_ + "/nope/config.yaml", ENOENT},
      {"a folder", dir_ + "/folder", EISDIR},
  };
  for (const auto& c : cases) {
    Status st = appendKeyToConfig(c.path, kKey5);
    ASSERT_FALSE(st) << c.name;
    EXPECT_TRUE(st.error().message().starts_with("read config: ")) << st.error().message();
    EXPECT_TRUE(st.error().hasErrno(c.errnoKind)) << c.name << ": " << st.error().message();
    // Guards the dereference on the next line, where the whole message must be the prefix plus the
    // cause's own message.
    ASSERT_NE(st.error().cause(), nullptr);
    EXPECT_EQ(st.error().message(), "read config: " + st.error().cause()->message());
  }
  EXPECT_FALSE(fs::exists(dir_ + "/missing.yaml"));
  EXPECT_FALSE(fs::exists(dir_ + "/nope"));
}

}  // namespace
}  // namespace keyloom::wizard
