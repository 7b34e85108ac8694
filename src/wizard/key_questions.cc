#include "wizard/key_questions.h"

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
  Questions(const DialogueIO& io, const config::Config& cfg, const modules::Registry& reg)
      : io_(io), cfg_(cfg), reg_(reg) {}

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
    Answers& a = answers_;
    switch (step) {
      case Step::Slot: {
        ArrangeRequest arrange;
        auto moved =
            askKeySlot(io_.forms, cfg_.Keys, a.keyIdx, &asked_.remove, cfg_.IconsDir,
                       [&](tui::SelectField& list) { offerArrangement(list, cfg_.Keys, arrange); });
        if (moved && asked_.remove) {
          asked_.entry.Index = a.keyIdx;
          return std::optional<Step>();
        }
        if (moved && arrange.kind) {
          // Its own questions; going back from them returns to the slot list.
          auto plan = askArrangement(io_, cfg_, arrange);
          if (!plan) return fail(plan.error());
          if (!*plan) return std::optional<Step>(Step::Slot);
          asked_.arrangement = std::move(*plan);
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

  Result<std::optional<Step>> write() {
    asked_.entry = entryOf(answers_, reg_, lastIcon_ == Step::IconList);
    (void)writeAll(io_.out, renderSummary(asked_.entry, io_.colors));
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
                              const modules::Registry& reg) {
  return Questions(io, cfg, reg).run();
}

}  // namespace keyloom::wizard
