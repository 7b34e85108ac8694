#include "wizard/key_questions.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/file.h"
#include "base/quote.h"
#include "tui/forms/form.h"
#include "wizard/binding_text.h"
#include "wizard/icons.h"
#include "wizard/prompts.h"
#include "wizard/summary.h"

namespace keyloom::wizard {
namespace {

// Icon puts no question of its own: it lists the folder and passes on to IconList or IconName.
enum class Step {
  Slot,
  Action,
  Module,
  Function,
  Params,
  Command,
  Icon,
  IconList,
  IconName,
  Write
};

// Null when there are no keys or slot `n` is free. Otherwise it points into the map, so it is good
// only while the configuration stays unchanged.
const config::KeyConfig* keyAt(const std::optional<config::KeyMap>& keys, std::int64_t n) {
  if (!keys) return nullptr;
  auto it = keys->find(n);
  return it == keys->end() ? nullptr : &it->second;
}

const modules::ModuleDef* moduleOf(const modules::Registry& reg, const std::string& name) {
  if (!reg.Modules) return nullptr;
  auto it = reg.Modules->find(name);
  return it == reg.Modules->end() ? nullptr : &it->second;
}

bool hasFunction(const modules::Registry& reg, const std::string& mod, const std::string& fn) {
  const modules::ModuleDef* m = moduleOf(reg, mod);
  return m != nullptr && *m && (*m)->contains(fn);
}

class Questions {
 public:
  Questions(const DialogueIO& io, const config::Config& cfg, const modules::Registry& reg,
            const RemoveKey& remove, const ArrangeKeys& arrange, const GivenAnswers& given)
      : io_(io), cfg_(cfg), reg_(reg), remove_(remove), arrange_(arrange), given_(given) {}

  Result<Asked> run() {
    Step step = Step::Slot;
    while (true) {
      auto next = ask(step);
      if (!next) return fail(next.error());
      // An empty optional inside a successful result means finished, not failed.
      if (!*next) return asked_;
      step = **next;
    }
  }

 private:
  using Next = Result<std::optional<Step>>;

  // The step after `step`, or nothing once the dialogue's questions are done with.
  Next ask(Step step) {
    if (auto next = fromCommandLine(step)) return std::move(*next);
    switch (step) {
      case Step::Slot:
        return pickKeySlot();
      case Step::Action:
        return pickActionType();
      case Step::Module:
      case Step::Function:
      case Step::Params:
        return configureModuleKey(step);
      case Step::Command:
        return configureCommandKey();
      case Step::Icon:
      case Step::IconList:
      case Step::IconName:
        return pickIcon(step);
      case Step::Write:
        return write();
    }
    return std::optional<Step>();
  }

  Next pickKeySlot() {
    Answers& a = answers_;
    bool remove = false;
    ArrangeRequest arrangement;
    SlotActions more;
    if (arrange_) {
      more = [&](tui::SelectField& list) { offerArrangement(list, cfg_.Keys, arrangement); };
    }
    auto moved =
        askKeySlot(io_.forms, cfg_.Keys, a.keyIdx, &remove, cfg_.IconsDir, takeNotice(), more);
    if (!moved) return fail(moved.error());
    if (arrangement.kind) return arrange(arrangement);
    if (remove) {
      auto refused = remove_(a.keyIdx);
      if (!refused) return fail(refused.error());
      if (*refused) {
        return refuse(Step::Slot, Error::wrap("write config", **refused), (*refused)->message());
      }
      asked_.removal = true;
      asked_.entry.Index = a.keyIdx;
      return std::optional<Step>();
    }
    // Another key's questions start from that key; the same key's keep what was answered.
    if (answersFor_ != a.keyIdx) startFor(a.keyIdx);
    return std::optional<Step>(Step::Action);
  }

  // m or c in the slot list: the arrangement's own questions, then its write; going back from
  // them, or a refusal, returns to the slot list.
  Next arrange(const ArrangeRequest& request) {
    auto plan = askArrangement(io_, cfg_, request);
    if (!plan) return fail(plan.error());
    if (!*plan) return std::optional<Step>(Step::Slot);
    auto refused = arrange_(**plan);
    if (!refused) return fail(refused.error());
    if (*refused) {
      return refuse(Step::Slot, Error::wrap("write config", **refused), (*refused)->message());
    }
    asked_.arranged = true;
    return std::optional<Step>();
  }

