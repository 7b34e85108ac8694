#include "wizard/prompts.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "base/paths.h"
#include "base/quote.h"
#include "tui/terminal/text_clean.h"
#include "tui/widgets/described_field.h"
#include "tui/widgets/input_field.h"
#include "tui/widgets/select_field.h"
#include "wizard/binding_text.h"
#include "wizard/grid.h"

namespace keyloom::wizard {

namespace {

// The pointer reaches into `reg` and lives only as long as that entry. Null covers both a registry
// without modules and an unknown name; a module found may still hold no functions, which callers
// test with `!*mod`.
const modules::ModuleDef* findModule(const modules::Registry& reg, const std::string& modName) {
  if (!reg.Modules) return nullptr;
  auto mod = reg.Modules->find(modName);
  return mod == reg.Modules->end() ? nullptr : &mod->second;
}

// `bound` must outlive the form, as the input keeps its text there. A null `current` means there
// is no present value to offer.
std::unique_ptr<tui::Field> input(std::string title, std::string placeholder, std::string& bound,
                                  const std::string* current) {
  auto field = std::make_unique<tui::InputField>(std::move(title), std::move(placeholder), bound);
  if (current != nullptr) field->offerCurrent(*current);
  return field;
}

}  // namespace

void keepWhole(std::string& typed, const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    if (typed == tui::oneLine(t)) {
      typed = t;
      return;
    }
  }
}

Result<Moved> askFields(tui::Session& forms, std::vector<std::unique_ptr<tui::Field>> fields,
                        const Asking& how) {
  if (!how.context.empty() && !fields.empty()) {
    fields.front() = tui::Described(how.context, std::move(fields.front()));
  }
  if (!how.notice.empty() && !fields.empty()) {
    fields.back() = tui::Noted(how.notice, std::move(fields.back()));
  }
  tui::Form form(std::move(fields), how.back ? tui::Form::Back::Allowed : tui::Form::Back::No);
  if (auto st = form.run(forms); !st) {
    if (how.back && tui::isBack(st.error())) return Moved::Back;
    return fail(st.error());
  }
  return Moved::Forward;
}

Result<Moved> askField(tui::Session& forms, std::unique_ptr<tui::Field> field, const Asking& how) {
  std::vector<std::unique_ptr<tui::Field>> fields;
  // A unique_ptr cannot be copied out of an initializer list, so the one-element vector is filled
  // by a move.
  fields.push_back(std::move(field));
  return askFields(forms, std::move(fields), how);
}

Status runField(tui::Session& forms, std::unique_ptr<tui::Field> field) {
  // A default Asking allows no way back, so success can only mean Forward and the direction is
  // dropped.
  if (auto moved = askField(forms, std::move(field), {}); !moved) return fail(moved.error());
  return {};
}

std::string freeKeyRemoval(std::int64_t n) {
  return fmt::format("key {} is free: nothing to remove", n);
}

std::string slotLabel(std::int64_t n, const std::optional<config::KeyMap>& keys) {
  // Padding to three places lines up what follows: 5 gives "5    (free)" and 12 gives "12
  // (free)", both with the parenthesis in the same column.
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
  // Occupied keys are listed too. Skipping one would shift the later positions, which askKeySlot
  // casts straight back to key numbers.
  for (std::int64_t n = 0; n < gridKeys; ++n) options.push_back({slotLabel(n, keys), n});
  return options;
}

std::vector<tui::Option<std::string>> actionOptions() {
  return {{"Module function (Slack, etc.)", "module"}, {"Shell command", "command"}};
}

tui::SelectField::Aside slotAside(std::int64_t n, const std::optional<config::KeyMap>& keys,
                                  const std::string& iconsDir) {
  tui::SelectField::Aside aside;
  aside.withinList = true;
  const auto it = keys ? keys->find(n) : config::KeyMap::const_iterator();
  if (!keys || it == keys->end()) {
    aside.lines.emplace_back(kFreeKeyText);
    return aside;
  }
  aside.lines = bindingLines(it->second);
  const std::string& icon = it->second.Icon;
  if (!icon.empty() && !iconsDir.empty()) {
    const std::string path = joinPath({iconsDir, icon});
    // Only a file the folder holds; what it is, the picture's reader checks again. Anything
    // else says why, as the icon list does.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      aside.lines.push_back("no preview: " + Error::fromErrno("", errno).message());
    } else if (!S_ISREG(st.st_mode)) {
      aside.lines.emplace_back("no preview: not a regular file");
    } else {
      aside.picture = path;
    }
  }
  return aside;
}

