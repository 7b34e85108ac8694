/*
 * Reads a YAML registry of modules and their functions into nested maps. Loading reads the file
 * under a size limit and hands its bytes to parsing, which walks the document from the root down
 * through one callback per level. One decoder serves the whole walk, and its finish() decides at
 * the end whether the result counts.
 */
#include "modules/modules.h"

#include "base/file.h"
#include "base/quote.h"
#include "yaml/decode.h"
#include "yaml/reader.h"

namespace keyloom::modules {
namespace {

// A module's or a function's name; the daemon drops an entry under a null one (`~:`).
std::optional<std::string> nameOf(yaml::Decoder& d, const yaml::Node* k) {
  if (d.isNull(k)) return std::nullopt;
  return d.keyText(k);
}

void decodeFunction(yaml::Decoder& d, const yaml::Node* n, FunctionDef& fn) {
  // Keys other than these two are passed over, leaving the function's fields as they were.
  d.record(n, [&](std::string_view k, const yaml::Node* v) {
    if (k == "exec") {
      d.text(v, fn.Exec);
    } else if (k == "params") {
      d.textMap(v, fn.Params);
    }
  });
}

void decodeModule(yaml::Decoder& d, const yaml::Node* n, ModuleDef& module) {
  d.map(
      n, module, [&](const yaml::Node* k) { return nameOf(d, k); },
      [&](const yaml::Node* v, FunctionDef& fn) { decodeFunction(d, v, fn); });
}

}  // namespace

Result<Registry> parseRegistry(std::string_view bytes, std::vector<std::string>* warnings,
                               std::string_view path) {
  auto doc = yaml::parse(bytes);
  if (!doc) return fail(std::move(doc.error()));
  yaml::Decoder d(*doc);
  Registry reg;
  d.record(doc->root, [&](std::string_view k, const yaml::Node* v) {
    if (k != "modules") return;
    d.map(
        v, reg.Modules, [&](const yaml::Node* mk) { return nameOf(d, mk); },
        [&](const yaml::Node* mv, ModuleDef& module) { decodeModule(d, mv, module); });
  });
  // Asked only after the whole walk, and before the warnings, so a document that fails here adds
  // none.
  if (auto st = d.finish(); !st) return fail(std::move(st.error()));
  if (warnings != nullptr) yaml::addWarningLines(path, *doc, d, *warnings);
  return reg;
}

Result<Registry> LoadRegistry(const std::string& path) {
  std::vector<std::string> ignored;
  return LoadRegistry(path, ignored);
}

Result<Registry> LoadRegistry(const std::string& path, std::vector<std::string>& warnings) {
  auto bytes = readRegularFile(path, yaml::kMaxInputBytes);
  if (!bytes) {
    // A missing file gives a registry whose Modules is unset and adds no warning; other read
    // errors are passed on with the path.
    if (bytes.error().notExist()) return Registry{};
    return fail(Error::wrap("read modules " + quote(path), std::move(bytes.error())));
  }
  auto reg = parseRegistry(*bytes, &warnings, path);
  if (!reg) return fail(Error::wrap("parse modules " + quote(path), std::move(reg.error())));
  return reg;
}

}  // namespace keyloom::modules
