#pragma once

// A field's keys as data: each binding names the action a key stands for and how the help line
// shows it, so the keys a field obeys and the keys its help line lists are the same table.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tui/terminal/keys.h"

namespace keyloom::tui {

// One help entry: the key as the help line writes it ("↑", "enter") and what it does ("move").
struct Hint {
  std::string_view keys;
  std::string_view does;
};

template <class Action>
struct Binding {
  Key key;  // Key::character("") stands for any character typed as text, Key::paste("") any paste
  Action action;
  Hint hint = {};  // no keys: not on the help line
};

// The action bound to `key`: an exact binding first, then one for any typed text.
template <class Action>
std::optional<Action> actionFor(std::span<const Binding<Action>> table, const Key& key) {
  for (const Binding<Action>& b : table) {
    if (b.key == key) return b.action;
  }
  const bool text = key.mods == 0 && (key.kind == KeyKind::Char || key.kind == KeyKind::Paste);
  if (!text) return std::nullopt;
  for (const Binding<Action>& b : table) {
    if (b.key.kind == key.kind && b.key.mods == 0 && b.key.text.empty()) return b.action;
  }
  return std::nullopt;
}

// "↑/↓ move · enter select": hints that do the same thing in a row share one entry.
std::string helpLine(std::span<const Hint> hints);

template <class Action>
std::string helpLine(std::span<const Binding<Action>> table) {
  std::vector<Hint> hints;
  for (const Binding<Action>& b : table) {
    if (!b.hint.keys.empty()) hints.push_back(b.hint);
  }
  return helpLine(std::span<const Hint>(hints));
}

}  // namespace keyloom::tui
