#pragma once

// The questions of one key dialogue, from the slot list to "Write this key to config?", as steps
// a user can go back through: Esc (a lone "<" in line mode) goes back one question, and every
// answer given so far comes back as it was. An occupied key's questions start on what it holds
// now; another key chosen in the slot list starts afresh.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "config/key_entry.h"
#include "modules/modules.h"
#include "wizard/arrange.h"
#include "wizard/dialogue.h"
#include "wizard/given_answers.h"

namespace keyloom::wizard {

// What a dialogue has answered so far for one key. Going back keeps it, so a question asked
// again opens on its last answer.
struct Answers {
  std::int64_t keyIdx = 0;
  std::string actionType;
  std::string modName;
  std::string fnName;
  // The parameter values of each function the user has seen, by module and function name.
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::string>> params;
  std::string cmd;
  std::string icon;      // the icon list's answer
  std::string iconName;  // the file-name field's
};

// How the questions ended: the entry to write, the user's no to writing it, the entry equal to
// the key as it is (nothing to write), the removal question asked and answered, or a move or
// copy asked and written (or declined).
struct Asked {
  bool write = false;
  bool unchanged = false;
  bool removal = false;
  bool arranged = false;
  config::keyEntry entry;
};

// Asks whether to remove an occupied key and removes it (Delete or d in the slot list): nothing
// once it is done with (removed or declined), or the reason the file refused the removal, with
// nothing written.
using RemoveKey = std::function<Result<std::optional<Error>>(std::int64_t index)>;

// Writes a move or copy the user answered after m or c in the slot list (writeArrangement):
// nothing once it is done with (written or declined), or the reason the file refused it, with
// nothing written. Without one, m and c are not offered.
using ArrangeKeys = std::function<Result<std::optional<Error>>(const ArrangePlan& plan)>;

// Asks the questions in turn through `io.forms` and prints the summary to `io.out` each time
// the write question is reached. The icons folder is listed once, when the icon is first asked.
// A refusal (an empty registry, a module without functions, a removal, move or copy the file
// refuses) shows
// under the question it answers, which is asked again, or, where io.refusalEndsRun says so,
// fails. Other failures (an abort, a terminal or listing failure) pass through unchanged.
// A question that `given` answers is not asked (see GivenAnswers for -yes).
Result<Asked> askKeyQuestions(const DialogueIO& io, const config::Config& cfg,
                              const modules::Registry& reg, const RemoveKey& remove,
                              const ArrangeKeys& arrange = {}, const GivenAnswers& given = {});

// What answers start as for key `index`: empty for a free key; for an occupied one, what it
// holds now (its kind, its function and the values it gives its parameters, or its command).
// The icon starts once the folder is listed (startIcon).
Answers startAnswers(std::int64_t index, const config::KeyConfig* now,
                     const modules::Registry& reg);

// An occupied key's icon: the list on it when `files` holds it, else the file-name field,
// reached through the marker where there is a list, holding it. Nothing for a key without one.
void startIcon(Answers& answers, const config::KeyConfig* now,
               const std::vector<std::string>& files);

// The entry the answers make: the module chain's answers for "module", else the command. For
// an occupied key (`now`), what no question asks is kept: icon_true, icon_false, poll, and the
// parameters of the function it runs that the registry no longer lists.
config::keyEntry entryOf(const Answers& answers, const modules::Registry& reg, bool iconFromList,
                         const config::KeyConfig* now = nullptr);

}  // namespace keyloom::wizard
