#pragma once

// Reading YAML text into a node tree over libyaml's events, within limits that keep hostile
// input cheap.

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "yaml/node.h"

namespace keyloom::yaml {

// Inputs above this size are refused before parsing.
inline constexpr std::size_t kMaxInputBytes = std::size_t{16} << 20;
// Collections nested deeper than this are refused (the scanner slows down quadratically).
inline constexpr std::size_t kMaxDepth = 512;
// A document with more nodes than this is refused (each node costs a few hundred bytes).
inline constexpr std::size_t kMaxNodes = std::size_t{1} << 20;

// Builds the node tree of the first document. Aliases stay references to their anchored
// node. A syntax error reads "yaml: line N: problem"; UTF-16 input is refused because text
// edits work on UTF-8 byte offsets.
Result<Document> parse(std::string_view bytes);

}  // namespace keyloom::yaml