Result<Moved> askKeySlot(tui::Session& forms, const std::optional<config::KeyMap>& keys,
                         std::int64_t& keyIdx, bool* remove, const std::string& iconsDir,
                         const std::string& notice, const SlotActions& more) {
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
  if (remove != nullptr) {
    *remove = false;
    // Option i is key i.
    auto occupied = [&keys](std::size_t i) {
      return keys && keys->contains(static_cast<std::int64_t>(i));
    };
    list->addAction(
        {.keys = {tui::Key::of(tui::KeyKind::Delete), tui::Key::character("d")},
         .hint = {"del/d", "remove"},
         .word = "d",
         .lineHint = "  (d and a key's number removes that key, e.g. d 5)",
         .offered = occupied,
         .taken = [remove](std::size_t) { *remove = true; },
         .refused = [](std::size_t i) { return freeKeyRemoval(static_cast<std::int64_t>(i)); }});
  }
  if (more) more(*list);
  return askField(forms, std::move(list), Asking{.notice = notice});
}

Result<Moved> askActionType(tui::Session& forms, const Asking& how, std::string& actionType) {
  return askField(forms, tui::Select("What should this key do?", actionOptions(), actionType), how);
}

Result<Moved> askModule(tui::Session& forms, const Asking& how, const modules::Registry& reg,
                        std::string& modName) {
  if (!reg.Modules || reg.Modules->empty()) return fail(std::string(kNoModulesMessage));
  return askField(forms, tui::Select("Pick a module", nameOptions(*reg.Modules), modName), how);
}

Result<Moved> askFunction(tui::Session& forms, const Asking& how, const modules::Registry& reg,
                          const std::string& modName, std::string& fnName) {
  // A list without options could never be confirmed: say what is missing instead.
  const modules::ModuleDef* mod = findModule(reg, modName);
  // Three cases end here: an unknown module, one with no definition, and one whose function map is
  // empty. The order matters, as each test makes the next dereference valid.
  if (mod == nullptr || !*mod || (*mod)->empty()) {
    return fail(fmt::format("module {} has no functions in modules.yaml", quote(modName)));
  }
  return askField(forms, tui::Select("Pick a function from " + modName, nameOptions(**mod), fnName),
                  how);
}

// The result points into `reg`, so the registry must outlive its use. An empty parameter map also
// gives null, which spares callers a form without inputs.
const std::map<std::string, std::string>* functionParams(const modules::Registry& reg,
                                                         const std::string& modName,
                                                         const std::string& fnName) {
  const modules::ModuleDef* mod = findModule(reg, modName);
  if (mod == nullptr || !*mod) return nullptr;
  auto fn = (*mod)->find(fnName);
  if (fn == (*mod)->end() || !fn->second.Params || fn->second.Params->empty()) return nullptr;
  return &*fn->second.Params;
}

Result<Moved> askParams(tui::Session& forms, const Asking& how,
                        const std::map<std::string, std::string>& params,
                        std::map<std::string, std::string>& values,
                        const std::map<std::string, std::string>* current) {
  std::vector<std::unique_ptr<tui::Field>> fields;
  // The texts the inputs open on and offer, as the registry or the file holds them.
  std::vector<std::pair<std::string, std::vector<std::string>>> raw;
  for (const auto& [name, def] : params) {
    // A map's values stay where they are while others are added: each input binds to its own.
    auto [at, fresh] = values.try_emplace(name, def);
    const std::string* now = nullptr;
    if (current != nullptr) {
      if (auto c = current->find(name); c != current->end()) now = &c->second;
    }
    raw.push_back({name, {at->second}});
    if (now != nullptr) raw.back().second.push_back(*now);
    fields.push_back(input(name, def, at->second, now));
  }
  auto moved = askFields(forms, std::move(fields), how);
  for (const auto& [name, texts] : raw) keepWhole(values[name], texts);
  return moved;
}

Result<Moved> askCommand(tui::Session& forms, const Asking& how, std::string& cmd,
                         const std::string* current) {
  std::vector<std::string> texts = {cmd};
  if (current != nullptr) texts.push_back(*current);
  auto moved = askField(forms, input("Shell command", "e.g. open -a Firefox", cmd, current), how);
  keepWhole(cmd, texts);
  return moved;
}

}  // namespace keyloom::wizard
