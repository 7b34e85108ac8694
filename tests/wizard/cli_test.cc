/*
 * Pins down what the wizard makes of its command line, largely through tables of argument lists
 * with the expected result. parse() hands the arguments to parseCommandLine with a fixed default
 * path, and the tests then look at the path, the switches, the ignored arguments or the error
 * text. Others cover the warning, version and usage texts and the flags that answer the wizard's
 * questions. Those answers pass two stages: parseCommandLine judges the arguments alone, then
 * checkGivenAnswers compares them with the module registry, the keys already bound and whether
 * standard input is a terminal.
 */
#include "wizard/cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "wizard/version.h"

namespace keyloom::wizard {
namespace {

// No case passes this path as an argument, so a result equal to it shows that no -config was
// taken.
constexpr std::string_view kDefault = "/home/ann/.config/keyloom/config.yaml";

// The list starts after the program name: an empty list means the program was called without
// arguments.
Result<CommandLine> parse(const std::vector<std::string_view>& args) {
  return parseCommandLine(args, kDefault);
}

struct PathCase {
  std::vector<std::string_view> args;
  std::string_view cfgPath;
};

TEST(ParseCommandLine, ConfigPath) {
  // One dash or two make no difference, and the value may follow "=" or be the next argument. Only
  // the first "=" separates, so "-config=a=b" gives "a=b". A repeated option overwrites the
  // earlier value, and an empty value counts as given: it replaces the default instead of falling
  // back to it.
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
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = parse(c.args);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_FALSE(r->help);
    EXPECT_EQ(r->cfgPath, c.cfgPath);
  }
}

TEST(ParseCommandLine, Help) {
  // Help ends the parsing with success as soon as it is met, so what follows cannot turn it into
  // an error: "-help -bogus" and "-h -config" succeed although the second argument alone would be
  // refused. What comes before it is still read, as in "-config a -h".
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
  // A switch may carry its value only after "=". When it is repeated the last one counts, so
  // "-undo -undo=false" ends as false.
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

// Arguments that must be refused, with the exact message; shared by the syntax errors and the bad
// answers further down.
struct ErrorCase {
  std::vector<std::string_view> args;
  std::string_view message;
};

TEST(ParseCommandLine, Errors) {
  // Names must match exactly: no abbreviation, no other case, no extra letters. The message for an
  // unknown flag gives the bare name with one dash, so "--x=1" is reported as "-x", while a syntax
  // error repeats the argument as typed. Arguments are read from left to right, so in "-x -h" the
  // unknown flag is reported before help is reached. Unlike help, -version does not stop the
  // parsing, and a bad flag after it is still an error.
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
    // Should the parse succeed after all, there is no error to print, so the path it arrived at is
    // shown instead.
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
  // The word after -config is taken as its value before it can be seen as a switch: "-config
  // -version" sets the path to "-version" and leaves version false. After "extra" or "--" the
  // switch is no longer read at all, and it stays false there too.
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
  // Once a non-option stops the parsing, that argument and all after it are kept, even those that
  // look like options: "extra -config b" leaves three. A "--" that ends the options is dropped,
  // but a second one is kept as an ordinary argument. In the last row "--" is the value of
  // -config, so nothing is left over. An empty argument counts as a stray one too.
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
  // Nothing ignored gives an empty text, so there is no warning to print. One name takes
  // "argument" and several take "arguments", each in its own quotes, so that "b c" is seen to be a
  // single argument. Control characters come out as escapes: the newline as \n and the escape byte
  // as \x1b.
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
  // MatchesRegex has to match the whole string, so the version must be exactly three numbers with
  // dots between them; a suffix or a leading letter fails.
  EXPECT_THAT(std::string(kVersion), testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
}

// Every option in the two-line form, in alphabetical order; -config's lines sit between these.
constexpr std::string_view kUsageBeforeConfig =
    "  -command TEXT\n"
    "    \tthe key runs this shell command\n";
// -config's lines come here, after -command.
constexpr std::string_view kUsageCopy =
    "  -copy N:M\n"
    "    \tcopy key N to key M\n";
// The expected help is written out in full, so a change to an option's text or place in usageText
// has to be made here as well. The tab after four spaces on the second line of an option is part
// of the format compared.
constexpr std::string_view kUsageAfterConfig =
    "  -function MODULE.FUNCTION\n"
    "    \tthe key runs this function of modules.yaml\n"
    "  -icon NAME\n"
    "    \tthe key shows this icon file\n"
    "  -json\n"
    "    \twith -list: the keys as a JSON array, for scripts\n"
    "  -key N\n"
    "    \tthe key to set up, 0 to 31\n"
    "  -list\n"
    "    \tprint every key the config file binds, one line each, and exit (nothing is "
    "created)\n"
    "  -move N:M\n"
    "    \tmove key N to key M\n"
    "  -param NAME=VALUE\n"
    "    \ta parameter of -function (repeatable); the others keep the key's value or their "
    "default\n"
    "  -remove N\n"
    "    \tremove key N from the config file\n"
    "  -replace\n"
    "    \twith -move or -copy: an occupied target's entry is replaced\n"
    "  -swap\n"
    "    \twith -move: an occupied target moves to the key moved\n"
    "  -undo\n"
    "    \tput the config file back as it was before the wizard's last write to it\n"
    "  -version\n"
    "    \tprint the version and exit\n"
    "  -yes\n"
    "    \tanswer yes to writing, removing, moving or copying the key; questions no flag answers "
    "take the key's current value\n";

TEST(UsageText, OptionsInOrderWithQuotedDefault) {
  struct Case {
    std::string_view program, defaultPath, configLines;
  };
  const Case cases[] = {
      {"keyloom-init", kDefault,
       "  -config string\n"
       "    \tpath to config file (default \"/home/ann/.config/keyloom/config.yaml\")\n"},
      {"./build/keyloom-init", ".config/keyloom/config.yaml",
       "  -config string\n"
       "    \tpath to config file (default \".config/keyloom/config.yaml\")\n"},
      {"k", "/tmp/a \"b\"\\c\n/keyloom/config.yaml",
       "  -config string\n"
       "    \tpath to config file (default \"/tmp/a \\\"b\\\"\\\\c\\n/keyloom/config.yaml\")\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usageText(c.program, c.defaultPath),
              "Usage of " + std::string(c.program) + ":\n" + std::string(kUsageBeforeConfig) +
                  std::string(c.configLines) + std::string(kUsageCopy) +
                  std::string(kUsageAfterConfig));
  }
}

TEST(ParseCommandLine, AnswerFlags) {
  // Mixes both ways of giving a value. The spaces in "echo hi" and "a b.png" must survive, since
  // each is a single argument that has already been split off by the shell.
  auto r = parse({"-key", "5", "--command=echo hi", "-icon", "a b.png", "-yes"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->answers.key, 5);
  EXPECT_EQ(r->answers.command, "echo hi");
  EXPECT_EQ(r->answers.icon, "a b.png");
  EXPECT_TRUE(r->answers.yes);
  EXPECT_TRUE(r->answers.any());

  // Split at the first "." and the first "="; a -param given twice: the last one counts.
  r = parse({"-function=slack.set.status", "-param", "text=a=b", "--param=emoji=", "-param",
             "text=c", "-key=0"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->answers.module, "slack");
  EXPECT_EQ(r->answers.function, "set.status");
  // "text=a=b" is first stored as "a=b" and then overwritten by "c". "emoji=" stays in the map
  // with an empty value, which is different from a parameter that was not given.
  EXPECT_EQ(r->answers.params, (std::map<std::string, std::string>{{"emoji", ""}, {"text", "c"}}));
  EXPECT_EQ(r->answers.key, 0);

  // An empty value still counts as a given flag: "-icon=" conflicts with -remove just as a real
  // name would. The same line without it is accepted next, which shows that "-yes=false" was not
  // the cause.
  r = parse({"-remove", "31", "-yes=false", "-icon="});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "-remove cannot go with -icon");
  r = parse({"-remove", "31", "-yes=false"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->answers.remove, 31);
  EXPECT_FALSE(r->answers.yes);

  // "5:12" is read as from and to, in that order. The parser cannot know whether key 12 is
  // occupied, so it only records -swap; that question is left to checkGivenAnswers.
  r = parse({"--move=5:12", "-swap", "-yes"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_TRUE(r->answers.arrange.has_value());
  EXPECT_EQ(r->answers.arrange->kind, config::Arrangement::Move);
  EXPECT_EQ(r->answers.arrange->from, 5);
  EXPECT_EQ(r->answers.arrange->to, 12);
  EXPECT_TRUE(r->answers.swap);
  r = parse({"-copy", "0:31", "-replace"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->answers.arrange->kind, config::Arrangement::Copy);
  EXPECT_TRUE(r->answers.replace);
  EXPECT_TRUE(r->answers.any());

  r = parse({"-list", "-json", "-config", "c.yaml"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->list);
  EXPECT_TRUE(r->json);
  // -list, -json and -config are not answers to the wizard's questions, so any() stays false,
  // while a key, a command or an arrangement makes it true.
  EXPECT_FALSE(r->answers.any());
}

TEST(ParseCommandLine, BadAnswersAndCombinations) {
  // Key numbers fail in two ways: a whole number outside 0 to 31 names the range, even one with
  // twenty digits that overflows 64 bits, while "five", " 5", "0x5" and the empty text are no key
  // number. "-1" reaches this check because it is taken as the value of -key, not as an option.
  // For N:M, a missing colon gives the short message; "5:32" and "x:1" share the longer one. The
  // combination rows use values that are valid by themselves, so the conflict is what gets
  // reported.
  const ErrorCase cases[] = {
      {{"-key", "32"}, "invalid value \"32\" for flag -key: the pad has keys 0 to 31"},
      {{"-key", "-1"}, "invalid value \"-1\" for flag -key: the pad has keys 0 to 31"},
      {{"-key=99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -key: the pad has keys 0 to 31"},
      {{"-key", "five"}, "invalid value \"five\" for flag -key: not a key number"},
      {{"-key", ""}, "invalid value \"\" for flag -key: not a key number"},
      {{"-key", " 5"}, "invalid value \" 5\" for flag -key: not a key number"},
      {{"-key", "0x5"}, "invalid value \"0x5\" for flag -key: not a key number"},
      {{"-remove=40"}, "invalid value \"40\" for flag -remove: the pad has keys 0 to 31"},
      {{"-key"}, "flag needs an argument: -key"},
      {{"-param"}, "flag needs an argument: -param"},
      {{"-function", "slack"}, "invalid value \"slack\" for flag -function: not MODULE.FUNCTION"},
      {{"-function", ".x"}, "invalid value \".x\" for flag -function: not MODULE.FUNCTION"},
      {{"-function", "x."}, "invalid value \"x.\" for flag -function: not MODULE.FUNCTION"},
      {{"-function", "a.b", "-param", "text"},
       "invalid value \"text\" for flag -param: not NAME=VALUE"},
      {{"-function", "a.b", "-param", "=x"},
       "invalid value \"=x\" for flag -param: not NAME=VALUE"},
      {{"-command", "a\nb"},
       "invalid value \"a\\nb\" for flag -command: a control character in the text"},
      {{"-icon", "a\tb"},
       "invalid value \"a\\tb\" for flag -icon: a control character in the text"},
      {{"-command", "x", "-function", "a.b"}, "-command and -function cannot go together"},
      {{"-param", "a=b"}, "-param needs -function MODULE.FUNCTION"},
      {{"-remove", "3", "-key", "3"}, "-remove cannot go with -key"},
      {{"-remove", "3", "-command", "x"}, "-remove cannot go with -command"},
      {{"-list", "-key", "3"}, "-list cannot go with -key"},
      {{"-list", "-yes"}, "-list cannot go with -yes"},
      {{"-list", "-undo"}, "-list cannot go with -undo"},
      {{"-undo", "-remove", "1"}, "-undo cannot go with -remove"},
      {{"-json"}, "-json needs -list"},
      {{"-yes=maybe"}, "invalid boolean value \"maybe\" for -yes: parse error"},
      {{"-move", "5"}, "invalid value \"5\" for flag -move: not N:M"},
      {{"-move", "5:32"},
       "invalid value \"5:32\" for flag -move: not N:M with N and M keys 0 to 31"},
      {{"-copy", "x:1"}, "invalid value \"x:1\" for flag -copy: not N:M with N and M keys 0 to 31"},
      {{"-move", "5:5"}, "invalid value \"5:5\" for flag -move: a key cannot move onto itself"},
      {{"-copy=3:3"}, "invalid value \"3:3\" for flag -copy: a key cannot copy onto itself"},
      {{"-move", "1:2", "-copy", "3:4"}, "-move and -copy cannot go together"},
      {{"-move", "1:2", "-key", "4"}, "-move cannot go with -key"},
      {{"-copy", "1:2", "-icon", "x"}, "-copy cannot go with -icon"},
      {{"-copy", "1:2", "-swap"}, "-copy cannot go with -swap: a copy only replaces"},
      {{"-move", "1:2", "-swap", "-replace"}, "-swap and -replace cannot go together"},
      {{"-swap"}, "-swap needs -move N:M"},
      {{"-replace", "-key", "1"}, "-replace needs -move N:M or -copy N:M"},
      {{"-list", "-move", "1:2"}, "-list cannot go with -move"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = parse(c.args);
    ASSERT_FALSE(r.has_value()) << r->cfgPath;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// Three shapes of module: slack has set_status with the parameter "text" and clear with none, and
// empty has no functions at all, so "empty.x" must be told apart from an unknown module.
modules::Registry registry() {
  auto reg = modules::parseRegistry(
      "modules:\n  slack:\n    set_status:\n      params:\n        text: busy\n    clear: {}\n"
      "  empty:\n");
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed parse is recorded
  // here and the test goes on with an empty registry.
  EXPECT_TRUE(reg.has_value());
  return reg ? *reg : modules::Registry{};
}

TEST(CheckGivenAnswers, AgainstTheRegistryAndTheKeys) {
  config::KeyMap keys;
  // The only bound key: in the cases below key 3 is occupied and key 4 is free.
  keys[3].Command = "status";
  struct Case {
    std::vector<std::string_view> args;
    // Whether standard input is a terminal, so that a question left open could still be put to
    // someone.
    bool terminal;
    std::string_view message;  // empty: accepted
  };
  // An empty message means the answers are accepted. With -yes and no terminal, nothing may remain
  // open: a key must be named, and a free key also needs an action, whereas key 3 can keep its own
  // command. Without -yes, "-key 4" passes, because the rest can still be read. For an arrangement
  // the target decides: "3:4" lands on a free key and passes, while "4:3" needs -swap or -replace
  // even at a terminal. "4:3" with either flag passes although key 4 holds nothing, so an empty
  // source is not refused at this stage.
  const Case cases[] = {
      {{"-function", "slack.set_status", "-param", "text=x"}, false, ""},
      {{"-function", "slack.clear"}, false, ""},
      {{"-function", "zoom.mute"},
       false,
       "invalid value \"zoom.mute\" for flag -function: no module \"zoom\" in modules.yaml"},
      {{"-function", "slack.mute"},
       false,
       "invalid value \"slack.mute\" for flag -function: module \"slack\" has no function "
       "\"mute\" in modules.yaml"},
      {{"-function", "empty.x"},
       false,
       "invalid value \"empty.x\" for flag -function: module \"empty\" has no function \"x\" in "
       "modules.yaml"},
      {{"-function", "slack.clear", "-param", "text=x"},
       false,
       "invalid value \"text=x\" for flag -param: slack.clear has no parameter \"text\""},
      // -yes with no one to ask: what has no starting value must be given.
      {{"-yes"}, false, "-yes needs -key N or -remove N when standard input is not a terminal"},
      {{"-yes"}, true, ""},
      {{"-yes", "-key", "4"},
       false,
       "key 4 is free: -yes needs -command or -function when standard input is not a terminal"},
      {{"-yes", "-key", "4"}, true, ""},
      {{"-yes", "-key", "4", "-command", "x"}, false, ""},
      {{"-yes", "-key", "3"}, false, ""},  // occupied: its own action
      {{"-yes", "-remove", "4"}, false, ""},
      {{"-key", "4"}, false, ""},  // the rest is read from standard input
      {{"-move", "3:4", "-yes"}, false, ""},
      {{"-move", "4:3"}, true, "key 3 is occupied: -move needs -swap or -replace"},
      {{"-copy", "4:3"}, true, "key 3 is occupied: -copy needs -replace"},
      {{"-move", "4:3", "-swap"}, false, ""},
      {{"-copy", "4:3", "-replace", "-yes"}, false, ""},
  };
  const modules::Registry reg = registry();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = parse(c.args);
    // Every row must get through the parser first, so that a refusal below can only come from
    // checkGivenAnswers.
    ASSERT_TRUE(r.has_value()) << r.error().message();
    GivenAnswers given = r->answers;
    // The arguments do not say whether there is a terminal, so the case sets it on a copy of the
    // parsed answers before the check.
    given.terminal = c.terminal;
    auto st = checkGivenAnswers(given, reg, keys);
    if (c.message.empty()) {
      EXPECT_TRUE(st.has_value()) << st.error().message();
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().message(), c.message);
    }
  }
}

}  // namespace
}  // namespace keyloom::wizard
