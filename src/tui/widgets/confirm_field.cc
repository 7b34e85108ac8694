/*
 * Asks a yes/no question whose answer lives in the caller's bool. Keys pass through a binding
 * table to an action that writes the bool at once; render() draws its current state and ask() puts
 * the same question as a line of text. Whatever the bool holds beforehand is therefore the
 * preselected answer.
 */
#include "tui/widgets/confirm_field.h"

#include <fmt/format.h>

#include "base/file.h"
#include "tui/drawing/theme.h"
#include "tui/terminal/text_clean.h"
#include "tui/widgets/key_bindings.h"
#include "tui/widgets/plain_answer.h"

namespace keyloom::tui {
namespace {

enum class Action { Toggle, Yes, No, Confirm };

// The table is static because the returned span only points into it.
std::span<const Binding<Action>> bindings() {
  static const std::vector<Binding<Action>> table = {
      {Key::of(KeyKind::Left), Action::Toggle, {"←", "choose"}},
      {Key::of(KeyKind::Right), Action::Toggle, {"→", "choose"}},
      {Key::character("h"), Action::Toggle},
      {Key::character("l"), Action::Toggle},
      {Key::character("y"), Action::Yes, {"y", "answer"}},
      {Key::character("n"), Action::No, {"n", "answer"}},
      {Key::character("Y"), Action::Yes},
      {Key::character("N"), Action::No},
      {Key::of(KeyKind::Enter), Action::Confirm, {"enter", "confirm"}},
  };
  return table;
}

}  // namespace

ConfirmField::ConfirmField(std::string title, bool& bound)
    : title_(shownText(title)), bound_(bound) {}

Field::Reply ConfirmField::onKey(const Key& key) {
  std::optional<Action> action = actionFor(bindings(), key);
  if (!action) return Reply::Ignored;
  // An arrow, h or l flips the answer and stays on the question, while y or n sets it and moves on
  // in one key.
  switch (*action) {
    case Action::Toggle:
      bound_ = !bound_;
      return Reply::Changed;
    case Action::Yes:
      bound_ = true;
      return Reply::Confirm;
    case Action::No:
      bound_ = false;
      return Reply::Confirm;
    case Action::Confirm:
      return Reply::Confirm;
  }
  return Reply::Ignored;
}

std::vector<std::string> ConfirmField::render(const RenderContext& ctx, bool focused) const {
  Theme theme{ctx.colors};
  std::vector<std::string> lines{theme.title(title_)};
  if (!focused) {
    lines.push_back(bound_ ? "  Yes" : "  No");
    return lines;
  }
  // Both forms add four columns, so "[ Yes ]" and the unselected Yes are each seven wide and
  // nothing shifts on a toggle.
  auto button = [&](std::string_view text, bool on) {
    return on ? theme.accent(fmt::format("[ {} ]", text)) : fmt::format("  {}  ", text);
  };
  lines.push_back("  " + button("Yes", bound_) + "  " + button("No", !bound_));
  return lines;
}

std::string ConfirmField::help() const {
  return helpLine(bindings());
}

Status ConfirmField::ask(LineReader& in, int out) {
  while (true) {
    auto line = readAnswer(in, out, title_ + (bound_ ? " [Y/n]: " : " [y/N]: "));
    if (!line) return fail(line.error());
    std::string a = lowerAscii(trimBlanks(*line));
    // An empty answer keeps bound_, which the prompt shows as the capital letter: true gives
    // [Y/n].
    if (a.empty()) return {};
    if (a == "y" || a == "yes") {
      bound_ = true;
      return {};
    }
    if (a == "n" || a == "no") {
      bound_ = false;
      return {};
    }
    if (auto st = refuseAnswer(in, out, title_, trimBlanks(*line), "please answer y or n"); !st) {
      return st;
    }
  }
}

}  // namespace keyloom::tui
