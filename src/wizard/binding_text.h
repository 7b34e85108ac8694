#pragma once

// The one form in which the wizard shows what a key in the file does: in the slot list's details,
// in the dialogue's context lines and in the questions that replace or remove a key.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace keyloom::wizard {

// The key's action on one line: its command in full, or "module.function" followed by every
// parameter as "(name: value, name: value)" in the order the daemon sorts them. Control
// characters show as escapes ("\n", "\t", "\x01"), so nothing the file holds is hidden or can
// drive the terminal. A key with no action reads "no action".
std::string describeAction(const config::KeyConfig& key);

// The action, then "icon NAME" when the key has one: "echo hi, icon mic.png".
std::string describeBinding(const config::KeyConfig& key);

// Every part of the binding as the daemon reads it, one labelled line each, for a view with room
// for more than one line: "command: …" or "function: module.function", then "name: value" for
// each parameter, "icon: …", "icon_true: …", "icon_false: …" and the poll section's settings,
// each only when set.
std::vector<std::string> bindingLines(const config::KeyConfig& key);

// The lines of bindingLines after the icon's: icon_true, icon_false and the poll section.
std::vector<std::string> otherLines(const config::KeyConfig& key);

// "Replaces key 5: slack.set_status (emoji: :coffee:)".
std::string describeReplacement(std::int64_t index, const config::KeyConfig& key);

// Which key a question sets and, when it is occupied, what it holds now: "key 5" or
// "key 5, now: echo hi, icon mic.png".
std::string describeSlot(std::int64_t index, const config::KeyConfig* now);

// A value from the file on one line, its control characters as escapes, as the forms above
// show values.
std::string visibleValue(std::string_view value);

// "slack.set_status", as the actions above name a function.
std::string describeFunction(std::string_view module, std::string_view function);

}  // namespace keyloom::wizard
