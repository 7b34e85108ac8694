/*
 * Turns the program's arguments into a CommandLine and builds the usage, version and warning
 * texts. The parser and the usage text read the same table of switches, so a new row there is both
 * accepted and listed. Arguments are read from left to right until one is not an option, and the
 * rest are handed back as ignored. Nothing is printed here: errors and texts are returned, and the
 * caller chooses the stream.
 */
#include "wizard/cli.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "base/quote.h"
#include "wizard/version.h"

namespace keyloom::wizard {
namespace {

constexpr std::string_view kConfigFlag = "config";

// Switches: given alone they mean true; "=" takes a truth value.
struct Switch {
  std::string_view name;
  // A pointer to member lets the parser set the right field without a branch for each switch.
  bool CommandLine::*field;
  std::string_view usage;
};
constexpr Switch kSwitches[] = {
    {"undo", &CommandLine::undo,
     "put the config file back as it was before the wizard's last write to it"},
    {"version", &CommandLine::version, "print the version and exit"},
};

// Only these exact spellings count. "yes", "tRUE" and an empty text give nothing, which the parser
// reports as an error and does not take for false.
std::optional<bool> parseTruth(std::string_view v) {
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
  CommandLine out;
  out.cfgPath = std::string(defaultCfgPath);
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // An empty argument or a lone "-" ends the options too. The index stays on it, so it is listed
    // as ignored.
    if (arg.size() < 2 || arg[0] != '-') break;
    // One dash and two mean the same. "---x" leaves "-x" as the name, which is refused below.
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) {
      ++i;  // "--" ends the options and is not itself ignored
      break;
    }
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail(fmt::format("bad flag syntax: {}", arg));
    }
    // A "=" at the start was refused above, so the name is never empty here.
    std::optional<std::string_view> value;
    // Only the first "=" splits, so "-config=a=b" gives the path "a=b". "-config=" has an empty
    // value and does not take the next argument.
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const auto sw = std::ranges::find(kSwitches, name, &Switch::name);
    if (sw != std::end(kSwitches)) {
      // A later switch overrides an earlier one: "-undo -undo=false" ends with undo off.
      std::optional<bool> on = value ? parseTruth(*value) : true;
      if (!on) {
        return fail(
            fmt::format("invalid boolean value {} for -{}: parse error", quote(*value), name));
      }
      out.*(sw->field) = *on;
      continue;
    }
    if (name != kConfigFlag) {
      // Help returns at once, so arguments after it are not checked, while an error before it has
      // already been returned.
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
  for (; i < args.size(); ++i) out.ignored.emplace_back(args[i]);
  return out;
}

std::string usageText(std::string_view program, std::string_view defaultCfgPath) {
  struct Entry {
    std::string_view name;
    std::string lines;
  };
  std::vector<Entry> entries;
  entries.push_back(
      {kConfigFlag, fmt::format("  -{} string\n    \tpath to config file (default {})\n",
                                kConfigFlag, quote(defaultCfgPath))});
  for (const Switch& s : kSwitches) {
    entries.push_back({s.name, fmt::format("  -{}\n    \t{}\n", s.name, s.usage)});
  }
  // The order comes from the names, so rows can be added to the table anywhere.
  std::ranges::sort(entries, {}, &Entry::name);
  std::string out = fmt::format("Usage of {}:\n", program);
  for (const Entry& e : entries) out += e.lines;
  return out;
}

std::string versionText() {
  return fmt::format("keyloom-init {}\n", kVersion);
}

std::string ignoredArgumentsWarning(std::span<const std::string> ignored) {
  if (ignored.empty()) return {};
  std::string names;
  for (const std::string& a : ignored) {
    if (!names.empty()) names += ' ';
    // Quoting shows where each argument begins and ends, even when it contains blanks.
    names += quote(a);
  }
  return fmt::format(
      "warning: ignored argument{} {}: a config file is chosen with -config PATH, before any "
      "other argument\n",
      ignored.size() == 1 ? "" : "s", names);
}

}  // namespace keyloom::wizard
