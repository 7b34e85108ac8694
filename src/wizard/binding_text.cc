/*
 * Turns a key's configuration into text for the wizard, either as a one-line description or as a
 * list of labelled lines. The text taken from the file passes through one escaping helper, so that
 * control characters and malformed bytes appear as visible escapes. The one-line forms build on
 * each other, from action to binding to slot, and the list form uses the same helpers for function
 * names. A module takes precedence over a command in both forms.
 */
#include "wizard/binding_text.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace keyloom::wizard {

namespace {

// Visible escapes for the control characters (C0, DEL and C1), so a value shows whole on one
// line; malformed bytes show as \xNN too.
std::string visible(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // The loop has no step of its own, because a multi-byte character advances `i` by its whole size
  // while the other branches advance it by one.
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c >= 0x80) {
      Utf8Unit u = decodeUtf8(s, i);
      // Each byte of a malformed unit is escaped on its own, so a lone 0xff shows as \xff.
      if (!u.valid) {
        for (std::size_t k = 0; k < u.size; ++k)
          out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i + k]));
      } else if (u.cp < 0xa0) {
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(u.cp));  // C1 controls
      } else {
        out.append(s.substr(i, u.size));
      }
      i += u.size;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

std::string functionName(std::string_view module, std::string_view function) {
  // Without a function the module stands alone, with no trailing dot.
  if (function.empty()) return visible(module);
  return visible(module) + "." + visible(function);
}

// Gives an empty string when there are no parameters, so the caller can append it without leaving
// an empty "()". The leading blank belongs to the result, and the map yields the names in sorted
// order.
std::string paramList(const std::optional<std::map<std::string, std::string>>& params) {
  if (!params || params->empty()) return "";
  std::string s = " (";
  bool first = true;
  for (const auto& [name, value] : *params) {
    if (!first) s += ", ";
    first = false;
    s += visible(name) + ": " + visible(value);
  }
  return s + ")";
}

}  // namespace

// The module is tested first, so a key with both a module and a command is described by its
// function alone. bindingLines keeps the same order, and the two have to agree.
std::string describeAction(const config::KeyConfig& key) {
  if (!key.Module.empty()) return functionName(key.Module, key.Function) + paramList(key.Params);
  if (!key.Command.empty()) return visible(key.Command);
  return "no action";
}

std::string describeBinding(const config::KeyConfig& key) {
  std::string s = describeAction(key);
  if (!key.Icon.empty()) s += fmt::format(", icon {}", visible(key.Icon));
  return s;
}

std::vector<std::string> bindingLines(const config::KeyConfig& key) {
  std::vector<std::string> lines;
  auto add = [&](std::string_view label, std::string_view value) {
    if (!value.empty()) lines.push_back(fmt::format("{}: {}", label, visible(value)));
  };
  if (!key.Module.empty()) {
    lines.push_back("function: " + functionName(key.Module, key.Function));
    // Parameters are pushed directly rather than through `add`, so one with an empty value still
    // gets its line.
    if (key.Params)
      for (const auto& [name, value] : *key.Params)
        lines.push_back(fmt::format("  {}: {}", visible(name), visible(value)));
  } else if (!key.Command.empty()) {
    add("command", key.Command);
  } else {
    lines.emplace_back("no action");
  }
  add("icon", key.Icon);
  for (std::string& line : otherLines(key)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> otherLines(const config::KeyConfig& key) {
  std::vector<std::string> lines;
  auto add = [&](std::string_view label, std::string_view value) {
    if (!value.empty()) lines.push_back(fmt::format("{}: {}", label, visible(value)));
  };
  add("icon_true", key.IconTrue);
  add("icon_false", key.IconFalse);
  if (key.Poll) {
    const config::PollConfig& p = *key.Poll;
    if (!p.Module.empty()) {
      lines.push_back("poll: " + functionName(p.Module, p.Function) + paramList(p.Params));
    } else {
      // With neither a module nor a command there is no "poll" line, yet the interval and match
      // lines below still appear when set.
      add("poll", p.Command);
    }
    add("  interval", p.Interval);
    add("  match", p.Match);
  }
  return lines;
}

std::string describeReplacement(std::int64_t index, const config::KeyConfig& key) {
  return fmt::format("Replaces key {}: {}", index, describeAction(key));
}

// A null `now` stands for a free key; only then is the "now:" part left out.
std::string describeSlot(std::int64_t index, const config::KeyConfig* now) {
  if (now == nullptr) return fmt::format("key {}", index);
  return fmt::format("key {}, now: {}", index, describeBinding(*now));
}

std::string visibleValue(std::string_view value) {
  return visible(value);
}

std::string describeFunction(std::string_view module, std::string_view function) {
  return functionName(module, function);
}

}  // namespace keyloom::wizard
