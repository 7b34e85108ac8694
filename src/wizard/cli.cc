/*
 * Reads the command line of the wizard into a CommandLine and checks it in two stages. Parsing
 * fills the fields, driven by the flag tables, and then checks how the flags go together, which
 * needs no files. Once the config and modules are at hand, checkGivenAnswers compares the answers
 * with them. The usage text is built from the same tables, so a flag's name and its help stay in
 * one place. Failures come back as errors whose text names the flag concerned.
 */
#include "wizard/cli.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/quote.h"
#include "wizard/version.h"

namespace keyloom::wizard {
namespace {

constexpr std::string_view kConfigFlag = "config";

// Switches: given alone they mean true; "=" takes a truth value.
struct Switch {
  std::string_view name;
  // A pointer to member lets the parser set the right field from the table row, so a new switch
  // needs only a row and a field.
  bool CommandLine::*field;
  std::string_view usage;
};
constexpr Switch kSwitches[] = {
    {"json", &CommandLine::json, "with -list: the keys as a JSON array, for scripts"},
    {"list", &CommandLine::list,
     "print every key the config file binds, one line each, and exit (nothing is created)"},
    {"undo", &CommandLine::undo,
     "put the config file back as it was before the wizard's last write to it"},
    {"version", &CommandLine::version, "print the version and exit"},
};
// Switches of the answers.
struct AnswerSwitch {
  std::string_view name;
  bool GivenAnswers::*field;
  std::string_view usage;
};
constexpr AnswerSwitch kAnswerSwitches[] = {
    {"replace", &GivenAnswers::replace,
     "with -move or -copy: an occupied target's entry is replaced"},
    {"swap", &GivenAnswers::swap, "with -move: an occupied target moves to the key moved"},
    {"yes", &GivenAnswers::yes,
     "answer yes to writing, removing, moving or copying the key; questions no flag answers "
     "take the key's current value"},
};

// Options with a value besides -config: the dialogue's answers. `arg` is the word the usage
// shows for the value.
struct ValueFlag {
  std::string_view name;
  std::string_view arg;
  std::string_view usage;
};
// A row here makes the parser accept the flag and the usage list it, but the value is stored by
// takeValue. A name without a branch there would be accepted and dropped.
constexpr ValueFlag kValueFlags[] = {
    {"command", "TEXT", "the key runs this shell command"},
    {"copy", "N:M", "copy key N to key M"},
    {"function", "MODULE.FUNCTION", "the key runs this function of modules.yaml"},
    {"icon", "NAME", "the key shows this icon file"},
    {"key", "N", "the key to set up, 0 to 31"},
    {"move", "N:M", "move key N to key M"},
    {"param", "NAME=VALUE",
     "a parameter of -function (repeatable); the others keep the key's value or their default"},
    {"remove", "N", "remove key N from the config file"},
};

// Only these exact spellings count; "yes" or "tRUE" gives nothing, which the parser reports as a
// parse error.
std::optional<bool> parseTruth(std::string_view v) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (v == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (v == f) return false;
  }
  return std::nullopt;
}

Error invalid(std::string_view flag, std::string_view value, std::string_view why) {
  return Error(fmt::format("invalid value {} for flag -{}: {}", quote(value), flag, why));
}

// A key number as the slot question takes it: decimal, 0 to 31.
Result<std::int64_t> keyNumber(std::string_view flag, std::string_view v) {
  // The sign is set aside so that "-3" is told about the pad's range, while "3x" and an empty text
  // are told they are not a number.
  std::string_view digits = v.starts_with('-') ? v.substr(1) : v;
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return fail(invalid(flag, v, "not a key number"));
  }
  std::int64_t n = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // A number too large for 64 bits fails the conversion and gets the same range message as 99
  // does. Leading zeros are fine: "07" is key 7.
  if (v.starts_with('-') || ec != std::errc() || n >= config::kPadKeys) {
    return fail(invalid(flag, v, fmt::format("the pad has keys 0 to {}", config::kPadKeys - 1)));
  }
  return n;
}

