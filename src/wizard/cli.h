#pragma once

// The command line: its options as the program takes them, the usage text, the version, and
// the warning for arguments it ignores.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "modules/modules.h"
#include "wizard/given_answers.h"

namespace keyloom::wizard {

// What the command line asks for.
struct CommandLine {
  std::string cfgPath;
  bool help = false;     // -h or -help: show the usage and end with status 0
  bool undo = false;     // -undo: put the file back as it was before the last write
  bool version = false;  // -version: print the version and end with status 0
  bool list = false;     // -list: print the configured keys and end
  bool json = false;     // -json, with -list: as a JSON array
  GivenAnswers answers;  // -key, -command, -function, -param, -icon, -remove, -yes
  // The arguments after the point where parsing stopped ("--" itself not counted): they change
  // nothing, but the user is told about them.
  std::vector<std::string> ignored;
};

// Parses the arguments after the program name. The options with a value are -config, -key,
// -command, -function, -param (repeatable), -icon and -remove (also with two dashes, "=" or a
// blank before the value, the last one counts); the switches are -undo, -version, -list,
// -json and -yes (each: alone, or with "=" and a truth value such as true, false, 1 or 0).
// Parsing stops at the first argument that is not an option, at "-" and after "--". Each
// answer is checked as far as it can be without the files, and so is how the flags go
// together. A failure's message is what the user reads before the usage: "flag provided but
// not defined: -x", "flag needs an argument: -config", "bad flag syntax: ---x", "invalid
// boolean value \"x\" for -version: parse error", "invalid value \"40\" for flag -key: the pad
// has keys 0 to 31", "-command and -function cannot go together".
Result<CommandLine> parseCommandLine(std::span<const std::string_view> args,
                                     std::string_view defaultCfgPath);

// The answers checked against the files the dialogue will read: -function and -param against
// `reg`, and, with -yes and no one to answer, that nothing the dialogue needs is left open
// (`keys` is what the configuration holds, none when it does not exist yet). A failure is a
// command-line error.
Status checkGivenAnswers(const GivenAnswers& given, const modules::Registry& reg,
                         const config::KeyMap& keys);

// The usage text, the options in alphabetical order, each line ending with a line feed.
std::string usageText(std::string_view program, std::string_view defaultCfgPath);

// What -version prints, ending with a line feed.
std::string versionText();

// The one line that names the ignored arguments and says how a config file is chosen; empty
// when nothing was ignored.
std::string ignoredArgumentsWarning(std::span<const std::string> ignored);

}  // namespace keyloom::wizard
