// The list as a plain question: the options numbered, one answer line.

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "base/file.h"
#include "tui/widgets/plain_answer.h"
#include "tui/widgets/select_field.h"

namespace keyloom::tui {

std::optional<std::size_t> SelectField::actionAnswer(std::string_view a) const {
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
      if (keys_[i] == rest && offers(act, i) && (!act.more || act.more(i, tail))) return i;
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
    if (a.empty() && !labels_.empty()) return {};
    // The label as shown, then the key shown before it, then the label in another case when
    // only one option fits.
    std::optional<std::size_t> pick;
    for (std::size_t i = 0; i < labels_.size() && !pick; ++i) {
      if (trimBlanks(labels_[i]) == a) pick = i;
    }
    for (std::size_t i = 0; i < keys_.size() && !pick; ++i) {
      if (keys_[i] == a) pick = i;
    }
    if (!pick) {
      std::size_t matches = 0, at = 0;
      for (std::size_t i = 0; i < labels_.size(); ++i) {
        if (lowerAscii(trimBlanks(labels_[i])) != lowerAscii(a)) continue;
        ++matches;
        at = i;
      }
      if (matches == 1) pick = at;
    }
    if (pick) {
      cur_ = *pick;
      choose_(cur_);
      return {};
    }
    if (auto acted = actionAnswer(a)) {
      cur_ = *acted;
      choose_(cur_);
      for (const ActionKeys& act : actions_) {
        if (!act.word.empty() && offers(act, cur_) && a.starts_with(act.word)) {
          act.taken(cur_);
          break;
        }
      }
      return {};
    }
    std::string hint =
        labels_.empty() ? std::string("  there is nothing to choose from\n")
                        : std::string("  not an option: answer with a number shown or a label\n");
    if (auto st = writeAll(out, hint); !st) return st;
  }
}

}  // namespace keyloom::tui
