#include "wizard/cli.h"

#include <fmt/format.h>

#include <optional>

#include "base/quote.h"

namespace keyloom::wizard {
namespace {

constexpr std::string_view kConfigFlag = "config";

}  // namespace

Result<CommandLine> parseCommandLine(std::span<const std::string_view> args,
                                     std::string_view defaultCfgPath) {
  CommandLine out{std::string(defaultCfgPath), false};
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
  return fmt::format("Usage of {}:\n  -{} string\n    \tpath to config file (default {})\n",
                     program, kConfigFlag, quote(defaultCfgPath));
}

}  // namespace keyloom::wizard