// A text the dialogue's one-line inputs could have taken.
Status oneLineText(std::string_view flag, std::string_view v) {
  // Bytes are read as unsigned, so those of a UTF-8 character, 0x80 and up, are not mistaken for
  // values below 0x20.
  for (unsigned char c : v) {
    if (c < 0x20 || c == 0x7f) return fail(invalid(flag, v, "a control character in the text"));
  }
  return {};
}

// Stores one value under its flag. A flag given twice keeps the later value, except that
// parameters gather by name and a move cannot be followed by a copy or the reverse.
Status takeValue(CommandLine& out, std::string_view name, std::string_view v) {
  GivenAnswers& a = out.answers;
  if (name == "key" || name == "remove") {
    auto n = keyNumber(name, v);
    if (!n) return fail(n.error());
    (name == "key" ? a.key : a.remove) = *n;
  } else if (name == "command" || name == "icon") {
    if (auto st = oneLineText(name, v); !st) return st;
    (name == "command" ? a.command : a.icon) = std::string(v);
  } else if (name == "function") {
    // Splits at the first dot and needs text on both sides: "a.b.c" is module "a" and function
    // "b.c". The two fields are set together, and checkGivenAnswers relies on that when it reads
    // the function.
    const std::size_t dot = v.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == v.size()) {
      return fail(invalid(name, v, "not MODULE.FUNCTION"));
    }
    if (auto st = oneLineText(name, v); !st) return st;
    a.module = std::string(v.substr(0, dot));
    a.function = std::string(v.substr(dot + 1));
  } else if (name == "move" || name == "copy") {
    const std::size_t colon = v.find(':');
    if (colon == std::string_view::npos) return fail(invalid(name, v, "not N:M"));
    auto from = keyNumber(name, v.substr(0, colon));
    auto to = keyNumber(name, v.substr(colon + 1));
    // The errors of the two numbers are replaced by one that quotes the whole value, so "5:99" is
    // shown as typed.
    if (!from || !to) return fail(invalid(name, v, "not N:M with N and M keys 0 to 31"));
    if (*from == *to) {
      return fail(invalid(name, v, fmt::format("a key cannot {} onto itself", name)));
    }
    const auto kind = name == "move" ? config::Arrangement::Move : config::Arrangement::Copy;
    // Has to be caught here: both flags share one field, so after the assignment below nothing
    // would show that the other was given.
    if (a.arrange && a.arrange->kind != kind) {
      return fail("-move and -copy cannot go together");
    }
    a.arrange = GivenAnswers::Arranging{kind, *from, *to};
  } else if (name == "param") {
    // Splits at the first "=", so "a=b=c" sets "a" to "b=c", and "a=" sets an empty value.
    const std::size_t eq = v.find('=');
    if (eq == std::string_view::npos || eq == 0) return fail(invalid(name, v, "not NAME=VALUE"));
    if (auto st = oneLineText(name, v); !st) return st;
    a.params[std::string(v.substr(0, eq))] = std::string(v.substr(eq + 1));
  }
  return {};
}

// The first answer flag given, for the message that says it cannot go with another; empty
// when none is.
std::string_view firstAnswerFlag(const GivenAnswers& a) {
  // The order decides only which flag a message names when several are set. checkTogether uses
  // this to find conflicts, so an answer left out here would go unnoticed there.
  if (a.key) return "-key";
  if (a.command) return "-command";
  if (a.module) return "-function";
  if (!a.params.empty()) return "-param";
  if (a.icon) return "-icon";
  if (a.remove) return "-remove";
  if (a.arrange) return a.arrange->kind == config::Arrangement::Copy ? "-copy" : "-move";
  if (a.swap) return "-swap";
  if (a.replace) return "-replace";
  if (a.yes) return "-yes";
  return {};
}

