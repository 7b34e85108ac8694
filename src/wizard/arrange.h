#pragma once

// Arranging the pad from the slot list: m moves the highlighted occupied key, c copies it, to a
// key chosen in a second list; an occupied target is swapped (a move only) or replaced.

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "config/config.h"
#include "config/config_write.h"
#include "config/key_move.h"
#include "tui/widgets/select_field.h"
#include "wizard/dialogue.h"

namespace keyloom::wizard {

// What m or c in the slot list asked for; in line mode the target may come with it ("m 5 12").
struct ArrangeRequest {
  std::optional<config::Arrangement> kind;  // nothing: neither was pressed
  std::int64_t from = 0;
  std::optional<std::int64_t> to;
};

// Adds m (move) and c (copy) to the slot list, on occupied keys only: either ends the list
// with `request` filled. The list's options are keys 0 to 31 in order.
void offerArrangement(tui::SelectField& list, const std::optional<config::KeyMap>& keys,
                      ArrangeRequest& request);

// An arrangement the user answered: what, and whether the confirmation said yes.
struct ArrangePlan {
  config::KeyArrangement arrangement;
  bool confirmed = false;
};

// The questions after m or c: the target list ("Move key 5 to", the other keys, with the
// details pane), for an occupied target "Key 12 is occupied" (Swap, Replace, Cancel for a move;
// Replace, Cancel for a copy; starting on Cancel; its binding under the title), then the
// confirmation starting on No ("Move key 5 to key 12?", "(replaces key 12)" under a replace).
// Esc, and Cancel, go back one step; nothing when the user went back to the slot list.
Result<std::optional<ArrangePlan>> askArrangement(const DialogueIO& io, const config::Config& cfg,
                                                  const ArrangeRequest& request);

// Writes a confirmed plan against what the dialogue loaded, asking "Move key 5 anyway?" under
// what changed when the file changed meanwhile; prints "  ✓ Key 5 moved to key 12." (swapped
// with, copied to), or "  Skipped.". Gives the reason when the file's text refuses it (nothing
// written, nothing printed); another failure is "write config: …".
// With `yes` (-yes on the command line) a file changed meanwhile is an error, not a question.
Result<std::optional<Error>> writeArrangement(const std::string& cfgPath,
                                              const config::Baseline& loaded,
                                              const ArrangePlan& plan, const DialogueIO& io,
                                              bool yes = false);

// The confirmation's title: "Move key 5 to key 12?", "Swap key 5 with key 12?", "Copy key 5 to
// key 12?".
std::string arrangementQuestion(const config::KeyArrangement& a);

// What an occupied target gets when no question is asked.
enum class TargetChoice { None, Swap, Replace };

// A move or copy without questions (for the command line): loads the file, writes the
// arrangement, prints the result line. An occupied target needs Swap (a move only) or Replace;
// with None it is refused: "key 5 not moved, the file was left unchanged: key 12 is occupied".
// The target must be a key of the pad (0 to 31); the key moved may lie outside it.
Status arrangeKeys(const std::string& cfgPath, config::Arrangement kind, std::int64_t from,
                   std::int64_t to, TargetChoice targetChoice, const DialogueIO& io);

// "  ✓ Key 5 moved to key 12.\n", styled as the added line.
std::string renderKeysArranged(const config::KeyArrangement& a, tui::ColorDepth colors,
                               tui::Background background = tui::Background::Unknown);

}  // namespace keyloom::wizard
