/*
 * Turns the YAML of a configuration file into a Config and gathers what has to be told about it.
 * Text goes from Load through parseConfig and decodeConfig to one internal decode, which starts
 * from the defaults, walks the records with a yaml::Decoder, and then handles failure, warnings
 * and the icons folder in that order. daemonRefusals runs the same decode and keeps just the
 * refusals, so both judge a document alike. The path helpers derive the default file and its
 * neighbours.
 */
#include "config/config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "base/environment.h"
#include "base/file.h"
#include "base/paths.h"
#include "base/quote.h"
#include "yaml/decode.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

// When the decoder gives no mapping for the node, `out` stays as it was. Otherwise emplace starts
// a fresh PollConfig, so a mapping with none of these names still counts as a poll, with empty
// fields.
void decodePoll(yaml::Decoder& d, const yaml::Node* n, std::optional<PollConfig>& out) {
  const yaml::Node* m = d.mapping(n);
  if (m == nullptr) return;
  PollConfig& p = out.emplace();
  d.record(m, [&](std::string_view k, const yaml::Node* v) {
    if (k == "command") {
      d.text(v, p.Command);
    } else if (k == "interval") {
      d.text(v, p.Interval);
    } else if (k == "match") {
      d.text(v, p.Match);
    } else if (k == "module") {
      d.text(v, p.Module);
    } else if (k == "function") {
      d.text(v, p.Function);
    } else if (k == "params") {
      d.textMap(v, p.Params);
    }
  });
}

// Names not listed here are passed over and add nothing to `key`. A new setting therefore needs a
// branch here as well as a field in KeyConfig.
void decodeKey(yaml::Decoder& d, const yaml::Node* n, KeyConfig& key) {
  d.record(n, [&](std::string_view k, const yaml::Node* v) {
    if (k == "icon") {
      d.text(v, key.Icon);
    } else if (k == "command") {
      d.text(v, key.Command);
    } else if (k == "icon_true") {
      d.text(v, key.IconTrue);
    } else if (k == "icon_false") {
      d.text(v, key.IconFalse);
    } else if (k == "poll") {
      decodePoll(d, v, key.Poll);
    } else if (k == "module") {
      d.text(v, key.Module);
    } else if (k == "function") {
      d.text(v, key.Function);
    } else if (k == "params") {
      d.textMap(v, key.Params);
    }
  });
}

// Keys the pad does not have, each with the line of its number.
using OffPad = std::vector<std::pair<std::int64_t, std::size_t>>;

// A number the pad lacks is still returned, so its entry is decoded and kept in the map; `off`
// merely remembers it for the warning that decode writes later.
void decodeKeys(yaml::Decoder& d, const yaml::Node* n, std::optional<KeyMap>& out, OffPad& off) {
  d.map(
      n, out,
      [&](const yaml::Node* k) {
        // The daemon drops an entry under a null key.
        if (d.isNull(k)) return std::optional<std::int64_t>();
        std::optional<std::int64_t> number = d.integerKey(k);
        // With kPadKeys at 32, keys 0 and 31 pass, while -1 and 32 are noted. Node lines count
        // from 0 and messages from 1, hence the + 1.
        if (number && (*number < 0 || *number >= kPadKeys))
          off.emplace_back(*number, k->start.line + 1);
        return number;
      },
      [&](const yaml::Node* v, KeyConfig& key) { decodeKey(d, v, key); });
}

}  // namespace

// A variable that is set but empty counts as unset, so an empty XDG_CONFIG_HOME falls back to
// HOME.
std::string DefaultConfigPath() {
  std::string base(environmentValue("XDG_CONFIG_HOME"));
  // An unset or empty HOME leaves ".config" relative to the working folder.
  if (base.empty()) base = joinPath({environmentValue("HOME"), ".config"});
  return joinPath({base, "keyloom", "config.yaml"});
}

std::string defaultIconsDir(std::string_view cfgPath) {
  return joinPath({pathDir(cfgPath), kIconsFolder});
}

std::string ModulesPath(std::string_view cfgPath) {
  return joinPath({pathDir(cfgPath), "modules.yaml"});
}

