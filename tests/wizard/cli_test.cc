/*
 * Runs the command-line parser over tables of argument lists and compares the resulting path,
 * switches, leftover arguments or error text, then checks the warning, version and usage texts
 * built for the user. The lists hold the arguments without the program name. Parsing goes left to
 * right and ends at the first argument that is no option, at "--", at a help flag or at an error,
 * so many rows differ just in the order of their arguments. A row's position in its table has no
 * effect on its result.
 */
#include "wizard/cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "wizard/version.h"

namespace keyloom::wizard {
namespace {

constexpr std::string_view kDefault = "/home/ann/.config/keyloom/config.yaml";

// Gives the parser the same fallback path in each test, so a result equal to kDefault means that
// no -config was taken.
Result<CommandLine> parse(const std::vector<std::string_view>& args) {
  return parseCommandLine(args, kDefault);
}

struct PathCase {
  std::vector<std::string_view> args;
  std::string_view cfgPath;
};

TEST(ParseCommandLine, ConfigPath) {
  // One dash and two are equal, and the value may follow "=" or be the next argument. The split is
  // at the first "=", so "-config=a=b" gives "a=b". An empty value is kept as an empty path and
  // does not fall back to the default. When the option is repeated, the last one wins.
  const PathCase cases[] = {
      {{}, kDefault},
      {{"-config", "a.yaml"}, "a.yaml"},
      {{"-config=a.yaml"}, "a.yaml"},
      {{"--config", "a.yaml"}, "a.yaml"},
      {{"--config=a.yaml"}, "a.yaml"},
      {{"-config="}, ""},
      {{"-config", ""}, ""},
      {{"-config=a=b"}, "a=b"},
      {{"-config", "a", "-config", "b"}, "b"},
      {{"-config=a", "--config", "b", "--config=c"}, "c"},
      // The value is the next argument whatever it looks like.
      {{"-config", "-h"}, "-h"},
      {{"-config", "--"}, "--"},
      {{"-config", "-"}, "-"},
      {{"-config", "--bogus"}, "--bogus"},
      // Parsing stops at the first non-option, at "-" and after "--".
      {{"extra", "-config", "b"}, kDefault},
      {{"-config", "a", "extra", "-config", "b"}, "a"},
      {{"-config", "a", "extra", "-bogus"}, "a"},
      {{"-", "-config", "b"}, kDefault},
      {{"--", "-config", "b"}, kDefault},
      {{"-config", "a", "--", "-bogus"}, "a"},
      {{"--", "-h"}, kDefault},
      {{"", "-bogus"}, kDefault},
  };
  for (const auto& c : cases) {
    // Adds the argument list to a failure message, since the rows share the same assertions.
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = parse(c.args);
    // ASSERT leaves the test here on an error, because reading r-> below needs a value.
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_FALSE(r->help);
    EXPECT_EQ(r->cfgPath, c.cfgPath);
  }
}

TEST(ParseCommandLine, Help) {
  // Help ends the parse with success at once: the unknown "-bogus" and the "-config" without a
  // value after it are not reported. An error that comes before the help flag still wins, as the
  // row {"-x", "-h"} of the Errors test shows.
  const std::vector<std::string_view> cases[] = {
      {"-h"},
      {"-help"},
      {"--h"},
      {"--help"},
      {"-h=1"},
      {"-help", "-bogus"},
      {"-config", "a", "-h"},
      {"-h", "-config"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto r = parse(args);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_TRUE(r->help);
  }
}

TEST(ParseCommandLine, Undo) {
  struct Case {
    std::vector<std::string_view> args;
    bool undo;
    std::string_view cfgPath;
  };
  // A switch is turned on by its bare name and takes a value through "=" alone. A later one
  // overrides an earlier one, so "-undo" followed by "-undo=false" ends up off. In the last row
  // "false" is a plain argument, so the "-config" after it is left unread and the default path
  // stays.
  const Case cases[] = {
      {{}, false, kDefault},
      {{"-undo"}, true, kDefault},
      {{"--undo"}, true, kDefault},
      {{"-undo", "-config", "a.yaml"}, true, "a.yaml"},
      {{"--config=a.yaml", "--undo"}, true, "a.yaml"},
      {{"-undo=true"}, true, kDefault},
      {{"-undo=1"}, true, kDefault},
      {{"-undo", "-undo=false"}, false, kDefault},
      // A switch takes no value from the next argument: parsing stops there.
      {{"-undo", "false", "-config", "a.yaml"}, true, kDefault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = parse(c.args);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->undo, c.undo);
    EXPECT_EQ(r->cfgPath, c.cfgPath);
  }
}

struct ErrorCase {
  std::vector<std::string_view> args;
  std::string_view message;
};

TEST(ParseCommandLine, Errors) {
  // Messages name an option with one dash and without its value, so "--x=1" is reported as "-x";
  // bad syntax instead repeats the argument as typed. Names must match exactly, including case:
  // neither "-Config" nor the prefix "-conf" is taken for "-config". Three dashes or an empty
  // name, as in "-=a", are syntax errors rather than unknown options.
  const ErrorCase cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"-Config", "a"}, "flag provided but not defined: -Config"},
      {{"-conf", "a"}, "flag provided but not defined: -conf"},
      {{"-configx=a"}, "flag provided but not defined: -configx"},
      {{"-hh"}, "flag provided but not defined: -hh"},
      {{"-ü"}, "flag provided but not defined: -ü"},
      {{"-config", "a", "-x"}, "flag provided but not defined: -x"},
      {{"-x", "-h"}, "flag provided but not defined: -x"},
      {{"-config"}, "flag needs an argument: -config"},
      {{"--config"}, "flag needs an argument: -config"},
      {{"-config", "a", "-config"}, "flag needs an argument: -config"},
      {{"---config", "a"}, "bad flag syntax: ---config"},
      {{"---"}, "bad flag syntax: ---"},
      {{"-=a"}, "bad flag syntax: -=a"},
      {{"--=a"}, "bad flag syntax: --=a"},
      {{"-="}, "bad flag syntax: -="},
      {{"-version=yes"}, "invalid boolean value \"yes\" for -version: parse error"},
      {{"--version="}, "invalid boolean value \"\" for -version: parse error"},
      {{"-version", "-x"}, "flag provided but not defined: -x"},
      {{"-versions"}, "flag provided but not defined: -versions"},
      {{"-v"}, "flag provided but not defined: -v"},
      {{"-undo=yes"}, "invalid boolean value \"yes\" for -undo: parse error"},
      {{"-undo="}, "invalid boolean value \"\" for -undo: parse error"},
      {{"-undox"}, "flag provided but not defined: -undox"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = parse(c.args);
    // The streamed path is evaluated just when the assertion fails, which is when r does hold a
    // value.
    ASSERT_FALSE(r.has_value()) << r->cfgPath;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(ParseCommandLine, Version) {
  struct Case {
    std::vector<std::string_view> args;
    bool version;
    std::string_view cfgPath;
  };
  // Unlike help, -version does not end the parse: a later "-config a" still sets the path, and a
  // later unknown option is an error. In {"-config", "-version"} the second argument is used up as
  // the path, so the switch stays off.
  const Case cases[] = {
      {{"-version"}, true, kDefault},
      {{"--version"}, true, kDefault},
      {{"-version=true"}, true, kDefault},
      {{"-version=1"}, true, kDefault},
      {{"--version=T"}, true, kDefault},
      {{"-version=false"}, false, kDefault},
      {{"-version", "-version=0"}, false, kDefault},
      // A switch takes no value of its own: the next argument is read as usual.
      {{"-version", "-config", "a"}, true, "a"},
      {{"-config", "a", "--version"}, true, "a"},
      {{"-version", "extra"}, true, kDefault},
      {{"-config", "-version"}, false, "-version"},
      {{"extra", "-version"}, false, kDefault},
      {{"--", "-version"}, false, kDefault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = parse(c.args);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->version, c.version);
    EXPECT_EQ(r->cfgPath, c.cfgPath);
  }
}

// Everything after the point where parsing stops is kept to be named; "--" is no stray
// argument, "-" is.
TEST(ParseCommandLine, IgnoredArguments) {
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::string> ignored;
  };
  // The argument that stops the parse is kept along with those after it, except for the first
  // "--", which is dropped: {"--", "--"} leaves one "--". In the last row "--" is the value of
  // -config, so nothing is left over.
  const Case cases[] = {
      {{}, {}},
      {{"-config", "a"}, {}},
      {{"myconfig.yaml"}, {"myconfig.yaml"}},
      {{"extra", "-config", "b"}, {"extra", "-config", "b"}},
      {{"-config", "a", "x", "y"}, {"x", "y"}},
      {{"-"}, {"-"}},
      {{"-", "x"}, {"-", "x"}},
      {{"--"}, {}},
      {{"--", "--"}, {"--"}},
      {{"--", "-config", "b"}, {"-config", "b"}},
      {{""}, {""}},
      {{"-config", "--"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = parse(c.args);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->ignored, c.ignored);
  }
}

TEST(IgnoredArgumentsWarning, NamesEachQuoted) {
  struct Case {
    std::vector<std::string> ignored;
    std::string_view want;
  };
  // An empty list gives an empty text, so a caller can print the result without a check. One name
  // takes "argument", more take "arguments", and each name has quotes of its own, which keeps "b
  // c" readable as a single argument.
  const Case cases[] = {
      {{}, ""},
      {{"myconfig.yaml"},
       "warning: ignored argument \"myconfig.yaml\": a config file is chosen with -config PATH, "
       "before any other argument\n"},
      {{"extra", "-config", "b c"},
       "warning: ignored arguments \"extra\" \"-config\" \"b c\": a config file is chosen with "
       "-config PATH, before any other argument\n"},
      // A name cannot move the cursor or end the line early.
      {{"a\nb\x1b[2J"},
       "warning: ignored argument \"a\\nb\\x1b[2J\": a config file is chosen with -config PATH, "
       "before any other argument\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ignoredArgumentsWarning(c.ignored), c.want);
  }
}

TEST(VersionText, TheProjectsVersion) {
  EXPECT_EQ(versionText(), "keyloom-init " + std::string(kVersion) + "\n");
  // MatchesRegex has to match the whole string, so three numbers with a suffix such as "-rc1"
  // would fail.
  EXPECT_THAT(std::string(kVersion), testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
}

TEST(UsageText, OptionsInOrderWithQuotedDefault) {
  struct Case {
    std::string_view program, defaultPath, want;
  };
  const Case cases[] = {
      {"keyloom-init", kDefault,
       "Usage of keyloom-init:\n"
       "  -config string\n"
       "    \tpath to config file (default \"/home/ann/.config/keyloom/config.yaml\")\n"
       "  -undo\n"
       "    \tput the config file back as it was before the wizard's last write to it\n"
       "  -version\n"
       "    \tprint the version and exit\n"},
      {"./build/keyloom-init", ".config/keyloom/config.yaml",
       "Usage of ./build/keyloom-init:\n"
       "  -config string\n"
       "    \tpath to config file (default \".config/keyloom/config.yaml\")\n"
       "  -undo\n"
       "    \tput the config file back as it was before the wizard's last write to it\n"
       "  -version\n"
       "    \tprint the version and exit\n"},
      {"k", "/tmp/a \"b\"\\c\n/keyloom/config.yaml",
       "Usage of k:\n"
       "  -config string\n"
       "    \tpath to config file (default \"/tmp/a \\\"b\\\"\\\\c\\n/keyloom/config.yaml\")\n"
       "  -undo\n"
       "    \tput the config file back as it was before the wizard's last write to it\n"
       "  -version\n"
       "    \tprint the version and exit\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usageText(c.program, c.defaultPath), c.want);
  }
}

}  // namespace
}  // namespace keyloom::wizard
