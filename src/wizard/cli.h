#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom::wizard {

// What the command line asks for.
struct CommandLine {
  std::string cfgPath;
  bool help = false;  // -h or -help: show the usage and end with status 0
  bool undo = false;  // -undo: put the file back as it was before the last write
};

// Parses the arguments after the program name: -config (also --config, "=" or a blank before
// the value, the last one counts) and the switch -undo (also "-undo=true", "-undo=false");
// parsing stops at the first argument
// that is not an option, at "-" and after "--". A failure's message is what the user reads
// before the usage: "flag provided but not defined: -x", "flag needs an argument: -config",
// "bad flag syntax: ---x", "invalid boolean value \"x\" for -undo: parse error".
Result<CommandLine> parseCommandLine(std::span<const std::string_view> args,
                                     std::string_view defaultCfgPath);

// The usage text, options in alphabetical order, each line ending with a line feed.
std::string usageText(std::string_view program, std::string_view defaultCfgPath);

}  // namespace keyloom::wizard
