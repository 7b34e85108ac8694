#include "config/key_entry.h"

namespace keyloom::config {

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
  return k;
}

}  // namespace keyloom::config