Result<Config> parseConfig(std::string_view bytes, const std::string& path, Warnings* warnings) {
  auto doc = yaml::parse(bytes);
  if (!doc) return fail(Error::wrap("parse config", std::move(doc.error())));
  return decodeConfig(*doc, path, warnings);
}

namespace {

Result<Config> decode(const yaml::Document& doc, const std::string& path, Warnings* warnings,
                      std::vector<yaml::Warning>* refusals) {
  const std::string dir = pathDir(path);
  Config cfg;
  cfg.IconsDir = defaultIconsDir(path);

  yaml::Decoder d(doc);
  bool iconsDirSet = false;
  OffPad offPad;
  d.record(doc.root, [&](std::string_view k, const yaml::Node* v) {
    if (k == "icons_dir") {
      // A null icons_dir does not count as set, so whatever IconsDir then holds is not joined to
      // the file's folder at the end.
      iconsDirSet = !d.isNull(v);
      d.text(v, cfg.IconsDir);
    } else if (k == "brightness") {
      d.integer(v, cfg.Brightness);
    } else if (k == "device") {
      d.record(v, [&](std::string_view dk, const yaml::Node* dv) {
        if (dk == "vendor_id") {
          d.integer(dv, cfg.Device.VendorID);
        } else if (dk == "product_id") {
          d.integer(dv, cfg.Device.ProductID);
        }
      });
    } else if (k == "keys") {
      decodeKeys(d, v, cfg.Keys, offPad);
    }
  });
  // The callbacks above return no errors; the decoder gathers them and gives them up here. Until
  // this check has passed, cfg may be half filled.
  if (auto st = d.finish(); !st) return fail(Error::wrap("parse config", std::move(st.error())));
  if (refusals != nullptr) {
    *refusals = doc.warnings;
    refusals->insert(refusals->end(), d.warnings().begin(), d.warnings().end());
    std::stable_sort(
        refusals->begin(), refusals->end(),
        [](const yaml::Warning& a, const yaml::Warning& b) { return a.line < b.line; });
  }
  if (warnings != nullptr) {
    yaml::addWarningLines(path, doc, d, *warnings);
    // The daemon reads such a key, but no grid or list of the pad can show it.
    const std::string_view name = pathBase(path);
    // Keys can be met out of line order, so they are sorted first; of a number met twice, the set
    // below then lets through the one on the earliest line.
    std::stable_sort(offPad.begin(), offPad.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::set<std::int64_t> told;
    for (const auto& [number, line] : offPad) {
      if (!told.insert(number).second) continue;  // a merged key given again
      warnings->push_back(
          fmt::format("warning: {} line {}: key {} is not shown: the pad has keys 0 to {}", name,
                      line, number, kPadKeys - 1));
    }
  }

  // Only a value from the file is relative to the file's folder; the default already is, and
  // resolving it again would double a relative folder ("conf/conf/icons").
  if (iconsDirSet && (cfg.IconsDir.empty() || cfg.IconsDir[0] != '/')) {
    // In conf/config.yaml, an icons_dir of "pics" becomes "conf/pics"; one that starts with a
    // slash is left as written.
    cfg.IconsDir = joinPath({dir, cfg.IconsDir});
  }
  return cfg;
}

}  // namespace

Result<Config> decodeConfig(const yaml::Document& doc, const std::string& path, Warnings* warnings,
                            std::vector<yaml::Warning>* refusals) {
  return decode(doc, path, warnings, refusals);
}

std::vector<yaml::Warning> daemonRefusals(const yaml::Document& doc, const std::string& path) {
  // No warnings list is passed, so keys outside the pad, which the daemon does read, are not among
  // the refusals.
  std::vector<yaml::Warning> refusals;
  // A document that does not decode has no records to judge; its failure is its own.
  if (!decode(doc, path, nullptr, &refusals)) return {};
  return refusals;
}

Result<Config> Load(const std::string& path, Warnings& warnings) {
  auto bytes = readRegularFile(path, yaml::kMaxInputBytes);
  if (!bytes) return fail(Error::wrap("read config " + quote(path), std::move(bytes.error())));
  return parseConfig(*bytes, path, &warnings);
}

Result<Config> Load(const std::string& path) {
  Warnings ignored;
  return Load(path, ignored);
}

}  // namespace keyloom::config
