/*
 * Carries a move or copy of a key from the request to the written file. In the dialogue, the
 * list's actions fill an ArrangeRequest, the questions turn it into an ArrangePlan, and the write
 * compares the file with the baseline loaded earlier, asking again when it has changed. The
 * command-line path loads the file itself, asks nothing and refuses on a change. Both paths end in
 * the same config write and the same result line. A swap is not requested as such in the dialogue:
 * it comes from a move whose target is occupied.
 */
#include "wizard/arrange.h"

#include <charconv>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/file.h"
#include "tui/forms/form.h"
#include "wizard/conflict_question.h"
#include "wizard/grid.h"
#include "wizard/prompts.h"
#include "wizard/removal.h"
#include "wizard/summary.h"

namespace keyloom::wizard {
namespace {

using config::Arrangement;

void print(int fd, std::string_view text) {
  (void)writeAll(fd, text);
}

// A config without a key map counts as having no occupied keys, so callers need not test the
// optional first. A true result also means that `keys->at(n)` is valid.
bool occupied(const std::optional<config::KeyMap>& keys, std::int64_t n) {
  return keys && keys->contains(n);
}

// A key of the pad, as typed after "m 5": nothing typed is no target yet.
std::optional<std::int64_t> padKey(std::string_view typed) {
  // The whole text has to be one number on the pad: "12" gives 12, while "12x", "-1" and a number
  // too large for 64 bits all give nothing.
  std::int64_t n = -1;
  auto [end, ec] = std::from_chars(typed.data(), typed.data() + typed.size(), n);
  if (ec != std::errc() || end != typed.data() + typed.size() || n < 0 || n >= gridKeys) {
    return std::nullopt;
  }
  return n;
}

// Knows only the two kinds a user can ask for; a swap would read "Move", so writeArrangement names
// that one itself.
std::string_view verb(Arrangement kind) {
  return kind == Arrangement::Copy ? "Copy" : "Move";
}

}  // namespace

std::string arrangementQuestion(const config::KeyArrangement& a) {
  switch (a.kind) {
    case Arrangement::Move:
      return fmt::format("Move key {} to key {}?", a.from, a.to);
    case Arrangement::Swap:
      return fmt::format("Swap key {} with key {}?", a.from, a.to);
    case Arrangement::Copy:
      break;
  }
  return fmt::format("Copy key {} to key {}?", a.from, a.to);
}

namespace {

// "Move key 5 to": the other keys, free and occupied, with the details beside the list.
Result<Moved> askTarget(const DialogueIO& io, const config::Config& cfg, Arrangement kind,
                        std::int64_t from, std::int64_t& to) {
  std::vector<tui::Option<std::int64_t>> options;
  // Maps an option's position to its key number, since the two differ after the skipped key: with
  // `from` 5, option 4 is key 4 but option 5 is key 6. It is shared because the callback below
  // keeps it after this function has handed the list over.
  auto keys = std::make_shared<std::vector<std::int64_t>>();
  for (std::int64_t n = 0; n < gridKeys; ++n) {
    if (n == from) continue;
    options.push_back({slotLabel(n, cfg.Keys), n});
    keys->push_back(n);
  }
  auto list =
      tui::makeSelectField(fmt::format("{} key {} to", verb(kind), from), std::move(options), to);
  list->jumpByDigits();
  // The callback holds `cfg` by reference, so the config has to outlive the list.
  list->showAside([keys, &cfg](std::size_t option) {
    return slotAside((*keys)[option], cfg.Keys, cfg.IconsDir);
  });
  return askField(io.forms, std::move(list), Asking{.context = {}, .back = true});
}

// "Key 12 is occupied": what becomes of the target's entry, or Cancel.
Result<std::optional<std::string>> askOccupied(const DialogueIO& io, const config::Config& cfg,
                                               Arrangement kind, std::int64_t to) {
  std::vector<tui::Option<std::string>> options;
  if (kind == Arrangement::Move) options.push_back({"Swap", "swap"});
  options.push_back({"Replace", "replace"});
  options.push_back({"Cancel", "cancel"});
  // The question starts on Cancel, so accepting it unchanged does not touch the target's entry.
  std::string choice = "cancel";
  // Reads the target's entry with `at`, so this may be called only for an occupied key;
  // askArrangement checks that first.
  auto moved = askField(
      io.forms, tui::Select(fmt::format("Key {} is occupied", to), std::move(options), choice),
      Asking{.context = removalDescription(cfg.Keys->at(to)), .back = true});
  if (!moved) return fail(moved.error());
  // Going back and choosing Cancel are the same answer to the caller: an empty optional inside a
  // successful result, as opposed to an error.
  if (*moved == Moved::Back || choice == "cancel") return std::optional<std::string>();
  return std::optional<std::string>(choice);
}

// Makes one write attempt and passes a conflict on as a value, so the caller decides what a
// changed file means.
Result<std::optional<config::Conflict>> written(const std::string& cfgPath,
                                                const config::KeyArrangement& a,
                                                const config::Baseline& seen,
                                                const DialogueIO& io) {
  auto r = config::arrangeKeysInConfig(cfgPath, a, seen, writeBackups(io));
  if (!r) return fail(Error::wrap("write config", r.error()));
  return r;
}

}  // namespace

void offerArrangement(tui::SelectField& list, const std::optional<config::KeyMap>& keys,
                      ArrangeRequest& request) {
  // Clears what an earlier run of the list left, so a request without a kind means that neither
  // action was taken.
  request = {};
  // The option's position is used directly as the key number, which holds only while the list
  // shows the keys in order from 0. `keys` and `request` are held by reference and must outlive
  // the list.
  auto offered = [&keys](std::size_t i) { return occupied(keys, static_cast<std::int64_t>(i)); };
  // `does` is a view that the refusal callback keeps, so it has to point at text that outlives the
  // list, as the literals passed below do.
  auto action = [&](Arrangement kind, std::string_view key, std::string_view does,
                    std::string lineHint) {
    // Carries the typed target from `more`, which reads it, to `taken`, which uses it. The two
    // callbacks are stored separately, so they share it through a pointer, and each action gets
    // its own.
    auto target = std::make_shared<std::optional<std::int64_t>>();
    list.addAction({.keys = {tui::Key::character(std::string(key))},
                    .hint = {key, does},
                    .word = std::string(key),
                    .lineHint = std::move(lineHint),
                    .offered = offered,
                    .taken =
                        [&request, kind, target](std::size_t i) {
                          request.kind = kind;
                          request.from = static_cast<std::int64_t>(i);
                          request.to = *target;
                          // Emptied after use, so a later run without a typed target does not pick
                          // up this one.
                          target->reset();
                        },
                    .more =
                        [target](std::size_t i, std::string_view typed) {
                          // Cleared before reading, so a refused answer leaves no earlier target
                          // behind. For "m 5 12" this gets option 5 and "12" and stores 12; "m 5"
                          // is accepted with no target, and "m 5 5" is refused because a key
                          // cannot go onto itself.
                          target->reset();
                          if (typed.empty()) return true;
                          auto to = padKey(typed);
                          if (!to || *to == static_cast<std::int64_t>(i)) return false;
                          *target = to;
                          return true;
                        },
                    .refused =
                        [does](std::size_t i) {
                          return fmt::format("key {} is free: nothing to {}", i, does);
                        }});
  };
  action(Arrangement::Move, "m", "move",
         "  (m and a key's number moves that key, c copies it, e.g. m 5 12 or c 5 12)");
  // No line hint here, because the one given with move already explains both.
  action(Arrangement::Copy, "c", "copy", {});
}

// Runs the questions as a small state machine in which going back is a change of step. Going back
// from the target list gives an empty optional; a No at the confirmation still gives a plan, with
// `confirmed` false.
Result<std::optional<ArrangePlan>> askArrangement(const DialogueIO& io, const config::Config& cfg,
                                                  const ArrangeRequest& request) {
  enum class Step { Target, Occupied, Confirm };
  const Arrangement kind = request.kind.value_or(Arrangement::Move);
  ArrangePlan plan{{kind, request.from, request.to.value_or(0)}, false};
  config::KeyArrangement& a = plan.arrangement;
  // The list starts on the first key other than the source: key 1 when the source is key 0,
  // otherwise key 0.
  std::int64_t to = request.to.value_or(request.from == 0 ? 1 : 0);
  // A target that came with the request skips the list, but the list is still reached by going
  // back.
  Step step = request.to ? Step::Occupied : Step::Target;
  while (true) {
    switch (step) {
      case Step::Target: {
        auto moved = askTarget(io, cfg, kind, request.from, to);
        if (!moved) return fail(moved.error());
        if (*moved == Moved::Back) return std::optional<ArrangePlan>();
        step = Step::Occupied;
        break;
      }
      case Step::Occupied: {
        // Built anew on each pass, so a swap or replace chosen before the user went back does not
        // stick to the next target.
        a = {kind, request.from, to, false};
        if (!occupied(cfg.Keys, to)) {
          step = Step::Confirm;
          break;
        }
        auto choice = askOccupied(io, cfg, kind, to);
        if (!choice) return fail(choice.error());
        if (!*choice) {
          step = Step::Target;
          break;
        }
        if (**choice == "swap") a.kind = Arrangement::Swap;
        a.replace = **choice == "replace";
        step = Step::Confirm;
        break;
      }
      case Step::Confirm: {
        bool confirm = false;
        Asking how{.context = {}, .back = true};
        if (a.replace) how.context = fmt::format("(replaces key {})", a.to);
        auto moved = askField(io.forms, tui::Confirm(arrangementQuestion(a), confirm), how);
        if (!moved) return fail(moved.error());
        if (*moved == Moved::Back) {
          // Returns to the question that was really shown before. A free target had none at the
          // Occupied step, which would lead straight back to this confirmation.
          step = occupied(cfg.Keys, to) ? Step::Occupied : Step::Target;
          break;
        }
        plan.confirmed = confirm;
        return std::optional<ArrangePlan>(plan);
      }
    }
  }
}

// A refusal by the file's text comes back as a value and other failures as errors. An empty
// optional means either written or skipped; only the printed line tells the two apart.
Result<std::optional<Error>> writeArrangement(const std::string& cfgPath,
                                              const config::Baseline& loaded,
                                              const ArrangePlan& plan, const DialogueIO& io,
                                              bool yes) {
  if (!plan.confirmed) {
    print(io.out, "  Skipped.\n");
    return std::nullopt;
  }
  const config::KeyArrangement& a = plan.arrangement;
  // A file changed meanwhile is asked about: yes arranges the file as it is then (asking again
  // if it changes once more), no keeps it.
  config::Baseline seen = loaded;
  while (true) {
    auto r = config::arrangeKeysInConfig(cfgPath, a, seen, writeBackups(io));
    if (!r && r.error().hasTag(config::kArrangementRefused)) {
      return std::optional<Error>(std::move(r.error()));
    }
    if (!r) return fail(Error::wrap("write config", r.error()));
    // No conflict means the file matched `seen` and the arrangement was written.
    if (!*r) break;
    if (yes) return fail(conflictError(cfgPath, **r));
    bool anyway = false;
    auto asked = askField(
        io.forms,
        tui::Confirm(fmt::format("{} key {} anyway?",
                                 a.kind == Arrangement::Swap ? "Swap" : verb(a.kind), a.from),
                     anyway),
        Asking{.context = describeConflict(cfgPath, **r)});
    if (!asked) return fail(asked.error());
    if (!anyway) {
      print(io.out, "  Skipped.\n");
      return std::nullopt;
    }
    // The next attempt compares with the state the user has just been told about, so only a still
    // newer change brings the question back.
    seen = std::move((*r)->now);
  }
  print(io.out, renderKeysArranged(a, io.colors, io.background()));
  return std::nullopt;
}

// Differs from the dialogue in that `targetChoice` stands in for the question about an occupied
// target. On a free target the choice is ignored, so a move given with Swap stays a plain move.
Status arrangeKeys(const std::string& cfgPath, Arrangement kind, std::int64_t from, std::int64_t to,
                   TargetChoice targetChoice, const DialogueIO& io) {
  config::Warnings warnings;
  config::Baseline loaded;
  auto cfg = config::loadWithBaseline(cfgPath, warnings, loaded);
  if (!cfg) return fail(Error::wrap("load config", cfg.error()));
  for (const std::string& w : warnings) print(io.err, w + "\n");
  // A key outside the pad may be moved onto it, never off it: the grid would not show it.
  if (to < 0 || to >= gridKeys) {
    return fail(fmt::format("key {} is not on the pad, which has keys 0 to {}", to, gridKeys - 1));
  }
  config::KeyArrangement a{kind, from, to, false};
  if (occupied(cfg->Keys, to)) {
    if (targetChoice == TargetChoice::Swap) {
      if (kind == Arrangement::Copy)
        return fail(fmt::format("key {} cannot be copied by swapping", from));
      a.kind = Arrangement::Swap;
    }
    // With None, `replace` stays false and the kind unchanged; the write is then what refuses the
    // occupied target.
    a.replace = targetChoice == TargetChoice::Replace;
  }
  // Loaded just now: a change meanwhile is not asked about but refused.
  auto r = written(cfgPath, a, loaded, io);
  if (!r) return fail(r.error());
  // A conflict here means the file changed between the load above and the write; its changes are
  // joined with "; " into one error.
  if (*r) {
    std::string changes;
    for (const config::Change& c : (*r)->changes) changes += (changes.empty() ? "" : "; ") + c.text;
    return fail(
        fmt::format("write config: key {} not {}, the file was left unchanged: the file "
                    "changed while it was read: {}",
                    from, config::arrangedWord(a.kind), changes));
  }
  print(io.out, renderKeysArranged(a, io.colors, io.background()));
  return {};
}

// Takes the arrangement as it was written, so a move that became a swap is reported as "swapped
// with".
std::string renderKeysArranged(const config::KeyArrangement& a, tui::ColorDepth colors,
                               tui::Background background) {
  std::string_view how = a.kind == Arrangement::Move   ? "moved to"
                         : a.kind == Arrangement::Swap ? "swapped with"
                                                       : "copied to";
  return renderCheck("  ✓", colors, background) +
         fmt::format(" Key {} {} key {}.\n", a.from, how, a.to);
}

}  // namespace keyloom::wizard
