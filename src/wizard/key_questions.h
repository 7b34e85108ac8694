#pragma once

// The questions of one key dialogue, from the slot list to "Write this key to config?", as steps
// a user can go back through: Esc (a lone "<" in line mode) goes back one question, and every
// answer given so far comes back as it was.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/error.h"
#include "config/config.h"
#include "modules/modules.h"
#include "wizard/dialogue.h"
#include "wizard/given_answers.h"
#include "wizard/key_entry.h"

namespace keyloom::wizard {

// What a dialogue has answered so far. Going back keeps it, so a question asked again opens on
// its last answer.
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

// How the questions ended: the entry to write, the user's no to writing it, or a request to
// remove the occupied key entry.Index (Delete or d in the slot list).
struct Asked {
  bool write = false;
  bool remove = false;
  keyEntry entry;
};

// Asks the questions in turn through `io.forms` and prints the summary to `io.out` each time
// the write question is reached. The icons folder is listed once, when the icon is first asked.
// Failures (an abort, a terminal or listing failure, an empty registry) pass through unchanged.
// A question that `given` answers is not asked (see GivenAnswers for -yes).
Result<Asked> askKeyQuestions(const DialogueIO& io, const config::Config& cfg,
                              const modules::Registry& reg, const GivenAnswers& given = {});

// The entry the answers make: the module chain's answers for "module", else the command.
keyEntry entryOf(const Answers& answers, const modules::Registry& reg, bool iconFromList);

}  // namespace keyloom::wizard
