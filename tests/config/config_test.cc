/*
 * Checks how the configuration is found, read and judged: default paths from the environment, YAML
 * text turned into a Config, and loading from disk. Most tests are tables of small documents that
 * go to parseConfig, often through mustParse or parseError, and expect exact values or exact
 * messages, so a changed wording fails here. The parse tests work on text with a made-up path,
 * which supplies the folder for icons_dir and the file name in warnings; the LoadTest cases go
 * through Load and real paths. Where the daemon would refuse a file that the wizard can still
 * read, a warning is expected and not an error.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "config/config.h"
#include "support/default_config.h"
#include "support/temp_dir.h"

namespace keyloom::config {
namespace {

// Sets or unsets a variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into a string, because the pointer from getenv may no longer be
    // valid once the variable is changed.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that was set but empty comes back as empty, not as unset: old_ then holds an empty
  // string, which still counts as a value.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive the
  // object; the tests pass literals.
  const char* name_;
  // No value means the variable was not set before.
  std::optional<std::string> old_;
};

TEST(DefaultConfigPath, Table) {
  struct Case {
    // No value unsets the variable for the row, while "" sets it to an empty text; the table tries
    // both.
    std::optional<std::string> xdg, home;
    std::string want;
  };
  // An empty variable counts as unset: with XDG_CONFIG_HOME empty the path comes from HOME, and
  // with both empty it is relative. A relative XDG_CONFIG_HOME is taken as it stands, so cfg gives
  // cfg/keyloom/config.yaml, and a HOME of ~ is not expanded.
  const std::vector<Case> cases = {
      {"/tmp/cfg/", "/Users/ann", "/tmp/cfg/keyloom/config.yaml"},
      {std::nullopt, "/Users/ann", "/Users/ann/.config/keyloom/config.yaml"},
      {"", "/Users/ann", "/Users/ann/.config/keyloom/config.yaml"},
      {std::nullopt, std::nullopt, ".config/keyloom/config.yaml"},
      {"", "", ".config/keyloom/config.yaml"},
      {"cfg", "/Users/ann", "cfg/keyloom/config.yaml"},
      {std::nullopt, "/home/bob/", "/home/bob/.config/keyloom/config.yaml"},
      {std::nullopt, "~", "~/.config/keyloom/config.yaml"},
  };
  for (const auto& c : cases) {
    // Both objects end with the loop's body, so each row starts from the environment the test was
    // run with.
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(DefaultConfigPath(), c.want)
        << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

TEST(ModulesPath, Table) {
  // Only the folder of the given path counts. The file's own name is dropped, so other.yml and
  // config.yaml in /a/b share one registry, and an empty path stands for the current folder.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b/config.yaml", "/a/b/modules.yaml"},
      {"/a/b/other.yml", "/a/b/modules.yaml"},
      {"config.yaml", "modules.yaml"},
      {"my.yaml", "modules.yaml"},
      {"", "modules.yaml"},
      {"conf/config.yaml", "conf/modules.yaml"},
      {"/config.yaml", "/modules.yaml"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ModulesPath(in), want) << in;
}

// The folder /a/b shows up in the expected icon paths and the name config.yaml in the expected
// warnings, so a change here has to be carried into the tables.
constexpr const char* kPath = "/a/b/config.yaml";

// The ASSERT macros work only in functions that return void, so a failure is recorded with EXPECT
// and the test goes on with a default Config. Further failures below the first may be no more than
// its result.
Config mustParse(std::string_view text, const std::string& path = kPath) {
  auto r = parseConfig(text, path);
  EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? "" : r.error().message());
  return r ? *r : Config{};
}

// A text that parses gives "(loaded)", which is none of the expected messages, so an error that no
// longer comes shows up as a plain difference.
std::string parseError(std::string_view text) {
  auto r = parseConfig(text, kPath);
  return r ? "(loaded)" : r.error().message();
}

// Holds for texts parsed with kPath, whose folder the icons path contains. Keys must be absent and
// not just empty, since the two are told apart.
void expectDefaults(const Config& c, const std::string& what) {
  EXPECT_EQ(c.IconsDir, "/a/b/icons") << what;
  EXPECT_EQ(c.Brightness, 70) << what;
  EXPECT_EQ(c.Device.VendorID, 0x0FD9) << what;
  EXPECT_EQ(c.Device.ProductID, 0x00BA) << what;
  EXPECT_FALSE(c.Keys.has_value()) << what;
}

TEST(Parse, EmptyAndNullDocumentsGiveTheDefaults) {
  // A field with no value or with ~ counts as not written, at the top and inside device, so its
  // default stays. The last text is nothing but a byte order mark, which has to be skipped: read
  // as text, it would make the document a scalar and no longer an empty one.
  for (std::string_view text :
       {"", "# only comments\n# here\n", "~\n", "---\n",
        "icons_dir:\nbrightness: ~\ndevice: null\n",
        "device:\n  vendor_id:\n  product_id: ~\nkeys:\n", "\xEF\xBB\xBF"}) {
    expectDefaults(mustParse(text), std::string(text));
  }
}

TEST(Parse, TheDefaultFileGivesTheDefaults) {
  Config c = mustParse(test::defaultConfig("/a/b/icons"));
  EXPECT_EQ(c.IconsDir, "/a/b/icons");
  EXPECT_EQ(c.Brightness, 70);
  EXPECT_EQ(c.Device.VendorID, 0x0FD9);
  EXPECT_EQ(c.Device.ProductID, 0x00BA);
  // Here the result differs from that of an empty document: the default file gives keys that are
  // present but have no entries.
  ASSERT_TRUE(c.Keys.has_value());
  EXPECT_TRUE(c.Keys->empty());
}

TEST(Parse, IconsDirResolution) {
  // A relative value is joined to the file's folder and cleaned. A bare ~ is YAML's null and
  // leaves the default, while ~/pics is text and becomes a folder named ~. An empty quoted text is
  // a written value, so it resolves to /a/b itself and not to the default /a/b/icons.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"icons_dir: pics\n", "/a/b/pics"},
      {"icons_dir: ../pics\n", "/a/pics"},
      {"icons_dir: /srv/pics\n", "/srv/pics"},
      {"icons_dir: /srv//pics/\n", "/srv//pics/"},  // absolute stays exactly as written
      {"icons_dir: ''\n", "/a/b"},
      {"icons_dir: \"\"\n", "/a/b"},
      {"icons_dir: ~/pics\n", "/a/b/~/pics"},
      {"icons_dir: ~\n", "/a/b/icons"},
      {"icons_dir:\n", "/a/b/icons"},
      {"brightness: 1\n", "/a/b/icons"},
      {"icons_dir: 12\n", "/a/b/12"},
      {"icons_dir: \"my pics\"\n", "/a/b/my pics"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(mustParse(text).IconsDir, want) << text;
}

TEST(Parse, DefaultIconsDirOfARelativePathIsNotResolvedTwice) {
  // The default already contains the file's folder; resolving it again would turn conf/icons into
  // conf/conf/icons. A path such as kPath could not show this, because its default is absolute and
  // absolute values are left as they are.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"conf/config.yaml", "", "conf/icons"},
      {"conf/config.yaml", "icons_dir: pics\n", "conf/pics"},
      {"my.yaml", "", "icons"},
      {"my.yaml", "icons_dir: icons\n", "icons"},
      {".config/keyloom/config.yaml", "keys: {}\n", ".config/keyloom/icons"},
  };
  for (const auto& [path, text, want] : cases) {
    EXPECT_EQ(mustParse(text, path).IconsDir, want) << path << " " << text;
  }
}

TEST(Parse, Integers) {
  // Fractions are cut toward zero, so 70.9 gives 70. Brightness is not held to a range by the
  // parse: -5 comes through unchanged. A product id of 0 is a written value and does not bring
  // back the default, and a device with only one field keeps the default of the other.
  const std::vector<std::tuple<std::string, std::int64_t, std::uint16_t, std::uint16_t>> cases = {
      {"brightness: 70.9\n", 70, 0x0FD9, 0x00BA},
      {"brightness: -5\n", -5, 0x0FD9, 0x00BA},
      {"brightness: 0x20\n", 32, 0x0FD9, 0x00BA},
      {"device:\n  vendor_id: 65535\n  product_id: 0\n", 70, 65535, 0},
      {"device:\n  vendor_id: 0o17\n  product_id: 0b11\n", 70, 15, 3},
      {"device: {vendor_id: 1.9}\n", 70, 1, 0x00BA},
  };
  for (const auto& [text, bright, vendor, product] : cases) {
    Config c = mustParse(text);
    EXPECT_EQ(c.Brightness, bright) << text;
    EXPECT_EQ(c.Device.VendorID, vendor) << text;
    EXPECT_EQ(c.Device.ProductID, product) << text;
  }
}

TEST(Parse, Keys) {
  // The names theme and colour are fields the configuration does not know, and they must be passed
  // over without an error. Keys 40 and -1 lie outside the pad but stay in the result.
  const std::string text =
      "theme: dark\n"
      "keys:\n"
      "  0:\n"
      "    icon: 12\n"
      "    command: \"echo hi\"\n"
      "    icon_true: on.png\n"
      "    icon_false: off.png\n"
      "    colour: red\n"
      "    poll:\n"
      "      command: check\n"
      "      interval: 5s\n"
      "      match: ok\n"
      "      module: m\n"
      "      function: f\n"
      "      params: {a: 1}\n"
      "  0x1f:\n"
      "    module: slack\n"
      "    function: set_status\n"
      "    params:\n"
      "      emoji: \":x:\"\n"
      "      expiry: 60\n"
      "      text: ~\n"
      "  40:\n"
      "    icon: far.png\n"
      "  -1: {}\n"
      "  7:\n";
  Config c = mustParse(text);
  ASSERT_TRUE(c.Keys.has_value());
  std::vector<std::int64_t> numbers;
  for (const auto& [n, k] : *c.Keys) numbers.push_back(n);
  // The entries come out by number and not in the file's order: 0x1f is written second but follows
  // 7 as 31.
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{-1, 0, 7, 31, 40}));
  const KeyConfig& k0 = c.Keys->at(0);
  // The bare 12 is a number in YAML, yet a text field takes it as its text.
  EXPECT_EQ(k0.Icon, "12");
  EXPECT_EQ(k0.Command, "echo hi");
  EXPECT_EQ(k0.IconTrue, "on.png");
  EXPECT_EQ(k0.IconFalse, "off.png");
  ASSERT_TRUE(k0.Poll.has_value());
  EXPECT_EQ(k0.Poll->Command, "check");
  EXPECT_EQ(k0.Poll->Interval, "5s");
  EXPECT_EQ(k0.Poll->Match, "ok");
  EXPECT_EQ(k0.Poll->Module, "m");
  EXPECT_EQ(k0.Poll->Function, "f");
  EXPECT_EQ(k0.Poll->Params, (std::map<std::string, std::string>{{"a", "1"}}));
  // The params written under key 0 belong to its poll; they must not turn up on the entry itself.
  EXPECT_FALSE(k0.Params.has_value());
  const KeyConfig& k31 = c.Keys->at(31);
  EXPECT_EQ(k31.Module, "slack");
  EXPECT_EQ(k31.Function, "set_status");
  // Numbers become their text, and a param with a null value stays in the map with an empty text
  // instead of vanishing.
  EXPECT_EQ(k31.Params,
            (std::map<std::string, std::string>{{"emoji", ":x:"}, {"expiry", "60"}, {"text", ""}}));
  EXPECT_FALSE(k31.Poll.has_value());
  EXPECT_EQ(c.Keys->at(40).Icon, "far.png");
  // A number with nothing after it still makes an entry, with its fields empty.
  EXPECT_EQ(c.Keys->at(7).Icon, "");
}

// The rule is the same for keys and for poll: nothing or ~ means absent, while {} means present
// and empty.
TEST(Parse, EmptyAndAbsentKeysDiffer) {
  EXPECT_FALSE(mustParse("brightness: 1\n").Keys.has_value());
  EXPECT_FALSE(mustParse("keys:\n").Keys.has_value());
  EXPECT_FALSE(mustParse("keys: ~\n").Keys.has_value());
  auto empty = mustParse("keys: {}\n").Keys;
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  // The auto makes a copy of the field; a reference would point into the temporary Config, which
  // is gone at the end of this statement.
  auto poll = mustParse("keys: {1: {poll: {}}}\n").Keys->at(1).Poll;
  EXPECT_TRUE(poll.has_value());
  EXPECT_FALSE(mustParse("keys: {1: {poll: ~}}\n").Keys->at(1).Poll.has_value());
}

TEST(Parse, OnlyTheFirstDocumentCounts) {
  // The 9 of the second document must neither replace the 5 nor count as a repeated brightness,
  // and what stands in the third must not fail the parse.
  Config c = mustParse("brightness: 5\n---\nbrightness: 9\n---\n: : bad\n");
  EXPECT_EQ(c.Brightness, 5);
}

TEST(Parse, AliasesInKeys) {
  // The field common is unknown to the configuration, but its anchor has to work all the same. Key
  // 2 takes over the whole entry of key 1, including params that are themselves an alias, so the
  // params are reached through two steps.
  Config c = mustParse(
      "common: &p {emoji: \":x:\"}\n"
      "keys:\n"
      "  1: &k {module: slack, function: snooze, params: *p}\n"
      "  2: *k\n");
  ASSERT_EQ(c.Keys->size(), 2u);
  EXPECT_EQ(c.Keys->at(2).Function, "snooze");
  EXPECT_EQ(c.Keys->at(2).Params->at("emoji"), ":x:");
}

TEST(Parse, IntegerSpellingsAsTheDaemonReadsThem) {
  struct Case {
    std::string name, spelling;
    std::int64_t want;
  };
  // A leading 0 means octal only if the digits allow it: 010 is 8, but 08 and 09 are read as
  // decimal. Underscores drop out wherever these rows have them, and a sign may stand before the
  // prefix, as in -0x5, or after 0o and 0b. The tag !!int changes nothing about the value: !!int
  // 010 is still 8.
  const std::vector<Case> cases = {
      {"decimal", "10", 10},
      {"a plus sign", "+10", 10},
      {"a leading zero is octal", "010", 8},
      {"octal 017", "017", 15},
      {"08 is not octal", "08", 8},
      {"09 is not octal", "09", 9},
      {"0o", "0o10", 8},
      {"0O", "0O10", 8},
      {"0x", "0x1F", 31},
      {"0X", "0X1F", 31},
      {"0b", "0b101", 5},
      {"0B", "0B101", 5},
      {"an underscore inside", "1_0", 10},
      {"an underscore after the prefix", "0x_1F", 31},
      {"an underscore at the end", "5_", 5},
      {"two underscores", "1__0", 10},
      {"a negative hex", "-0x5", -5},
      {"a sign after 0o", "0o-5", -5},
      {"a sign after 0b", "0b-1", -1},
      {"a float cut toward zero", "5.0", 5},
      {"a fraction cut toward zero", "5.9", 5},
      {"the non-specific tag", "! 5", 5},
      {"tagged !!int", "!!int 010", 8},
      {"tagged !!int with underscores", "!!int 0x_1F", 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.spelling);
    // The same spelling is tried as a key, as the brightness and as a device id, and all have to
    // give the same number. A rule changed for one of these places alone fails here.
    Config asKey = mustParse("keys:\n  " + c.spelling + ": {icon: k.png}\n");
    ASSERT_TRUE(asKey.Keys.has_value());
    ASSERT_EQ(asKey.Keys->size(), 1u);
    EXPECT_EQ(asKey.Keys->begin()->first, c.want);
    EXPECT_EQ(mustParse("brightness: " + c.spelling + "\n").Brightness, c.want);
    // Device ids reach from 0 to 65535, so the negative rows would be errors there.
    if (c.want >= 0) {
      Config device =
          mustParse("device:\n  vendor_id: " + c.spelling + "\n  product_id: " + c.spelling + "\n");
      EXPECT_EQ(device.Device.VendorID, c.want);
      EXPECT_EQ(device.Device.ProductID, c.want);
    }
  }
}

TEST(Parse, InfinityAndNotANumberAreNoIntegers) {
  struct Case {
    std::string name, spelling, want;
  };
  // Infinity is treated as a number that does not fit, so it is out of range; not-a-number is
  // refused as no integer at all. The two messages therefore differ.
  const std::vector<Case> cases = {
      {"infinity", ".inf", "line 1: .inf is out of range"},
      {"minus infinity", "-.inf", "line 1: -.inf is out of range"},
      {"not a number", ".nan", "line 1: expected an integer, found number .nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(parseError("brightness: " + c.spelling + "\n").find(c.want), std::string::npos)
        << parseError("brightness: " + c.spelling + "\n");
    // For the key only the line in the error is checked, not the wording.
    EXPECT_NE(parseError("keys:\n  " + c.spelling + ": {}\n").find("line 2:"), std::string::npos);
  }
}

TEST(Parse, BinaryTextsReadAsTheirBytes) {
  struct Case {
    std::string name, value, want;
  };
  // Line breaks inside a block do not count: aGVs and bG8= on two lines decode like aGVsbG8= on
  // one, to hello.
  const std::vector<Case> cases = {
      {"one line", "!!binary aGVsbG8=", "hello"},
      {"two pads", "!!binary aGk=", "hi"},
      {"no pad", "!!binary YWJj", "abc"},
      {"a block of lines", "!!binary |\n      aGVs\n      bG8=\n", "hello"},
      {"empty", "!!binary ''", ""},
      {"quoted", "!!binary \"b24ucG5n\"", "on.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Warnings warnings;
    auto r = parseConfig("keys:\n  1:\n    icon: " + c.value + "\n", kPath, &warnings);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->Keys->at(1).Icon, c.want);
    // The text after << is built only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }
}

// Each row must still load: what the daemon refuses costs the wizard a warning and not the
// configuration.
TEST(Parse, WarningsForFilesTheDaemonRefuses) {
  struct Case {
    std::string name, text;
    std::vector<std::string> want;
    std::string icon;  // as the wizard still reads it
  };
  const std::string prefix = "warning: config.yaml line ";
  const std::string cannot = ": the daemon cannot read this file: ";
  const std::vector<Case> cases = {
      {"an ordinary file", "keys:\n  1: {icon: a.png}\n", {}, "a.png"},
      {"the 1.1 directive", "%YAML 1.1\n---\nkeys:\n  1: {icon: a.png}\n", {}, "a.png"},
      {"the 1.2 directive",
       "%YAML 1.2\n---\nkeys:\n  1: {icon: a.png}\n",
       {prefix + "1" + cannot + "it does not accept the directive %YAML 1.2"},
       "a.png"},
      {"!!int on a word",
       "keys:\n  1:\n    icon: !!int x\n",
       {prefix + "3" + cannot + "icon is tagged !!int but holds \"x\""},
       "x"},
      {"!!bool yes",
       "keys:\n  1:\n    icon: !!bool yes\n",
       {prefix + "3" + cannot + "icon is tagged !!bool but holds \"yes\""},
       "yes"},
      {"!!null on a word",
       "keys:\n  1:\n    icon: !!null x\n",
       {prefix + "3" + cannot + "icon is tagged !!null but holds \"x\""},
       ""},
      {"!!float on a word",
       "keys:\n  1:\n    command: !!float x\n",
       {prefix + "3" + cannot + "command is tagged !!float but holds \"x\""},
       ""},
      {"!!timestamp on a word",
       "keys:\n  1:\n    icon: !!timestamp x\n",
       {prefix + "3" + cannot + "icon is tagged !!timestamp but holds \"x\""},
       "x"},
      {"tags that fit",
       "keys:\n  1:\n    icon: !!int 5\n    command: !!timestamp 2001-12-14\n",
       {},
       "5"},
      {"invalid !!binary",
       "keys:\n  1:\n    icon: !!binary not*base64\n",
       {prefix + "3" + cannot +
        "icon is tagged !!binary but holds \"not*base64\", which is not "
        "base64"},
       "not*base64"},
      {"the \\/ escape",
       "keys:\n  1:\n    icon: \"a\\/b.png\"\n",
       {prefix + "3" + cannot + "it does not accept the escape \\/ in a double-quoted text"},
       "a/b.png"},
      {"an escaped backslash before a slash",
       "keys:\n  1:\n    icon: \"a\\\\/b.png\"\n",
       {},
       "a\\/b.png"},
      {"the \\/ escape on a later line of the text",
       "keys:\n  1:\n    icon: \"a\n      \\/b.png\"\n",
       {prefix + "4" + cannot + "it does not accept the escape \\/ in a double-quoted text"},
       "a /b.png"},
      {"a param's name that is not a word",
       "keys:\n  1:\n    params: {\"a\\eb\": !!int x}\n",
       {prefix + "3" + cannot + "\"a\\x1bb\" is tagged !!int but holds \"x\""},
       ""},
      {"a byte order mark at the start of a later line",
       "keys:\n  1:\n    icon: a\n\xEF\xBB\xBF# c\n",
       {prefix + "4" + cannot + "it does not accept a byte order mark after the start of the file"},
       "a"},
      {"a byte order mark at the start of the file",
       "\xEF\xBB\xBFkeys:\n  1:\n    icon: a\n",
       {},
       "a"},
      {"an empty tagged value before a comma and another entry",
       "keys: {1: {icon: x, command: !!str, icon_true: y}}\n",
       {prefix + "1" + cannot + "it reads the comma after the tag !!str as part of the tag"},
       "x"},
      {"the same over several lines",
       "keys: {\n  1: {icon: x,\n    command: !!str,\n    !!str : bar,\n  }}\n",
       {prefix + "3" + cannot + "it reads the comma after the tag !!str as part of the tag"},
       "x"},
      {"an empty tagged value before the end of the braces",
       "keys: {1: {icon: x, command: !!str,\n  }}\n",
       {},
       "x"},
      {"several, in the file's order",
       "%YAML 1.2\n---\nicons_dir: \"\\/x\"\nkeys:\n  1:\n    icon: !!bool x\n",
       {prefix + "1" + cannot + "it does not accept the directive %YAML 1.2",
        prefix + "3" + cannot + "it does not accept the escape \\/ in a double-quoted text",
        prefix + "6" + cannot + "icon is tagged !!bool but holds \"x\""},
       "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Warnings warnings;
    auto r = parseConfig(c.text, kPath, &warnings);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The whole lists are compared, so a warning too many or in another order fails as well.
    EXPECT_EQ(warnings, c.want);
    EXPECT_EQ(r->Keys->at(1).Icon, c.icon);
  }
}

TEST(Parse, WarningsForKeysThePadDoesNotHave) {
  struct Case {
    std::string name, text;
    std::vector<std::string> want;
  };
  const std::string prefix = "warning: config.yaml line ";
  const std::vector<Case> cases = {
      {"keys 0 and 31", "keys:\n  0: {icon: a.png}\n  31: {icon: b.png}\n", {}},
      {"key 40",
       "keys:\n  1: {icon: a.png}\n  40: {icon: b.png}\n",
       {prefix + "3: key 40 is not shown: the pad has keys 0 to 31"}},
      {"32, -1 and a hexadecimal 0x40, in the file's order",
       "keys:\n  0x40: {}\n  -1: {}\n  32: {}\n",
       {prefix + "2: key 64 is not shown: the pad has keys 0 to 31",
        prefix + "3: key -1 is not shown: the pad has keys 0 to 31",
        prefix + "4: key 32 is not shown: the pad has keys 0 to 31"}},
      {"after the daemon's own",
       "keys:\n  40: {}\n  1:\n    icon: !!int x\n",
       {prefix + "4: the daemon cannot read this file: icon is tagged !!int but holds \"x\"",
        prefix + "2: key 40 is not shown: the pad has keys 0 to 31"}},
      {"once for a merged key given again",
       "base: &b\n  40: {}\nkeys:\n  <<: *b\n  40: {icon: x.png}\n",
       {prefix + "5: key 40 is not shown: the pad has keys 0 to 31"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Warnings warnings;
    auto r = parseConfig(c.text, kPath, &warnings);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(warnings, c.want);
  }
}

TEST(Parse, Merges) {
  struct Case {
    std::string name, text;
    std::map<std::int64_t, std::string> icons;  // key number to icon
    // This is the default brightness, so rows that do not set one can leave it out.
    std::int64_t brightness = 70;
  };
  // What is written in a mapping beats what is merged into it, wherever the << stands, and keys
  // are compared as numbers: 010 is 8 and beats the merged 8. Among merged mappings the earlier
  // one wins, so [*a, *b] gives key 5 the icon from-a. Two << lines in one mapping are no repeated
  // key and follow the same order, which gives key 7 the icon a.
  const std::vector<Case> cases = {
      {"in keys",
       "base: &base {1: {icon: one}, 2: {icon: two}}\n"
       "keys:\n  <<: *base\n  3: {icon: three}\n",
       {{1, "one"}, {2, "two"}, {3, "three"}}},
      {"in an entry",
       "common: &c {icon: shared, command: ls}\n"
       "keys:\n  4:\n    <<: *c\n    command: pwd\n",
       {{4, "shared"}}},
      {"a sequence of merges, the earlier mapping winning",
       "a: &a {5: {icon: from-a}}\nb: &b {5: {icon: from-b}, 6: {icon: six}}\n"
       "keys:\n  <<: [*a, *b]\n",
       {{5, "from-a"}, {6, "six"}}},
      {"explicit keys win over merged ones, whatever their spelling",
       "d: &d {8: {icon: merged}, 9: {icon: nine}}\n"
       "keys:\n  010: {icon: written}\n  <<: *d\n",
       {{8, "written"}, {9, "nine"}}},
      {"explicit fields win in an entry",
       "e: &e {icon: merged}\nkeys:\n  1: {<<: *e, icon: written}\n",
       {{1, "written"}}},
      {"at the root", "d: &d {brightness: 30}\n<<: *d\nkeys: {1: {icon: a}}\n", {{1, "a"}}, 30},
      {"the root's own field wins", "d: &d {brightness: 30}\n<<: *d\nbrightness: 40\n", {}, 40},
      {"a key repeated only through merges is no repeated key",
       "a: &a {7: {icon: a}}\nb: &b {7: {icon: b}}\nkeys:\n  <<: *a\n  <<: *b\n",
       {{7, "a"}}},
      {"merges nest",
       "x: &x {icon: deep}\ny: &y {<<: *x, command: ls}\nkeys:\n  2: {<<: *y}\n",
       {{2, "deep"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config cfg = mustParse(c.text);
    // Reduces the result to key numbers and icons. Without keys the map stays empty, which is what
    // the row that sets only a brightness expects.
    std::map<std::int64_t, std::string> icons;
    if (cfg.Keys) {
      for (const auto& [n, k] : *cfg.Keys) icons[n] = k.Icon;
    }
    EXPECT_EQ(icons, c.icons);
    EXPECT_EQ(cfg.Brightness, c.brightness);
  }
}

TEST(Parse, MergedEntriesKeepEveryField) {
  // Merges happen here at two depths, in the entry and in its poll. Merged and written fields have
  // to add up: the poll gets command and interval from its anchor and keeps its own match.
  Config c = mustParse(
      "common: &c {module: slack, function: snooze, params: {m: 10}}\n"
      "poll: &p {command: check, interval: 5s}\n"
      "keys:\n"
      "  1: {<<: *c, icon: a, poll: {<<: *p, match: ok}}\n");
  const KeyConfig& k = c.Keys->at(1);
  EXPECT_EQ(k.Module, "slack");
  EXPECT_EQ(k.Function, "snooze");
  EXPECT_EQ(k.Params, (std::map<std::string, std::string>{{"m", "10"}}));
  ASSERT_TRUE(k.Poll.has_value());
  EXPECT_EQ(k.Poll->Command, "check");
  EXPECT_EQ(k.Poll->Interval, "5s");
  EXPECT_EQ(k.Poll->Match, "ok");
}

// Only a plain << merges; in quotes it is ordinary text, and the place where it stands decides
// whether that is an error.
TEST(Parse, AQuotedMergeKeyIsAnOrdinaryKey) {
  // Under keys it is a key that is not a number.
  EXPECT_EQ(parseError("d: &d {1: {icon: a}}\nkeys:\n  \"<<\": *d\n"),
            "parse config: yaml: unmarshal errors:\n  line 3: expected an integer key, found "
            "text \"<<\"");
  // In an entry it is a field the entry does not have.
  Config c = mustParse("d: &d {icon: a}\nkeys:\n  1: {'<<': *d}\n");
  // A merge would have put the icon a here; the empty icon shows that the field was passed over.
  EXPECT_EQ(c.Keys->at(1).Icon, "");
}

TEST(Parse, AMergeBombStopsAtTheWorkBudget) {
  std::string text = "a: &a {icon: x, command: y}\n";
  std::string prev = "a";
  // Each level merges the one before it ten times: l0 is {<<: [*a, *a, ...]}, l1 lists l0 ten
  // times, and so on. After 14 levels a text of about a thousand characters stands for 10^14
  // merges of a, so without a limit on the work this test would not end in any useful time.
  for (int level = 0; level < 14; ++level) {
    std::string name = fmt::format("l{}", level);
    text += name + ": &" + name + " {<<: [";
    for (int i = 0; i < 10; ++i) text += (i ? ", *" : "*") + prev;
    text += "]}\n";
    prev = name;
  }
  text += "keys:\n  1: {<<: *" + prev + "}\n";
  EXPECT_EQ(parseError(text), "parse config: yaml: document contains excessive aliasing");
}

TEST(Parse, BadMergesAreErrors) {
  // The value of a merge has to be a mapping or a list of mappings; a bare number stops the load
  // with an error that names the line of the <<.
  EXPECT_EQ(parseError("keys:\n  <<: 5\n"),
            "parse config: yaml: unmarshal errors:\n  line 2: map merge requires a mapping or a "
            "sequence of mappings as the value");
}

TEST(Parse, ANullKeyUnderKeysIsDropped) {
  // A key can be null as ~, as the word null or as an empty ? entry. Such an entry has no number
  // and is left out without an error, unlike a key that is a word, and the entries beside it must
  // survive.
  for (std::string_view text :
       {"keys:\n  ~: {icon: a}\n  1: {icon: b}\n", "keys:\n  null: {icon: a}\n  1: {icon: b}\n",
        "keys: {? , 1: {icon: b}}\n"}) {
    SCOPED_TRACE(text);
    Config c = mustParse(text);
    ASSERT_TRUE(c.Keys.has_value());
    EXPECT_EQ(c.Keys->size(), 1u);
    EXPECT_EQ(c.Keys->at(1).Icon, "b");
  }
}

TEST(Parse, Errors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"keys:\n  1:\n    icon: a\n  1:\n    icon: b\n",
       "parse config: yaml: unmarshal errors:\n"
       "  line 4: mapping key \"1\" already defined at line 2"},
      {"brightness: 1\nicons_dir: x\nbrightness: 2\n",
       "parse config: yaml: unmarshal errors:\n"
       "  line 3: mapping key \"brightness\" already defined at line 1"},
      {"keys:\n  3:\n    icon: a\n    icon: b\n",
       "parse config: yaml: unmarshal errors:\n"
       "  line 4: mapping key \"icon\" already defined at line 3"},
      {"brightness: bright\n",
       "parse config: yaml: unmarshal errors:\n  line 1: expected an integer, found text "
       "\"bright\""},
      {"brightness: true\n",
       "parse config: yaml: unmarshal errors:\n  line 1: expected an integer, found boolean "
       "true"},
      {"device:\n  vendor_id: 65536\n",
       "parse config: yaml: unmarshal errors:\n  line 2: 65536 is out of range (0 to 65535)"},
      {"device:\n  product_id: -1\n",
       "parse config: yaml: unmarshal errors:\n  line 2: -1 is out of range (0 to 65535)"},
      {"device: [1, 2]\n",
       "parse config: yaml: unmarshal errors:\n  line 1: expected a mapping, found a sequence"},
      {"keys:\n  one:\n    icon: a\n",
       "parse config: yaml: unmarshal errors:\n  line 2: expected an integer key, found text "
       "\"one\""},
      {"keys: [a]\n",
       "parse config: yaml: unmarshal errors:\n  line 1: expected a mapping, found a sequence"},
      {"keys:\n  1: a.png\n",
       "parse config: yaml: unmarshal errors:\n  line 2: expected a mapping, found text "
       "\"a.png\""},
      {"keys:\n  1:\n    icon: [a]\n    params: x\n",
       "parse config: yaml: unmarshal errors:\n"
       "  line 3: expected a text value, found a sequence\n"
       "  line 4: expected a mapping, found text \"x\""},
      {"just text\n",
       "parse config: yaml: unmarshal errors:\n  line 1: expected a mapping, found text \"just "
       "text\""},
      {"brightness: [1\n",
       "parse config: yaml: line 2: did not find expected ',' or ']' (while parsing a flow "
       "sequence at line 1)"},
      {"a: b: c\n", "parse config: yaml: line 1: mapping values are not allowed in this context"},
      // Problems all over the document come together, in order.
      {"brightness: x\ndevice:\n  vendor_id: 70000\nkeys:\n  2: {}\n  2: {}\n",
       "parse config: yaml: unmarshal errors:\n"
       "  line 1: expected an integer, found text \"x\"\n"
       "  line 3: 70000 is out of range (0 to 65535)\n"
       "  line 6: mapping key \"2\" already defined at line 5"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parseError(text), want) << text;
}

TEST(Parse, FailureKeepsTheReaderErrorAsCause) {
  auto r = parseConfig("brightness: x\n", kPath);
  ASSERT_FALSE(r.has_value());
  // This has to be an ASSERT, since the next line goes through the pointer. The cause starts with
  // "yaml:" because "parse config:" belongs to the outer error only.
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_TRUE(r.error().cause()->message().starts_with("yaml: unmarshal errors:"));
}

class LoadTest : public test::TempDirTest {};

// The icons folder lands under the temporary folder, which shows that the path given to Load is
// also the one used for resolving.
TEST_F(LoadTest, ReadsTheFileAndResolvesAgainstItsFolder) {
  std::string path = write("config.yaml", "icons_dir: pics\nkeys:\n  3: {command: ls}\n");
  auto r = Load(path);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->IconsDir, dir_ + "/pics");
  EXPECT_EQ(r->Keys->at(3).Command, "ls");
}

TEST_F(LoadTest, MissingFileIsAReadError) {
  std::string path = dir_ + "/none/config.yaml";
  auto r = Load(path);
  ASSERT_FALSE(r.has_value());
  // The path appears twice: quoted in the outer part of the message and bare in the part about the
  // failed open.
  EXPECT_EQ(r.error().message(),
            "read config \"" + path + "\": open " + path + ": no such file or directory");
  // The error must still be recognizable as a missing file after the outer message was added, so
  // that a caller need not compare texts.
  EXPECT_TRUE(r.error().notExist());
}

TEST_F(LoadTest, FolderIsAReadError) {
  auto r = Load(dir_);
  ASSERT_FALSE(r.has_value());
  // The message says read where a missing file says open: a folder can be opened for reading, and
  // only the read itself fails.
  EXPECT_EQ(r.error().message(), "read config \"" + dir_ + "\": read " + dir_ + ": is a directory");
}

TEST_F(LoadTest, EndlessDeviceIsRefusedNotReadForever) {
  // This device delivers bytes without end, so reading up to the end of the file would not return.
  // The refusal has to rest on the kind of file, before its content is read.
  auto r = Load("/dev/zero");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "read config \"/dev/zero\": open /dev/zero: not a regular file but a character device");
}

TEST_F(LoadTest, PathIsQuotedWithEscapes) {
  // The name holds a real newline, which must appear as \n in the quoted part so that it does not
  // break the message there. The check stops after the quoted path and leaves the rest of the
  // message open.
  auto r = Load(dir_ + "/missing\n.yaml");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with("read config \"" + dir_ + "/missing\\n.yaml\": "))
      << r.error().message();
}

TEST_F(LoadTest, SyntaxErrorIsAParseError) {
  // The file can be read but its brace is not closed, so the message must start with "parse
  // config" and not "read config". The line number is left open.
  auto r = Load(write("config.yaml", "keys: {\n"));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with("parse config: yaml: line ")) << r.error().message();
}

}  // namespace
}  // namespace keyloom::config