  Next pickActionType() {
    Answers& a = answers_;
    auto moved = askActionType(io_.forms, about(), a.actionType);
    if (!moved) return fail(moved.error());
    if (*moved == Moved::Back) return std::optional<Step>(Step::Slot);
    if (a.actionType != "module") return std::optional<Step>(Step::Command);
    if (!reg_.Modules || reg_.Modules->empty()) {
      return refuse(Step::Action, Error(std::string(kNoModulesMessage)));
    }
    return std::optional<Step>(Step::Module);
  }

  // The module, its function, then the function's parameters, each a step of its own.
  Next configureModuleKey(Step step) {
    Answers& a = answers_;
    if (step == Step::Module) {
      auto moved = askModule(io_.forms, aboutFunction(), reg_, a.modName);
      if (!moved) return fail(moved.error());
      if (*moved == Moved::Back) return std::optional<Step>(Step::Action);
      // A list without options could never be confirmed: say what is missing instead.
      const modules::ModuleDef* mod = moduleOf(reg_, a.modName);
      if (mod == nullptr || !*mod || (*mod)->empty()) {
        return refuse(Step::Module, Error(fmt::format("module {} has no functions in modules.yaml",
                                                      quote(a.modName))));
      }
      return std::optional<Step>(Step::Function);
    }
    if (step == Step::Function) {
      auto moved = askFunction(io_.forms, aboutFunction(), reg_, a.modName, a.fnName);
      return then(std::move(moved), params() ? Step::Params : Step::Icon, Step::Module);
    }
    Asking how = about();
    how.context += "\nvalues for " + describeFunction(a.modName, a.fnName);
    const config::KeyConfig* now = keyAt(cfg_.Keys, a.keyIdx);
    const std::map<std::string, std::string>* current = nullptr;
    if (now != nullptr && now->Module == a.modName && now->Function == a.fnName && now->Params) {
      current = &*now->Params;
    }
    auto& values = a.params[{a.modName, a.fnName}];
    return then(askParams(io_.forms, how, *params(), values, current), Step::Icon, Step::Function);
  }

  Next configureCommandKey() {
    Answers& a = answers_;
    const config::KeyConfig* now = keyAt(cfg_.Keys, a.keyIdx);
    const std::string* current = now != nullptr && !now->Command.empty() ? &now->Command : nullptr;
    return then(askCommand(io_.forms, about(), a.cmd, current), Step::Icon, Step::Action);
  }

  // Step::Icon lists the folder and goes on to the list, or to the file-name field when it
  // holds no image file.
  Next pickIcon(Step step) {
    Answers& a = answers_;
    if (step == Step::Icon) {
      // Listed once: going back and forth reloads nothing.
      if (!iconFiles_) {
        auto entries = listIconsDir(cfg_.IconsDir);
        if (!entries) return fail(entries.error());
        iconFiles_ = iconFiles(*entries);
      }
      if (!iconStarted_) {
        startIcon(a, keyAt(cfg_.Keys, a.keyIdx), *iconFiles_);
        iconStarted_ = true;
      }
      nameFromList_ = false;
      return std::optional<Step>(iconFiles_->empty() ? Step::IconName : Step::IconList);
    }
    if (step == Step::IconList) {
      auto moved = askIconList(io_.forms, about(), cfg_.IconsDir, *iconFiles_, a.icon);
      const bool custom = a.icon == kCustomIconValue;
      nameFromList_ = custom;
      lastIcon_ = Step::IconList;
      return then(std::move(moved), custom ? Step::IconName : Step::Write, lastAction());
    }
    lastIcon_ = Step::IconName;
    return then(askIconName(io_.forms, about(), a.iconName), Step::Write,
                nameFromList_ ? Step::IconList : lastAction());
  }

  // The step after `step` when the command line answers it, or nothing when it is to be asked.
  std::optional<Next> fromCommandLine(Step step) {
    Answers& a = answers_;
    switch (step) {
      case Step::Slot:
        if (!given_.key) return std::nullopt;
        if (answersFor_ != *given_.key) startFor(*given_.key);
        return Next(Step::Action);
      case Step::Action: {
        const config::KeyConfig* now = keyAt(cfg_.Keys, a.keyIdx);
        if (given_.command) {
          a.actionType = "command";
          a.cmd = *given_.command;
          return Next(Step::Icon);
        }
        if (given_.module) return givenFunction(now);
        if (!given_.yes) return std::nullopt;
        if (now != nullptr) {
          // Kept as it is, even a function the registry no longer has.
          keepAction_ = true;
          return Next(Step::Icon);
        }
        if (given_.terminal) return std::nullopt;
        return Next(
            fail(fmt::format("key {} is free: -yes needs -command or -function when "
                             "standard input is not a terminal",
                             a.keyIdx)));
      }
      case Step::Module:
      case Step::Function:
      case Step::Params:
      case Step::Command:
        // Reached by going back from the icon: the action is the command line's.
        if (given_.command || given_.module || keepAction_) return Next(Step::Icon);
        return std::nullopt;
      case Step::Icon:
      case Step::IconList:
      case Step::IconName: {
        if (!given_.icon && !given_.yes) return std::nullopt;
        const config::KeyConfig* now = keyAt(cfg_.Keys, a.keyIdx);
        a.iconName = given_.icon ? *given_.icon : now != nullptr ? now->Icon : std::string();
        lastIcon_ = Step::IconName;
        return Next(Step::Write);
      }
      case Step::Write:
        return std::nullopt;
    }
    return std::nullopt;
  }

