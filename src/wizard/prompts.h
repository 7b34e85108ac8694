#pragma once

// The questions that decide which key is configured and what it does. Each runs one form and
// passes its failures on unchanged; none prints, writes or changes what it is given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "modules/modules.h"
#include "tui/forms/form.h"
#include "tui/widgets/select_field.h"
#include "wizard/key_entry.h"

namespace keyloom::wizard {

inline constexpr std::string_view noModulesMessage = "no modules defined in modules.yaml";

// Runs `field` alone in a form of one group.
Status runField(tui::Session& forms, std::unique_ptr<tui::Field> field);

// "%-3d" then "  (free)" or "  (occupied — LABEL)".
std::string slotLabel(std::int64_t n, const std::optional<config::KeyMap>& keys);
// What the slot list shows beside itself about key `n`: the whole binding of an occupied key,
// with the picture of its icon when that file is in `iconsDir`, or that the key is free.
tui::SelectField::Aside slotAside(std::int64_t n, const std::optional<config::KeyMap>& keys,
                                  const std::string& iconsDir);
inline constexpr std::string_view freeKeyText = "Free: nothing is bound to this key.";
// Keys 0 to 31 in order; numbers outside the grid are never offered.
std::vector<tui::Option<std::int64_t>> slotOptions(const std::optional<config::KeyMap>& keys);
// "Module function (Slack, etc.)" → "module", "Shell command" → "command".
std::vector<tui::Option<std::string>> actionOptions();
// The map's keys sorted by bytes, each as label and value.
template <class V>
std::vector<tui::Option<std::string>> nameOptions(const std::map<std::string, V>& names);

// Each asks through `forms`, one form per question.
// The slot list bound to `keyIdx`: digits jump to a key, and the highlighted key's details
// show beside the list when the terminal is wide enough.
std::unique_ptr<tui::SelectField> slotList(const std::optional<config::KeyMap>& keys,
                                           const std::string& iconsDir, std::int64_t& keyIdx);
// With the details of the highlighted key beside the list when the terminal is wide enough.
Result<std::int64_t> pickKeySlot(tui::Session& forms, const std::optional<config::KeyMap>& keys,
                                 const std::string& iconsDir = {});
Result<std::string> pickActionType(tui::Session& forms);
// Module, function, then one form with an input per parameter (sorted, opened on the default).
// An empty registry fails before any list is shown; so does a module without functions.
Result<keyEntry> configureModuleKey(tui::Session& forms, std::int64_t keyIdx,
                                    const modules::Registry& reg);
// The command exactly as typed, possibly empty.
Result<keyEntry> configureCommandKey(tui::Session& forms, std::int64_t keyIdx);

template <class V>
std::vector<tui::Option<std::string>> nameOptions(const std::map<std::string, V>& names) {
  // std::map<std::string> already iterates in unsigned byte order.
  std::vector<tui::Option<std::string>> options;
  options.reserve(names.size());
  for (const auto& [name, value] : names) options.push_back({name, name});
  return options;
}

}  // namespace keyloom::wizard
