#include "wizard/key_questions.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "base/file.h"
#include "tui/forms/form.h"
#include "wizard/binding_text.h"
#include "wizard/icons.h"
#include "wizard/prompts.h"
#include "wizard/removal.h"
#include "wizard/summary.h"

namespace keyloom::wizard {
namespace {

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

const config::KeyConfig* keyAt(const std::optional<config::KeyMap>& keys, std::int64_t n) {
  if (!keys) return nullptr;
  auto it = keys->find(n);
  return it == keys->end() ? nullptr : &it->second;
}

class Questions {
 public:
  Questions(const DialogueIO& io, const config::Config& cfg, const modules::Registry& reg,
            const GivenAnswers& given)
      : io_(io), cfg_(cfg), reg_(reg), given_(given) {}

  Result<Asked> run() {
    Step step = Step::Slot;
    while (true) {
      auto next = ask(step);
      if (!next) return fail(next.error());
      if (!*next) return asked_;
      step = **next;
    }
  }

 private:
  // The step after `step`, or nothing once the write question is answered.
  Result<std::optional<Step>> ask(Step step) {
    if (auto next = fromCommandLine(step)) return std::move(*next);
    Answers& a = answers_;
    switch (step) {
      case Step::Slot: {
        auto moved = askKeySlot(io_.forms, cfg_.Keys, a.keyIdx, &asked_.remove, cfg_.IconsDir);
        if (moved && asked_.remove) {
          asked_.entry.Index = a.keyIdx;
          return std::optional<Step>();
        }
        return then(std::move(moved), Step::Action, Step::Slot);
      }
      case Step::Action: {
        auto moved = askActionType(io_.forms, about(), a.actionType);
        return then(std::move(moved), a.actionType == "module" ? Step::Module : Step::Command,
                    Step::Slot);
      }
      case Step::Module:
        return then(askModule(io_.forms, about(), reg_, a.modName), Step::Function, Step::Action);
      case Step::Function: {
        auto moved = askFunction(io_.forms, about(), reg_, a.modName, a.fnName);
        return then(std::move(moved), params() ? Step::Params : Step::Icon, Step::Module);
      }
      case Step::Params: {
        Asking how = about();
        how.context += "\nvalues for " + describeFunction(a.modName, a.fnName);
        const config::KeyConfig* now = keyAt(cfg_.Keys, a.keyIdx);
        const std::map<std::string, std::string>* current = nullptr;
        if (now != nullptr && now->Module == a.modName && now->Function == a.fnName &&
            now->Params) {
          current = &*now->Params;
        }
        auto& values = a.params[{a.modName, a.fnName}];
        return then(askParams(io_.forms, how, *params(), values, current), Step::Icon,
                    Step::Function);
      }
      case Step::Command: {
        const config::KeyConfig* now = keyAt(cfg_.Keys, a.keyIdx);
        const std::string* current =
            now != nullptr && !now->Command.empty() ? &now->Command : nullptr;
        return then(askCommand(io_.forms, about(), a.cmd, current), Step::Icon, Step::Action);
      }
      case Step::Icon:
        // Listed once: going back and forth reloads nothing.
        if (!iconFiles_) {
          auto entries = listIconsDir(cfg_.IconsDir);
          if (!entries) return fail(entries.error());
          iconFiles_ = iconFiles(*entries);
        }
        nameFromList_ = false;
        return std::optional<Step>(iconFiles_->empty() ? Step::IconName : Step::IconList);
      case Step::IconList: {
        auto moved = askIconList(io_.forms, about(), cfg_.IconsDir, *iconFiles_, a.icon);
        const bool custom = a.icon == customIconValue;
        nameFromList_ = custom;
        lastIcon_ = Step::IconList;
        return then(std::move(moved), custom ? Step::IconName : Step::Write, lastAction());
      }
      case Step::IconName:
        lastIcon_ = Step::IconName;
        return then(askIconName(io_.forms, about(), a.iconName), Step::Write,
                    nameFromList_ ? Step::IconList : lastAction());
      case Step::Write:
        return write();
    }
    return std::optional<Step>();
  }