  // -function MODULE.FUNCTION: each parameter from -param, else the key's value when it runs
  // this very function now, else the registry's default.
  Next givenFunction(const config::KeyConfig* now) {
    Answers& a = answers_;
    if (!hasFunction(reg_, *given_.module, *given_.function)) {
      return fail(fmt::format("no function {} in modules.yaml",
                              describeFunction(*given_.module, *given_.function)));
    }
    a.actionType = "module";
    a.modName = *given_.module;
    a.fnName = *given_.function;
    const bool same =
        now != nullptr && now->Module == a.modName && now->Function == a.fnName && now->Params;
    auto& values = a.params[{a.modName, a.fnName}];
    if (const auto* params = functionParams(reg_, a.modName, a.fnName)) {
      for (const auto& [name, def] : *params) {
        std::string value = def;
        if (auto g = given_.params.find(name); g != given_.params.end()) {
          value = g->second;
        } else if (same && now->Params->contains(name)) {
          value = now->Params->at(name);
        }
        values[name] = std::move(value);
      }
    }
    return std::optional<Step>(Step::Icon);
  }

  Next write() {
    const config::KeyConfig* now = keyAt(cfg_.Keys, answers_.keyIdx);
    asked_.entry = entryOf(answers_, reg_, lastIcon_ == Step::IconList, now);
    if (keepAction_) {
      asked_.entry.Command = now->Command;
      asked_.entry.Module = now->Module;
      asked_.entry.Function = now->Function;
      asked_.entry.Params = now->Params;
    }
    (void)writeAll(io_.out, renderSummary(asked_.entry, io_.colors));
    // The key as it is: nothing to ask, nothing to write.
    if (now != nullptr && config::sameBinding(config::keyConfigOf(asked_.entry), *now)) {
      (void)writeAll(io_.out, fmt::format("  Key {} is unchanged.\n", answers_.keyIdx));
      asked_.unchanged = true;
      return std::optional<Step>();
    }
    if (given_.yes) {
      asked_.write = true;
      return std::optional<Step>();
    }
    Asking how = about();
    if (now != nullptr) how.context = describeReplacement(answers_.keyIdx, *now);
    bool confirm = false;
    auto moved = askField(io_.forms, tui::Confirm("Write this key to config?", confirm), how);
    if (!moved) return fail(moved.error());
    if (*moved == Moved::Back) {
      // The summary above stays printed: say that it was not written.
      (void)writeAll(io_.out, "  (not written: going back)\n");
      return std::optional<Step>(lastIcon_);
    }
    asked_.write = confirm;
    return std::optional<Step>();
  }

  static Next then(const Result<Moved>& moved, Step forward, Step back) {
    if (!moved) return fail(moved.error());
    return std::optional<Step>(*moved == Moved::Back ? back : forward);
  }

  // A refused answer: the question `at` again with `shown` (the error's message when empty)
  // under it, or the end of the run where refusals end it.
  Next refuse(Step at, Error why, std::string shown = {}) {
    if (io_.refusalEndsRun) return fail(std::move(why));
    notice_ = shown.empty() ? why.message() : std::move(shown);
    return std::optional<Step>(at);
  }

  // The notice for the question about to be asked, shown that once.
  std::string takeNotice() { return std::exchange(notice_, std::string()); }

  void startFor(std::int64_t index) {
    answers_ = startAnswers(index, keyAt(cfg_.Keys, index), reg_);
    answersFor_ = index;
    iconStarted_ = false;
    nameFromList_ = false;
    lastIcon_ = Step::IconName;
  }

  // Every question after the slot list says which key it sets and can go back.
  Asking about() {
    return Asking{.context = describeSlot(answers_.keyIdx, keyAt(cfg_.Keys, answers_.keyIdx)),
                  .back = true,
                  .notice = takeNotice()};
  }

