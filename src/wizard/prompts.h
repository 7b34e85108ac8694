#pragma once

// The questions that decide which key is configured and what it does. Each runs one form and
// passes its failures on unchanged; none prints, writes or changes what it is given.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "modules/modules.h"
#include "tui/forms/form.h"
#include "tui/widgets/select_field.h"

namespace keyloom::wizard {

inline constexpr std::string_view kNoModulesMessage = "no modules defined in modules.yaml";

// Where a question leaves the dialogue: answered, or back to the question before it.
enum class Moved { Forward, Back };

// How a question of a dialogue is asked: the context under its title (none when empty),
// whether Esc (a lone "<" in line mode) goes back from it, and a notice under it (why the last
// answer to it was refused; none when empty).
struct Asking {
  std::string context = {};
  bool back = false;
  std::string notice = {};
};

// An answer equal to one of `texts` as an input shows it, on one line, is that text itself:
// what the file holds comes back unchanged when taken as it was shown.
void keepWhole(std::string& typed, const std::vector<std::string>& texts);

// Runs `fields` as a form of one group; a request to go back, where `how` allows one, is
// Moved::Back. The context goes under the first field's title.
Result<Moved> askFields(tui::Session& forms, std::vector<std::unique_ptr<tui::Field>> fields,
                        const Asking& how);
Result<Moved> askField(tui::Session& forms, std::unique_ptr<tui::Field> field, const Asking& how);

// Runs `field` alone in a form of one group.
Status runField(tui::Session& forms, std::unique_ptr<tui::Field> field);

// Why a free key cannot be removed: "key 6 is free: nothing to remove".
std::string freeKeyRemoval(std::int64_t n);

// "%-3d" then "  (free)" or "  (occupied — LABEL)".
std::string slotLabel(std::int64_t n, const std::optional<config::KeyMap>& keys);
// What the slot list shows beside itself about key `n`: the whole binding of an occupied key,
// with the picture of its icon when that file is in `iconsDir`, or that the key is free.
tui::SelectField::Aside slotAside(std::int64_t n, const std::optional<config::KeyMap>& keys,
                                  const std::string& iconsDir);
inline constexpr std::string_view kFreeKeyText = "Free: nothing is bound to this key.";
// Keys 0 to 31 in order; numbers outside the grid are never offered.
std::vector<tui::Option<std::int64_t>> slotOptions(const std::optional<config::KeyMap>& keys);
// "Module function (Slack, etc.)" → "module", "Shell command" → "command".
std::vector<tui::Option<std::string>> actionOptions();
// The map's keys sorted by bytes, each as label and value.
template <class V>
std::vector<tui::Option<std::string>> nameOptions(const std::map<std::string, V>& names);

// The questions one at a time, each opening on the answer its variable holds (a question asked
// again after going back shows the last answer) and leaving the new answer there.
// With `remove`, Delete or d on an occupied key (in line mode "d" and the key's number, "d 5")
// ends the list on that key with *remove set. The highlighted key's details show beside the
// list when the terminal is wide enough, its icon's picture from `iconsDir`; `notice` under it.
// `more` adds further actions to the list before it is asked (moving and copying a key).
using SlotActions = std::function<void(tui::SelectField&)>;
Result<Moved> askKeySlot(tui::Session& forms, const std::optional<config::KeyMap>& keys,
                         std::int64_t& keyIdx, bool* remove = nullptr,
                         const std::string& iconsDir = {}, const std::string& notice = {},
                         const SlotActions& more = {});
Result<Moved> askActionType(tui::Session& forms, const Asking& how, std::string& actionType);
// An empty registry fails before any list is shown.
Result<Moved> askModule(tui::Session& forms, const Asking& how, const modules::Registry& reg,
                        std::string& modName);
// The functions of `modName`; a module without functions fails, as its list could never be
// answered.
Result<Moved> askFunction(tui::Session& forms, const Asking& how, const modules::Registry& reg,
                          const std::string& modName, std::string& fnName);
// The parameters of the chosen function, sorted by name: `values` holds one per parameter
// (the defaults, the first time). Where the key runs this very function now, each input can
// take the key's current value of its parameter.
Result<Moved> askParams(tui::Session& forms, const Asking& how,
                        const std::map<std::string, std::string>& params,
                        std::map<std::string, std::string>& values,
                        const std::map<std::string, std::string>* current);
// The command exactly as typed, possibly empty; `current` is what the key runs now, if a
// command. A text the input opened on or offered, taken as it showed it on one line, is the
// text itself, line breaks and all.
Result<Moved> askCommand(tui::Session& forms, const Asking& how, std::string& cmd,
                         const std::string* current);

// The chosen function's parameters, or nothing when it has none.
const std::map<std::string, std::string>* functionParams(const modules::Registry& reg,
                                                         const std::string& modName,
                                                         const std::string& fnName);

template <class V>
std::vector<tui::Option<std::string>> nameOptions(const std::map<std::string, V>& names) {
  // std::map<std::string> already iterates in unsigned byte order.
  std::vector<tui::Option<std::string>> options;
  options.reserve(names.size());
  for (const auto& [name, value] : names) options.push_back({name, name});
  return options;
}

}  // namespace keyloom::wizard