  // The step after `step` when the command line answers it, or nothing when it is to be asked.
  std::optional<Result<std::optional<Step>>> fromCommandLine(Step step) {
    using Next = Result<std::optional<Step>>;
    Answers& a = answers_;
    const config::KeyConfig* now = keyAt(cfg_.Keys, a.keyIdx);
    switch (step) {
      case Step::Slot:
        if (!given_.key) return std::nullopt;
        a.keyIdx = *given_.key;
        return Next(Step::Action);
      case Step::Action:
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
          a.actionType = now->Module.empty() ? "command" : "module";
          return Next(Step::Icon);
        }
        if (given_.terminal) return std::nullopt;
        return Next(
            fail(fmt::format("key {} is free: -yes needs -command or -function when "
                             "standard input is not a terminal",
                             a.keyIdx)));
      case Step::Module:
      case Step::Function:
      case Step::Params:
      case Step::Command:
        // Reached by going back from the icon: the action is the command line's.
        if (given_.command || given_.module || keepAction_) return Next(Step::Icon);
        return std::nullopt;
      case Step::Icon:
      case Step::IconList:
      case Step::IconName:
        if (!given_.icon && !given_.yes) return std::nullopt;
        a.iconName = given_.icon ? *given_.icon : now != nullptr ? now->Icon : std::string();
        lastIcon_ = Step::IconName;
        return Next(Step::Write);
      case Step::Write:
        return std::nullopt;
    }
    return std::nullopt;
  }

  // -function MODULE.FUNCTION: each parameter from -param, else the key's value when it runs
  // this very function now, else the registry's default.
  Result<std::optional<Step>> givenFunction(const config::KeyConfig* now) {
    Answers& a = answers_;
    const modules::ModuleDef* mod = nullptr;
    if (reg_.Modules) {
      if (auto it = reg_.Modules->find(*given_.module); it != reg_.Modules->end()) {
        mod = &it->second;
      }
    }
    if (mod == nullptr || !*mod || !(*mod)->contains(*given_.function)) {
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

  Result<std::optional<Step>> write() {
    asked_.entry = entryOf(answers_, reg_, lastIcon_ == Step::IconList);
    if (keepAction_) {
      const config::KeyConfig& now = cfg_.Keys->at(answers_.keyIdx);
      asked_.entry.Command = now.Command;
      asked_.entry.Module = now.Module;
      asked_.entry.Function = now.Function;
      asked_.entry.Params = now.Params;
    }
    (void)writeAll(io_.out, renderSummary(asked_.entry, io_.colors));
    if (given_.yes) {
      asked_.write = true;
      return std::optional<Step>();
    }
    const config::KeyConfig* now = keyAt(cfg_.Keys, answers_.keyIdx);
    Asking how = about();
    if (now != nullptr) how.context = describeReplacement(answers_.keyIdx, *now);
    bool confirm = false;
    auto moved = askField(io_.forms, tui::Confirm("Write this key to config?", confirm), how);
    if (!moved) return fail(moved.error());
    if (*moved == Moved::Back) return std::optional<Step>(lastIcon_);
    asked_.write = confirm;
    return std::optional<Step>();
  }

  static Result<std::optional<Step>> then(Result<Moved> moved, Step forward, Step back) {
    if (!moved) return fail(moved.error());
    return std::optional<Step>(*moved == Moved::Back ? back : forward);
  }

  // Every question after the slot list says which key it sets and can go back.
  Asking about() const {
    return Asking{.context = describeSlot(answers_.keyIdx, keyAt(cfg_.Keys, answers_.keyIdx)),
                  .back = true};
  }

  const std::map<std::string, std::string>* params() const {
    return functionParams(reg_, answers_.modName, answers_.fnName);
  }

  // The question the icon goes back to: the last one the key's action was asked with.
  Step lastAction() const {
    if (answers_.actionType != "module") return Step::Command;
    return params() != nullptr ? Step::Params : Step::Function;
  }

  const DialogueIO& io_;
  const config::Config& cfg_;
  const modules::Registry& reg_;
  const GivenAnswers& given_;
  bool keepAction_ = false;  // -yes without an action: the key's own, as it is
  Answers answers_;
  Asked asked_;
  std::optional<std::vector<std::string>> iconFiles_;
  bool nameFromList_ = false;  // the file-name field was reached through the marker option
  Step lastIcon_ = Step::IconName;
};

}  // namespace

keyEntry entryOf(const Answers& a, const modules::Registry& reg, bool iconFromList) {
  keyEntry e;
  e.Index = a.keyIdx;
  e.Icon = iconFromList ? a.icon : a.iconName;
  if (a.actionType != "module") {
    e.Command = a.cmd;
    return e;
  }
  e.Module = a.modName;
  e.Function = a.fnName;
  if (const auto* params = functionParams(reg, a.modName, a.fnName)) {
    std::map<std::string, std::string> values;
    auto typed = a.params.find({a.modName, a.fnName});
    for (const auto& [name, def] : *params) {
      std::string value = def;
      if (typed != a.params.end()) {
        if (auto t = typed->second.find(name); t != typed->second.end()) value = t->second;
      }
      values.emplace(name, std::move(value));
    }
    e.Params = std::move(values);
  }
  return e;
}

Result<Asked> askKeyQuestions(const DialogueIO& io, const config::Config& cfg,
                              const modules::Registry& reg, const GivenAnswers& given) {
  return Questions(io, cfg, reg, given).run();
}

}  // namespace keyloom::wizard