// How the flags go together.
Status checkTogether(const CommandLine& c) {
  const GivenAnswers& a = c.answers;
  if (a.command && a.module) return fail("-command and -function cannot go together");
  if (!a.params.empty() && !a.module) return fail("-param needs -function MODULE.FUNCTION");
  if (a.remove) {
    // Works on a copy: the answers that may go along are cleared, and whatever firstAnswerFlag
    // still finds is the conflict. For -remove only -yes may go along.
    GivenAnswers rest = a;
    rest.remove.reset();
    rest.yes = false;
    if (auto other = firstAnswerFlag(rest); !other.empty()) {
      return fail(fmt::format("-remove cannot go with {}", other));
    }
  }
  if (a.arrange) {
    const bool copy = a.arrange->kind == config::Arrangement::Copy;
    GivenAnswers rest = a;
    rest.arrange.reset();
    // Swap and replace are cleared from the copy because they may accompany a move; the checks
    // below still look at them in `a`.
    rest.swap = rest.replace = rest.yes = false;
    if (auto other = firstAnswerFlag(rest); !other.empty()) {
      return fail(fmt::format("{} cannot go with {}", copy ? "-copy" : "-move", other));
    }
    if (copy && a.swap) return fail("-copy cannot go with -swap: a copy only replaces");
    if (a.swap && a.replace) return fail("-swap and -replace cannot go together");
  } else if (a.swap) {
    return fail("-swap needs -move N:M");
  } else if (a.replace) {
    return fail("-replace needs -move N:M or -copy N:M");
  }
  if (c.json && !c.list) return fail("-json needs -list");
  // Neither of these takes any answer flag, not even -yes. A switch turned off, as in
  // "-yes=false", counts as not given.
  for (auto [on, name] : {std::pair{c.list, "-list"}, std::pair{c.undo, "-undo"}}) {
    if (!on) continue;
    if (auto other = firstAnswerFlag(a); !other.empty()) {
      return fail(fmt::format("{} cannot go with {}", name, other));
    }
  }
  if (c.list && c.undo) return fail("-list cannot go with -undo");
  return {};
}

// Null covers both a registry without modules and an unknown name. A module that is found may
// still hold no functions, which the caller tests separately.
const modules::ModuleDef* moduleOf(const modules::Registry& reg, const std::string& name) {
  if (!reg.Modules) return nullptr;
  auto it = reg.Modules->find(name);
  return it == reg.Modules->end() ? nullptr : &it->second;
}

}  // namespace

