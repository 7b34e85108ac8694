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

}  // namespace

std::string renderKeySnippet(const keyEntry& e) {
  return renderEntry(e, 2, 2);
}

std::string renderEntry(const keyEntry& e, std::size_t indent, std::size_t step) {
  const std::string in0(indent, ' '), in1(indent + step, ' '), in2(indent + 2 * step, ' ');
  std::string out = fmt::format("{}{}:\n{}icon: {}\n", in0, e.Index, in1, name(e.Icon));
  if (!isModuleKey(e)) {
    out += fmt::format("{}command: {}\n", in1, yaml::doubleQuoted(e.Command));
    return out;
  }
  out += fmt::format("{}module: {}\n{}function: {}\n", in1, name(e.Module), in1, name(e.Function));
  if (hasParams(e)) {
    out += in1 + "params:\n";
    // std::map orders names by their bytes.
    for (const auto& [k, v] : *e.Params) {
      out += fmt::format("{}{}: {}\n", in2, yaml::plainOrQuoted(k), yaml::doubleQuoted(v));
    }
  }
  return out;
}

std::string renderFlowEntry(const keyEntry& e) {
  std::string out = fmt::format("{}: {{icon: {}", e.Index, yaml::doubleQuoted(e.Icon));
  if (!isModuleKey(e)) {
    return out + fmt::format(", command: {}}}", yaml::doubleQuoted(e.Command));
  }
  out += fmt::format(", module: {}, function: {}", yaml::doubleQuoted(e.Module),
                     yaml::doubleQuoted(e.Function));
  if (hasParams(e)) {
    out += ", params: {";
    const char* sep = "";
    for (const auto& [k, v] : *e.Params) {
      out += fmt::format("{}{}: {}", sep, yaml::doubleQuoted(k), yaml::doubleQuoted(v));
      sep = ", ";
    }
    out += "}";
  }
  return out + "}";
}

}  // namespace keyloom::config
