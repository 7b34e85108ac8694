#include "wizard/key_writer.h"

#include <re2/re2.h>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/file.h"

namespace keyloom::wizard {
namespace {

// Bytes, not UTF-8: the file is taken as it is, and both patterns are ASCII.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

const RE2& emptyKeys() {
  static const RE2 re("(?m)^keys:\\s*\\{\\}\\s*$", byteOptions());
  return re;
}

const RE2& hasKeys() {
  static const RE2 re("(?m)^keys:\\s*$", byteOptions());
  return re;
}

// A rewrite string that stands for `text` itself: RE2 reads only `\` specially.
std::string literalRewrite(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void endWithLineFeed(std::string& text) {
  if (text.empty() || text.back() != '\n') text += '\n';
}

}  // namespace

std::string renderKeySnippet(const keyEntry& e) {
  std::string out = fmt::format("  {}:\n    icon: {}\n", e.Index, e.Icon);
  if (e.Module.empty()) {
    out += fmt::format("    command: \"{}\"\n", e.Command);
    return out;
  }
  out += fmt::format("    module: {}\n    function: {}\n", e.Module, e.Function);
  if (e.Params && !e.Params->empty()) {
    out += "    params:\n";
    // std::map orders names by their bytes.
    for (const auto& [name, value] : *e.Params)
      out += fmt::format("      {}: \"{}\"\n", name, value);
  }
  return out;
}

Result<std::string> placeKeyEntry(std::string_view config, const keyEntry& entry,
                                  const std::string& /*path*/) {
  std::string text(config);
  const std::string snippet = renderKeySnippet(entry);
  if (RE2::PartialMatch(text, emptyKeys())) {
    RE2::GlobalReplace(&text, emptyKeys(), literalRewrite("keys:\n" + snippet));
    return text;
  }
  endWithLineFeed(text);
  if (RE2::PartialMatch(text, hasKeys())) {
    text += snippet;
  } else {
    text += "\nkeys:\n" + snippet;
  }
  return text;
}

Status appendKeyToConfig(const std::string& path, const keyEntry& entry) {
  auto old = readFile(path);
  if (!old) return fail(Error::wrap("read config", old.error()));
  auto text = placeKeyEntry(*old, entry, path);
  if (!text) return fail(text.error());
  return replaceFile(path, *text);
}

}  // namespace keyloom::wizard
