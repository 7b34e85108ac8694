// The list as a plain question: the options numbered, one answer line.

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "base/file.h"
#include "tui/widgets/plain_answer.h"
#include "tui/widgets/select_field.h"

namespace keyloom::tui {

// Tries the actions in order and matches an answer made of the action's word and an option's key,
// with or without a blank between them. When the action has `more`, the text after the key is
// split off first: with the word "m", "m 5 12" gives the key "5" and the tail "12". Nothing is
// returned when no pair matches.
std::optional<SelectField::ActionAnswer> SelectField::actionAnswer(std::string_view a) const {
  for (const ActionKeys& act : actions_) {
    if (act.word.empty() || !a.starts_with(act.word)) continue;
    std::string_view rest = trimBlanks(a.substr(act.word.size()));
    std::string_view tail;
    if (act.more) {
      if (std::size_t blank = rest.find_first_of(" \t"); blank != std::string_view::npos) {
        tail = trimBlanks(rest.substr(blank));
        rest = rest.substr(0, blank);
      }
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] != rest) continue;
      // An option the action is not for is refused with the action's reason; one it is for
      // counts only when what follows its key is accepted.
      if (!offers(act, i)) return ActionAnswer{&act, i, false};
      if (act.more && !act.more(i, tail)) continue;
      return ActionAnswer{&act, i, true};
    }
  }
  return std::nullopt;
}

Status SelectField::ask(LineReader& in, int out) {
  std::string text = title_ + "\n";
  std::size_t width = 0;
  for (const std::string& k : keys_) width = std::max(width, k.size());
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    text += fmt::format("  {:>{}}) {}\n", keys_[i], width, labels_[i]);
  }
  for (const ActionKeys& a : actions_) {
    bool any = false;
    // Stops at the first option the action is offered on; one is enough for its hint to be worth
    // showing.
    for (std::size_t i = 0; i < labels_.size() && !any; ++i) any = offers(a, i);
    if (any && !a.lineHint.empty()) text += a.lineHint + "\n";
  }
  if (auto st = writeAll(out, text); !st) return st;
  while (true) {
    std::string prompt =
        labels_.empty() ? std::string("Choice: ") : fmt::format("Choice [{}]: ", keys_[cur_]);
    auto line = readAnswer(in, out, prompt);
    if (!line) return fail(line.error());
    std::string_view a = trimBlanks(*line);
    // An empty answer keeps the current option and returns without calling `choose_`; an empty
    // list has no current option, so there it is refused below.
    if (a.empty() && !labels_.empty()) return {};
    std::string reason = labels_.empty() ? "there is nothing to choose from"
                                         : "not an option: answer with a number shown or a label";
    // Options are matched before actions, so an answer that fits an option is not read as an
    // action.
    const std::vector<std::size_t> fits = optionsFitting(a, keys_, labels_);
    if (fits.size() == 1) {
      cur_ = fits.front();
      choose_(cur_);
      return {};
    }
    if (fits.size() > 1) {
      reason = "fits more than one option:";
      for (std::size_t i : fits) reason += (i == fits.front() ? " " : ", ") + labels_[i];
    } else if (auto acted = actionAnswer(a)) {
      if (acted->offered) {
        // The option is chosen before `taken` runs, so the action finds the choice already in
        // place.
        cur_ = acted->option;
        choose_(cur_);
        acted->action->taken(cur_);
        return {};
      }
      if (acted->action->refused) reason = acted->action->refused(acted->option);
    }
    // After a refusal the question is asked again; the loop ends here only when the refusal itself
    // fails.
    if (auto st = refuseAnswer(in, out, title_, a, reason); !st) return st;
  }
}

}  // namespace keyloom::tui
