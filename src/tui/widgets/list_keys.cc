/*
 * Builds the key tables of a list from shared parts and picks one by the list's mode. Each table
 * is built once, on first use, and kept in a static, so the spans handed out stay valid. The order
 * of the parts is the order of the help line: browsing with digits reads "↑/↓ move · / filter ·
 * 0-9 jump · enter select".
 */
#include "tui/widgets/list_keys.h"

#include <string>
#include <vector>

namespace keyloom::tui {
namespace {

// The moves, shared by both tables.
const std::vector<Binding<ListAction>>& moves() {
  // No plain characters here: an exact binding wins over typed text, so a letter in this table
  // could not be typed into a filter.
  static const std::vector<Binding<ListAction>> table = {
      {Key::of(KeyKind::Up), ListAction::Up, {"↑", "move"}},
      {Key::of(KeyKind::Down), ListAction::Down, {"↓", "move"}},
      {Key::ctrl('p'), ListAction::Up},
      {Key::ctrl('n'), ListAction::Down},
      {Key::of(KeyKind::Home), ListAction::First},
      {Key::of(KeyKind::End), ListAction::Last},
      {Key::of(KeyKind::PageUp), ListAction::PageUp},
      {Key::of(KeyKind::PageDown), ListAction::PageDown},
  };
  return table;
}

std::vector<Binding<ListAction>> concat(std::vector<std::vector<Binding<ListAction>>> parts) {
  std::vector<Binding<ListAction>> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<Binding<ListAction>> browsingKeys(bool digits) {
  std::vector<Binding<ListAction>> table = concat({
      moves(),
      {
          {Key::character("k"), ListAction::Up},
          {Key::character("j"), ListAction::Down},
          {Key::character("/"), ListAction::StartFilter, {"/", "filter"}},
      },
  });
  if (digits) {
    for (char d = '0'; d <= '9'; ++d) {
      // Only the first of the ten bindings carries the hint, so the help line shows "0-9 jump"
      // once.
      table.push_back({Key::character(std::string(1, d)), ListAction::Digit,
                       d == '0' ? Hint{"0-9", "jump"} : Hint{}});
    }
  }
  return concat({table,
                 {
                     {Key::of(KeyKind::Enter), ListAction::Select, {"enter", "select"}},
                     {Key::of(KeyKind::Esc), ListAction::ClearFilter},
                 }});
}

std::span<const Binding<ListAction>> browsing(bool digits) {
  static const std::vector<Binding<ListAction>> plain = browsingKeys(false);
  static const std::vector<Binding<ListAction>> withDigits = browsingKeys(true);
  return digits ? withDigits : plain;
}

// "j", "k", "/" and the digits are not bound here, so they fall to the empty-text entry and become
// part of the filter.
std::span<const Binding<ListAction>> filteringKeys() {
  static const std::vector<Binding<ListAction>> table = concat({
      {
          {Key::character(""), ListAction::Type, {"type", "to filter"}},
          {Key::paste(""), ListAction::Type},
      },
      moves(),
      {
          {Key::of(KeyKind::Enter), ListAction::Select, {"enter", "select"}},
          {Key::of(KeyKind::Esc), ListAction::CancelFilter, {"esc", "clear"}},
          {Key::of(KeyKind::Backspace), ListAction::EraseFilterChar},
          {Key::ctrl('u'), ListAction::EmptyFilter},
          {Key::ctrl('w'), ListAction::EmptyFilter},
      },
  });
  return table;
}

}  // namespace

std::span<const Binding<ListAction>> listBindings(bool filtering, bool digits) {
  return filtering ? filteringKeys() : browsing(digits);
}

}  // namespace keyloom::tui
