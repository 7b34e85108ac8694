/*
 * Builds the YAML text of one key's entry in two styles, block lines and a pair in braces.
 * renderEntry and renderFlowEntry follow the same order: key, icon, then either the command or the
 * module with its function and params, and last what blockKept or flowKept adds. Block pieces end
 * with a line break and the pieces flowKept adds start with a comma, so parts are joined by
 * appending.
 */
#include "config/key_snippet.h"

#include <string_view>

#include <fmt/format.h>

#include "yaml/emit.h"

namespace keyloom::config {
namespace {

// A bare name, except where YAML would read it back otherwise. An empty one stays bare: it
// reads as null, which leaves the field empty, as typed.
std::string name(std::string_view text) {
  return text.empty() ? std::string() : yaml::plainOrQuoted(text);
}

// A parameter list, block lines at `indent`, or braces when it is present but empty.
std::string blockParams(const std::map<std::string, std::string>& params, const std::string& in,
                        const std::string& inner) {
  // Without the braces an empty list would read back as null, not as an empty mapping.
  if (params.empty()) return in + "params: {}\n";
  std::string out = in + "params:\n";
  // std::map orders names by their bytes.
  for (const auto& [k, v] : params) {
    // Values are quoted without exception, so that `5` or `true` stays text when read back.
    out += fmt::format("{}{}: {}\n", inner, yaml::plainOrQuoted(k), yaml::doubleQuoted(v));
  }
  return out;
}

std::string flowParams(const std::map<std::string, std::string>& params) {
  std::string out = "{";
  const char* sep = "";
  for (const auto& [k, v] : params) {
    // Names are quoted here as well as values, since inside braces a bare comma or closing brace
    // would end them early.
    out += fmt::format("{}{}: {}", sep, yaml::doubleQuoted(k), yaml::doubleQuoted(v));
    sep = ", ";
  }
  return out + "}";
}

// What an edited key keeps beside its action and icon, each part only when set: block lines
// one `step` below `in`.
std::string blockKept(const keyEntry& e, const std::string& in, std::size_t step) {
  std::string out;
  const std::string in1 = in + std::string(step, ' '), in2 = in1 + std::string(step, ' ');
  auto text = [&](std::string_view label, const std::string& value, const std::string& at) {
    if (!value.empty()) out += fmt::format("{}{}: {}\n", at, label, yaml::doubleQuoted(value));
  };
  text("icon_true", e.IconTrue, in);
  text("icon_false", e.IconFalse, in);
  if (!e.Poll) return out;
  const PollConfig& p = *e.Poll;
  // The `poll:` line is written before it is known whether anything follows. If the length is
  // still `head` at the end, the text from `before` on becomes `poll: {}`, which keeps an empty
  // poll apart from a missing one.
  const std::size_t before = out.size();
  out += in + "poll:\n";
  const std::size_t head = out.size();
  text("command", p.Command, in1);
  text("module", p.Module, in1);
  text("function", p.Function, in1);
  if (p.Params) out += blockParams(*p.Params, in1, in2);
  text("interval", p.Interval, in1);
  text("match", p.Match, in1);
  if (out.size() == head) out.replace(before, std::string::npos, in + "poll: {}\n");
  return out;
}

std::string flowKept(const keyEntry& e) {
  std::string out;
  auto text = [](std::string& to, std::string_view label, const std::string& value) {
    if (!value.empty()) to += fmt::format(", {}: {}", label, yaml::doubleQuoted(value));
  };
  text(out, "icon_true", e.IconTrue);
  text(out, "icon_false", e.IconFalse);
  if (!e.Poll) return out;
  const PollConfig& p = *e.Poll;
  std::string poll;
  text(poll, "command", p.Command);
  text(poll, "module", p.Module);
  text(poll, "function", p.Function);
  if (p.Params) poll += ", params: " + flowParams(*p.Params);
  text(poll, "interval", p.Interval);
  text(poll, "match", p.Match);
  // Parts in `poll` start with ", ", so the first two characters are dropped: `, command: "x",
  // match: "y"` becomes `{command: "x", match: "y"}`. The test for empty comes first, as substr(2)
  // would throw on an empty string.
  return out + ", poll: {" + (poll.empty() ? "" : poll.substr(2)) + "}";
}

std::string keyText(const keyEntry& e, std::string_view key) {
  return key.empty() ? fmt::format("{}", e.Index) : std::string(key);
}

}  // namespace

std::string renderKeySnippet(const keyEntry& e) {
  return renderEntry(e, 2, 2);
}

std::string renderEntry(const keyEntry& e, std::size_t indent, std::size_t step,
                        std::string_view key) {
  const std::string in0(indent, ' '), in1(indent + step, ' '), in2(indent + 2 * step, ' ');
  std::string out = fmt::format("{}{}:\n{}icon: {}\n", in0, keyText(e, key), in1, name(e.Icon));
  if (!isModuleKey(e)) {
    // An empty command is still written, as `""`, unlike the optional fields in blockKept. Params
    // are left out for a key that is not a module key.
    out += fmt::format("{}command: {}\n", in1, yaml::doubleQuoted(e.Command));
    return out + blockKept(e, in1, step);
  }
  out += fmt::format("{}module: {}\n{}function: {}\n", in1, name(e.Module), in1, name(e.Function));
  if (hasParams(e)) out += blockParams(*e.Params, in1, in2);
  return out + blockKept(e, in1, step);
}

std::string renderFlowEntry(const keyEntry& e, std::string_view key) {
  // An empty icon becomes `""` here, where the block form leaves it bare.
  std::string out = fmt::format("{}: {{icon: {}", keyText(e, key), yaml::doubleQuoted(e.Icon));
  if (!isModuleKey(e)) {
    return out + fmt::format(", command: {}", yaml::doubleQuoted(e.Command)) + flowKept(e) + "}";
  }
  out += fmt::format(", module: {}, function: {}", yaml::doubleQuoted(e.Module),
                     yaml::doubleQuoted(e.Function));
  if (hasParams(e)) out += ", params: " + flowParams(*e.Params);
  return out + flowKept(e) + "}";
}

}  // namespace keyloom::config