// Options end at the first argument that does not start with "-", at a lone "-", or after "--";
// what follows is collected as ignored rather than refused. The first bad option ends parsing with
// its error.
Result<CommandLine> parseCommandLine(std::span<const std::string_view> args,
                                     std::string_view defaultCfgPath) {
  CommandLine out;
  out.cfgPath = std::string(defaultCfgPath);
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    // One dash and two mean the same, so "--list" is "-list".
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
    // Only the first "=" separates the name from the value, so "-param=a=b" passes "a=b" on whole.
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const auto sw = std::ranges::find(kSwitches, name, &Switch::name);
    const auto answerSw = std::ranges::find(kAnswerSwitches, name, &AnswerSwitch::name);
    if (sw != std::end(kSwitches) || answerSw != std::end(kAnswerSwitches)) {
      // A switch does not take the next argument as its value: in "-list false" the word "false"
      // ends the options and is ignored, while "-list=false" turns the switch off.
      std::optional<bool> on = value ? parseTruth(*value) : true;
      if (!on) {
        return fail(
            fmt::format("invalid boolean value {} for -{}: parse error", quote(*value), name));
      }
      if (answerSw != std::end(kAnswerSwitches)) {
        out.answers.*(answerSw->field) = *on;
      } else {
        out.*(sw->field) = *on;
      }
      continue;
    }
    const bool answer =
        std::ranges::find(kValueFlags, name, &ValueFlag::name) != std::end(kValueFlags);
    if (name != kConfigFlag && !answer) {
      if (name == "h" || name == "help") {
        // Help returns at once, so later arguments are not read and the combination check is
        // skipped; a mistake before it is still reported first.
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
    if (name == kConfigFlag) {
      out.cfgPath = std::string(*value);
    } else if (auto st = takeValue(out, name, *value); !st) {
      return fail(st.error());
    }
  }
  // Continues from where the options ended, so nothing is added when the arguments were all
  // options.
  for (; i < args.size(); ++i) out.ignored.emplace_back(args[i]);
  // Checked after the last option, so the order in which the flags are given does not matter.
  if (auto st = checkTogether(out); !st) return fail(st.error());
  return out;
}

// Checks the answers against what the files hold: first the function and its parameters, then the
// target of a move or copy, then whether -yes leaves something that nobody could be asked.
Status checkGivenAnswers(const GivenAnswers& given, const modules::Registry& reg,
                         const config::KeyMap& keys) {
  if (given.module) {
    const std::string flag = *given.module + "." + *given.function;
    const modules::ModuleDef* mod = moduleOf(reg, *given.module);
    if (mod == nullptr) {
      return fail(invalid("function", flag,
                          fmt::format("no module {} in modules.yaml", quote(*given.module))));
    }
    // A module with no functions at all gets the same message as one that lacks this function.
    if (!*mod || !(*mod)->contains(*given.function)) {
      return fail(invalid("function", flag,
                          fmt::format("module {} has no function {} in modules.yaml",
                                      quote(*given.module), quote(*given.function))));
    }
    const modules::FunctionDef& fn = (*mod)->at(*given.function);
    for (const auto& [name, value] : given.params) {
      // A function that declares no parameters refuses each one given.
      if (fn.Params && fn.Params->contains(name)) continue;
      return fail(invalid("param", name + "=" + value,
                          fmt::format("{} has no parameter {}", flag, quote(name))));
    }
  }
  // Comes before the return below, so an occupied target needs -swap or -replace even at a
  // terminal and without -yes.
  if (given.arrange && keys.contains(given.arrange->to) && !given.swap && !given.replace) {
    const bool copy = given.arrange->kind == config::Arrangement::Copy;
    return fail(fmt::format("key {} is occupied: {} needs {}", given.arrange->to,
                            copy ? "-copy" : "-move", copy ? "-replace" : "-swap or -replace"));
  }
  // Without -yes, or with a terminal to ask at, the remaining gaps can be left to the questions.
  if (!given.yes || given.terminal) return {};
  // With -yes and no one to ask, what has no starting value must come from the flags.
  if (!given.key && !given.remove && !given.arrange) {
    return fail("-yes needs -key N or -remove N when standard input is not a terminal");
  }
  // An occupied key can fall back on its current action, but a free key has none, so the flags
  // must supply it.
  if (given.key && !given.command && !given.module && !keys.contains(*given.key)) {
    return fail(fmt::format(
        "key {} is free: -yes needs -command or -function when standard input is not a terminal",
        *given.key));
  }
  return {};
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
  for (const AnswerSwitch& s : kAnswerSwitches) {
    entries.push_back({s.name, fmt::format("  -{}\n    \t{}\n", s.name, s.usage)});
  }
  for (const ValueFlag& f : kValueFlags) {
    entries.push_back({f.name, fmt::format("  -{} {}\n    \t{}\n", f.name, f.arg, f.usage)});
  }
  // Sorted by name across the tables, so a new row may stand anywhere in its table and the help
  // stays alphabetical.
  std::ranges::sort(entries, {}, &Entry::name);
  std::string out = fmt::format("Usage of {}:\n", program);
  for (const Entry& e : entries) out += e.lines;
  return out;
}

std::string versionText() {
  return fmt::format("keyloom-init {}\n", kVersion);
}

// Gives an empty string when nothing was ignored. Each argument is quoted, so one that contains
// blanks can be told from two.
std::string ignoredArgumentsWarning(std::span<const std::string> ignored) {
  if (ignored.empty()) return {};
  std::string names;
  for (const std::string& a : ignored) {
    if (!names.empty()) names += ' ';
    names += quote(a);
  }
  return fmt::format(
      "warning: ignored argument{} {}: a config file is chosen with -config PATH, before any "
      "other argument\n",
      ignored.size() == 1 ? "" : "s", names);
}

}  // namespace keyloom::wizard
