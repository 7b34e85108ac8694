#include "wizard/cli.h"

#include <fmt/format.h>

#include <optional>

#include "base/quote.h"

namespace keyloom::wizard {
namespace {

constexpr std::string_view kConfigFlag = "config";
constexpr std::string_view kUndoFlag = "undo";

// A switch's value after "=", read as the words a boolean may be written in.
std::optional<bool> boolValue(std::string_view v) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (v == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (v == f) return false;
  }
  return std::nullopt;
}

}  // namespace

Result<CommandLine> parseCommandLine(std::span<const std::string_view> args,
                                     std::string_view defaultCfgPath) {
  CommandLine out{std::string(defaultCfgPath), false, false};
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) break;  // "--" ends the options
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail(fmt::format("bad flag syntax: {}", arg));
    }
    // A "=" at the start was refused above, so the name is never empty here.
    std::optional<std::string_view> value;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == kUndoFlag) {
      // A switch takes no value of its own: the next argument is not one.
      std::optional<bool> on = value ? boolValue(*value) : true;
      if (!on)
        return fail(
            fmt::format("invalid boolean value {} for -{}: parse error", quote(*value), name));
      out.undo = *on;
      continue;
    }
    if (name != kConfigFlag) {
      if (name == "h" || name == "help") {
        out.help = true;
        return out;
      }
      return fail(fmt::format("flag provided but not defined: -{}", name));
    }
    if (!value) {
      // The next argument is the value whatever it looks like, "-h" and "--" included.
      if (i + 1 >= args.size()) return fail(fmt::format("flag needs an argument: -{}", name));
      value = args[++i];
    }
    out.cfgPath = std::string(*value);
  }
  return out;
}

std::string usageText(std::string_view program, std::string_view defaultCfgPath) {
  return fmt::format(
      "Usage of {}:\n  -{} string\n    \tpath to config file (default {})\n  -{}\n    \t{}\n",
      program, kConfigFlag, quote(defaultCfgPath), kUndoFlag,
      "put the config file back as it was before the wizard's last write to it");
}

}  // namespace keyloom::wizard
