// What another program changed between a dialogue's load and its write, on any two texts (the
// input split at its first NUL byte, the byte after it the chosen key): no crash, nothing listed
// for a text against itself, and the closing of a last block scalar never changes what the
// file reads as.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "config/config.h"
#include "config/document_compare.h"
#include "config/text_geometry.h"
#include "yaml/node.h"
#include "yaml/reader.h"

using keyloom::fuzz::check;
namespace config = keyloom::config;
namespace yaml = keyloom::yaml;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = in.find('\0');
  const std::string_view seen = in.substr(0, cut);
  std::string_view now = cut == std::string_view::npos ? seen : in.substr(cut + 1);
  std::int64_t slot = 0;
  if (!now.empty() && cut != std::string_view::npos) {
    slot = static_cast<unsigned char>(now.front()) % 40;
    now.remove_prefix(1);
  }
  auto before = yaml::parse(seen);
  if (!before) return 0;
  if (auto self = config::changesSince(*before, *before, {slot})) {
    check(self->empty(), "a text against itself lists no change");
  }
  if (auto after = yaml::parse(now)) (void)config::changesSince(*before, *after, {slot});

  // A configuration's top level is a mapping; a text whose end only loads as it is (a broken
  // character there) is no text to add to.
  const std::string closed = config::closedAtTheEnd(seen, before->root);
  auto again = yaml::parse(closed + "\n");
  if (closed != seen && again && before->root != nullptr &&
      before->root->kind == yaml::NodeKind::Mapping) {
    auto same = config::firstDifference(*before, *again, -1);
    check(!same || !*same, "a closed text reads as before, a line break after it");
  }
  return 0;
}
