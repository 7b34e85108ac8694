#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "modules/modules.h"
#include "wizard/key_entry.h"

namespace keyloom::wizard {

// Everything a dialogue asks or prints through. terminalIO() is the real one (forms on the
// terminal, lines on standard output); tests replace single members.
struct DialogueIO {
  std::function<std::string(const std::optional<config::KeyMap>&)> renderGrid;
  std::function<Result<std::int64_t>(const std::optional<config::KeyMap>&)> pickKeySlot;
  std::function<Result<std::string>()> pickActionType;
  std::function<Result<keyEntry>(std::int64_t, const modules::Registry&)> configureModuleKey;
  std::function<Result<keyEntry>(std::int64_t)> configureCommandKey;
  std::function<Result<std::string>(const std::string&)> pickIcon;
  // A yes/no question that starts on No.
  std::function<Result<bool>(const std::string&)> confirm;
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
  // Bold and colour on the lines written to `out`.
  bool color = false;
};

DialogueIO terminalIO();

// A yes/no form starting on No.
Result<bool> askYesNo(const std::string& title);

// One key dialogue: load, grid, prompts, icon, summary, write.
Status runOnce(const std::string& cfgPath);
Status runOnce(const std::string& cfgPath, const DialogueIO& io);

// Dialogues until "Add another key?" is declined or aborted, then the closing line.
// Returns the exit status: 0, or 1 after "error: %v" on standard error.
int runDialogues(const std::string& cfgPath);
int runDialogues(const std::string& cfgPath, const DialogueIO& io);

}  // namespace keyloom::wizard
