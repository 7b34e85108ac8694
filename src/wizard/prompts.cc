#include "wizard/prompts.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include <sys/stat.h>

#include "base/paths.h"
#include "base/quote.h"
#include "wizard/binding_text.h"
#include "wizard/grid.h"

namespace keyloom::wizard {

namespace {

Status runFields(tui::Session& forms, std::vector<std::unique_ptr<tui::Field>> fields) {
  tui::Form form(std::move(fields));
  return form.run(forms);
}

}  // namespace

Status runField(tui::Session& forms, std::unique_ptr<tui::Field> field) {
  std::vector<std::unique_ptr<tui::Field>> fields;
  fields.push_back(std::move(field));
  return runFields(forms, std::move(fields));
}

std::string slotLabel(std::int64_t n, const std::optional<config::KeyMap>& keys) {
  std::string label = fmt::format("{:<3}", n);
  if (keys) {
    if (auto it = keys->find(n); it != keys->end()) {
      return label + "  (occupied — " + keyLabel(it->second) + ")";
    }
  }
  return label + "  (free)";
}

std::vector<tui::Option<std::int64_t>> slotOptions(const std::optional<config::KeyMap>& keys) {
  std::vector<tui::Option<std::int64_t>> options;
  options.reserve(gridKeys);
  for (std::int64_t n = 0; n < gridKeys; ++n) options.push_back({slotLabel(n, keys), n});
  return options;
}

std::vector<tui::Option<std::string>> actionOptions() {
  return {{"Module function (Slack, etc.)", "module"}, {"Shell command", "command"}};
}

tui::SelectField::Aside slotAside(std::int64_t n, const std::optional<config::KeyMap>& keys,
                                  const std::string& iconsDir) {
  tui::SelectField::Aside aside;
  const auto it = keys ? keys->find(n) : config::KeyMap::const_iterator();
  if (!keys || it == keys->end()) {
    aside.lines.emplace_back(freeKeyText);
    return aside;
  }
  aside.lines = bindingLines(it->second);
  const std::string& icon = it->second.Icon;
  if (!icon.empty() && !iconsDir.empty()) {
    const std::string path = joinPath({iconsDir, icon});
    // Only a file the folder holds; what it is, the picture's reader checks again.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) aside.picture = path;
  }
  return aside;
}

std::unique_ptr<tui::SelectField> slotList(const std::optional<config::KeyMap>& keys,
                                           const std::string& iconsDir, std::int64_t& keyIdx) {
  auto list = tui::makeSelectField("Pick a key slot", slotOptions(keys), keyIdx);
  list->jumpByDigits();
  // Options are keys 0 to 31 in order, so an option's place is its key number. Each key's
  // details are made once, when first highlighted.
  auto made = std::make_shared<std::map<std::size_t, tui::SelectField::Aside>>();
  list->showAside([made, &keys, iconsDir](std::size_t option) {
    auto [it, fresh] = made->try_emplace(option);
    if (fresh) it->second = slotAside(static_cast<std::int64_t>(option), keys, iconsDir);
    return it->second;
  });
  return list;
}

Result<std::int64_t> pickKeySlot(tui::Session& forms, const std::optional<config::KeyMap>& keys,
                                 const std::string& iconsDir) {
  std::int64_t keyIdx = 0;
  if (auto st = runField(forms, slotList(keys, iconsDir, keyIdx)); !st) return fail(st.error());
  return keyIdx;
}

Result<std::string> pickActionType(tui::Session& forms) {
  std::string actionType;
  if (auto st =
          runField(forms, tui::Select("What should this key do?", actionOptions(), actionType));
      !st) {
    return fail(st.error());
  }
  return actionType;
}

Result<keyEntry> configureModuleKey(tui::Session& forms, std::int64_t keyIdx,
                                    const modules::Registry& reg) {
  keyEntry entry;
  entry.Index = keyIdx;
  if (!reg.Modules || reg.Modules->empty()) return fail(std::string(noModulesMessage));

  std::string modName;
  if (auto st = runField(forms, tui::Select("Pick a module", nameOptions(*reg.Modules), modName));
      !st) {
    return fail(st.error());
  }
  entry.Module = modName;

  // A list without options could never be confirmed: say what is missing instead.
  auto mod = reg.Modules->find(modName);
  if (mod == reg.Modules->end() || !mod->second || mod->second->empty()) {
    return fail(fmt::format("module {} has no functions in modules.yaml", quote(modName)));
  }
  const auto& functions = *mod->second;

  std::string fnName;
  if (auto st = runField(
          forms, tui::Select("Pick a function from " + modName, nameOptions(functions), fnName));
      !st) {
    return fail(st.error());
  }
  entry.Function = fnName;

  auto fn = functions.find(fnName);
  if (fn == functions.end() || !fn->second.Params || fn->second.Params->empty()) return entry;
  const auto& params = *fn->second.Params;

  // One answer per parameter, allocated before the inputs bind to them.
  std::vector<std::string> values;
  values.reserve(params.size());
  for (const auto& [name, def] : params) values.push_back(def);
  std::vector<std::unique_ptr<tui::Field>> fields;
  size_t i = 0;
  for (const auto& [name, def] : params) fields.push_back(tui::Input(name, def, values[i++]));
  if (auto st = runFields(forms, std::move(fields)); !st) return fail(st.error());

  std::map<std::string, std::string> chosen;
  i = 0;
  for (const auto& [name, def] : params) chosen.emplace(name, std::move(values[i++]));
  entry.Params = std::move(chosen);
  return entry;
}

Result<keyEntry> configureCommandKey(tui::Session& forms, std::int64_t keyIdx) {
  keyEntry entry;
  entry.Index = keyIdx;
  std::string cmd;
  if (auto st = runField(forms, tui::Input("Shell command", "e.g. open -a Firefox", cmd)); !st) {
    return fail(st.error());
  }
  entry.Command = std::move(cmd);
  return entry;
}

}  // namespace keyloom::wizard
