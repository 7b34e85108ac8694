#include "wizard/key_list.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "wizard/binding_text.h"

namespace keyloom::wizard {
namespace {

using Json = nlohmann::ordered_json;

// The daemon cannot tell an empty text from one not given: only the others are set.
void putText(Json& o, const char* name, const std::string& value) {
  if (!value.empty()) o[name] = value;
}

void putParams(Json& o, const std::optional<std::map<std::string, std::string>>& params) {
  if (!params || params->empty()) return;
  Json p = Json::object();
  for (const auto& [name, value] : *params) p[name] = value;
  o["params"] = std::move(p);
}

Json keyObject(std::int64_t number, const config::KeyConfig& k) {
  Json o = Json::object();
  o["key"] = number;
  putText(o, "icon", k.Icon);
  putText(o, "command", k.Command);
  putText(o, "module", k.Module);
  putText(o, "function", k.Function);
  putParams(o, k.Params);
  putText(o, "icon_true", k.IconTrue);
  putText(o, "icon_false", k.IconFalse);
  if (k.Poll) {
    Json poll = Json::object();
    putText(poll, "command", k.Poll->Command);
    putText(poll, "interval", k.Poll->Interval);
    putText(poll, "match", k.Poll->Match);
    putText(poll, "module", k.Poll->Module);
    putText(poll, "function", k.Poll->Function);
    putParams(poll, k.Poll->Params);
    o["poll"] = std::move(poll);
  }
  return o;
}

// Warnings about keys the grid leaves out do not concern a list that shows them.
bool aboutTheGrid(const std::string& warning) {
  return warning.find(fmt::format(" is not shown: the pad has keys 0 to {}",
                                  config::kPadKeys - 1)) != std::string::npos;
}

}  // namespace

std::string renderKeyList(const config::KeyMap& keys) {
  std::string out;
  for (const auto& [number, key] : keys)
    out += fmt::format("{}  {}\n", number, describeBinding(key));
  return out;
}

std::string renderKeyListJson(const config::KeyMap& keys) {
  Json list = Json::array();
  for (const auto& [number, key] : keys) list.push_back(keyObject(number, key));
  // Text that is not UTF-8 (a !!binary value can hold any bytes) is replaced, not thrown at.
  return list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<std::string> listKeys(const std::string& cfgPath, bool json, std::string& warnings) {
  config::Warnings found;
  auto cfg = config::Load(cfgPath, found);
  if (!cfg) return fail(Error::wrap("load config", cfg.error()));
  for (const std::string& w : found) {
    if (!aboutTheGrid(w)) warnings += w + "\n";
  }
  const config::KeyMap none;
  const config::KeyMap& keys = cfg->Keys ? *cfg->Keys : none;
  return json ? renderKeyListJson(keys) : renderKeyList(keys);
}

}  // namespace keyloom::wizard
