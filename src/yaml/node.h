#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace keyloom::yaml {

// A position in the source. line and column are 0-based and count characters as libyaml does;
// offset is the byte offset into the original text.
struct Mark {
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t offset = 0;
};

enum class NodeKind { Scalar, Sequence, Mapping, Alias };
enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct Node {
  NodeKind kind = NodeKind::Scalar;
  Mark start;
  Mark end;
  std::string tag;     // explicit tag as written (resolved handle), empty when none
  std::string anchor;  // anchor name, empty when none
  bool flow = false;   // flow style collection ({} / [])

  // Scalar
  std::string text;
  ScalarStyle style = ScalarStyle::Plain;

  // Sequence
  std::vector<const Node*> items;
  // Mapping: key/value pairs in document order
  std::vector<std::pair<const Node*, const Node*>> pairs;

  // Alias: the anchored node it refers to (never a copy); `text` holds the anchor's name
  const Node* target = nullptr;
};

// The first document of a stream. Nodes live in the arena; their addresses are stable.
struct Document {
  std::deque<Node> arena;
  const Node* root = nullptr;  // null for an empty stream / a document without content
};

}  // namespace keyloom::yaml
