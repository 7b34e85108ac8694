#include "config/key_entry.h"

namespace keyloom::config {
namespace {

bool sameParams(const std::optional<std::map<std::string, std::string>>& a,
                const std::optional<std::map<std::string, std::string>>& b) {
  const bool noneA = !a || a->empty(), noneB = !b || b->empty();
  if (noneA || noneB) return noneA && noneB;
  return *a == *b;
}

}  // namespace

bool isModuleKey(const keyEntry& e) {
  return !e.Module.empty();
}

bool hasParams(const keyEntry& e) {
  return isModuleKey(e) && e.Params && !e.Params->empty();
}

KeyConfig keyConfigOf(const keyEntry& e) {
  KeyConfig k;
  k.Icon = e.Icon;
  if (isModuleKey(e)) {
    k.Module = e.Module;
    k.Function = e.Function;
    if (hasParams(e)) k.Params = e.Params;
  } else {
    k.Command = e.Command;
  }
  k.IconTrue = e.IconTrue;
  k.IconFalse = e.IconFalse;
  k.Poll = e.Poll;
  return k;
}

bool sameBinding(const KeyConfig& a, const KeyConfig& b) {
  if (a.Icon != b.Icon || a.Command != b.Command || a.IconTrue != b.IconTrue ||
      a.IconFalse != b.IconFalse || a.Module != b.Module || a.Function != b.Function ||
      !sameParams(a.Params, b.Params) || a.Poll.has_value() != b.Poll.has_value()) {
    return false;
  }
  if (!a.Poll) return true;
  const PollConfig &p = *a.Poll, &q = *b.Poll;
  return p.Command == q.Command && p.Interval == q.Interval && p.Match == q.Match &&
         p.Module == q.Module && p.Function == q.Function && sameParams(p.Params, q.Params);
}

}  // namespace keyloom::config