  // The module and function lists also say when the key's function is gone from the registry.
  Asking aboutFunction() {
    Asking how = about();
    const config::KeyConfig* now = keyAt(cfg_.Keys, answers_.keyIdx);
    if (now != nullptr && !now->Module.empty() && !hasFunction(reg_, now->Module, now->Function)) {
      how.context +=
          "\n" + describeFunction(now->Module, now->Function) + " is no longer in modules.yaml";
    }
    return how;
  }

  const std::map<std::string, std::string>* params() const {
    return functionParams(reg_, answers_.modName, answers_.fnName);
  }

  // The question the icon goes back to: the last one the key's action was asked with.
  Step lastAction() const {
    // Mirrors the forward path, so going back from the icon never lands on a parameter step that
    // was skipped.
    if (answers_.actionType != "module") return Step::Command;
    return params() != nullptr ? Step::Params : Step::Function;
  }

  const DialogueIO& io_;
  const config::Config& cfg_;
  const modules::Registry& reg_;
  const RemoveKey& remove_;
  const ArrangeKeys& arrange_;
  const GivenAnswers& given_;
  bool keepAction_ = false;  // -yes without an action: the key's own, as it is
  Answers answers_;
  std::optional<std::int64_t> answersFor_;  // the key the answers belong to
  Asked asked_;
  std::string notice_;
  std::optional<std::vector<std::string>> iconFiles_;
  bool iconStarted_ = false;   // the icon answers hold the key's icon, or were left as a free key's
  bool nameFromList_ = false;  // the file-name field was reached through the marker option
  Step lastIcon_ = Step::IconName;
};

}  // namespace

Answers startAnswers(std::int64_t index, const config::KeyConfig* now,
                     const modules::Registry& reg) {
  Answers a;
  a.keyIdx = index;
  if (now == nullptr) return a;
  if (now->Module.empty()) {
    a.actionType = "command";
    a.cmd = now->Command;
    return a;
  }
  a.actionType = "module";
  // A function the registry no longer has: the lists start on their first options.
  if (!hasFunction(reg, now->Module, now->Function)) return a;
  a.modName = now->Module;
  a.fnName = now->Function;
  if (const auto* params = functionParams(reg, a.modName, a.fnName)) {
    auto& values = a.params[{a.modName, a.fnName}];
    for (const auto& [name, def] : *params) {
      std::string value = def;
      if (now->Params) {
        if (auto it = now->Params->find(name); it != now->Params->end()) value = it->second;
      }
      values.emplace(name, std::move(value));
    }
  }
  return a;
}

void startIcon(Answers& a, const config::KeyConfig* now, const std::vector<std::string>& files) {
  if (now == nullptr || now->Icon.empty()) return;
  if (std::find(files.begin(), files.end(), now->Icon) != files.end()) {
    a.icon = now->Icon;
    return;
  }
  if (!files.empty()) a.icon = std::string(kCustomIconValue);
  a.iconName = now->Icon;
}

config::keyEntry entryOf(const Answers& a, const modules::Registry& reg, bool iconFromList,
                         const config::KeyConfig* now) {
  config::keyEntry e;
  e.Index = a.keyIdx;
  e.Icon = iconFromList ? a.icon : a.iconName;
  if (now != nullptr) {
    e.IconTrue = now->IconTrue;
    e.IconFalse = now->IconFalse;
    e.Poll = now->Poll;
  }
  if (a.actionType != "module") {
    e.Command = a.cmd;
    return e;
  }
  e.Module = a.modName;
  e.Function = a.fnName;
  std::map<std::string, std::string> values;
  const auto* params = functionParams(reg, a.modName, a.fnName);
  if (params != nullptr) {
    auto typed = a.params.find({a.modName, a.fnName});
    for (const auto& [name, def] : *params) {
      std::string value = def;
      if (typed != a.params.end()) {
        if (auto t = typed->second.find(name); t != typed->second.end()) value = t->second;
      }
      values.emplace(name, std::move(value));
    }
  }
  // Parameters the key gives its function that the registry does not list stay as they are.
  if (now != nullptr && now->Module == a.modName && now->Function == a.fnName && now->Params) {
    for (const auto& [name, value] : *now->Params) {
      if (params == nullptr || !params->contains(name)) values.emplace(name, value);
    }
  }
  if (params != nullptr || !values.empty()) e.Params = std::move(values);
  return e;
}

Result<Asked> askKeyQuestions(const DialogueIO& io, const config::Config& cfg,
                              const modules::Registry& reg, const RemoveKey& remove,
                              const ArrangeKeys& arrange, const GivenAnswers& given) {
  return Questions(io, cfg, reg, remove, arrange, given).run();
}

}  // namespace keyloom::wizard
