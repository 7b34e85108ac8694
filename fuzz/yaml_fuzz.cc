// The YAML reader and the configuration decoder on any bytes: no crash, no runaway time or
// memory, and byte offsets that point at what they describe (the key writer splices at them).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "check.h"
#include "config/config.h"
#include "yaml/node.h"
#include "yaml/reader.h"

using keyloom::fuzz::check;
namespace yaml = keyloom::yaml;

namespace {

void walk(const yaml::Node* n, std::string_view src, std::unordered_set<const yaml::Node*>& seen) {
  if (n == nullptr || !seen.insert(n).second) return;
  check(n->start.offset <= n->end.offset, "a node starts before it ends");
  check(n->end.offset <= src.size(), "a node ends inside the text");
  switch (n->kind) {
    case yaml::NodeKind::Alias:
      check(n->target != nullptr, "an alias refers to a node");
      check(!n->target->anchor.empty(), "an alias refers to an anchored node");
      break;
    case yaml::NodeKind::Scalar: {
      // A plain scalar on one line is exactly the text between its marks, after its anchor.
      const std::string_view raw = src.substr(n->start.offset, n->end.offset - n->start.offset);
      if (n->style == yaml::ScalarStyle::Plain && n->tag.empty() &&
          raw.find_first_of("\r\n") == std::string_view::npos) {
        if (n->anchor.empty()) {
          check(raw == n->text, "a plain scalar's marks cover its text");
        } else {
          check(raw.starts_with("&" + n->anchor) && raw.ends_with(n->text),
                "an anchored plain scalar's marks cover its anchor and text");
        }
      }
      break;
    }
    case yaml::NodeKind::Sequence:
      for (const yaml::Node* item : n->items) walk(item, src, seen);
      break;
    case yaml::NodeKind::Mapping:
      for (const auto& [k, v] : n->pairs) {
        check(k != nullptr && v != nullptr, "a pair has a key and a value");
        walk(k, src, seen);
        walk(v, src, seen);
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  auto doc = yaml::parse(src);
  if (doc) {
    std::unordered_set<const yaml::Node*> seen;
    walk(doc->root, src, seen);
  } else {
    check(!doc.error().message().empty(), "a failure says what failed");
  }
  auto cfg = keyloom::config::parseConfig(src, "/fuzz/config.yaml");
  if (!cfg) {
    check(cfg.error().message().starts_with("parse config: "), "failures name the decoding");
  } else {
    check(doc.has_value(), "the decoder accepts nothing the reader refuses");
  }
  return 0;
}
