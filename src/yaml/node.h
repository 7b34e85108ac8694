#pragma once

// The node tree a YAML document is read into: nodes with their kind, text, tag, style and
// place in the source (line, column and byte offset).

#include <cstddef>
#include <memory>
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
  ScalarStyle style = ScalarStyle::Plain;  // scalars only
  bool flow = false;                       // flow style collection ({} / [])
  Mark start;
  Mark end;
  std::string tag;     // explicit tag as written (resolved handle), empty when none
  std::string anchor;  // anchor name, empty when none

  // Scalar
  std::string text;

  // Sequence
  std::vector<const Node*> items;
  // Mapping: key/value pairs in document order
  std::vector<std::pair<const Node*, const Node*>> pairs;

  // Alias: the anchored node it refers to (never a copy); `text` holds the anchor's name
  const Node* target = nullptr;
};

// The 1-based line a node starts on, as messages name it.
inline std::size_t lineOf(const Node* n) {
  return n->start.line + 1;
}

// Nodes in blocks: addresses stay put while it grows and when it moves, and a large document
// costs one allocation per block instead of one per couple of nodes.
class NodeArena {
 public:
  static constexpr std::size_t kBlock = 256;

  Node& emplace_back() {
    if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<Node[]>(kBlock));
    std::size_t i = size_++;
    return blocks_[i / kBlock][i % kBlock];
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Node& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  const Node& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }

  template <class A, class N>
  class Iter {
   public:
    Iter(A* arena, std::size_t i) : arena_(arena), i_(i) {}
    N& operator*() const { return (*arena_)[i_]; }
    N* operator->() const { return &(*arena_)[i_]; }
    Iter& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iter& o) const { return i_ == o.i_; }

   private:
    A* arena_;
    std::size_t i_;
  };
  Iter<NodeArena, Node> begin() { return {this, 0}; }
  Iter<NodeArena, Node> end() { return {this, size_}; }
  Iter<const NodeArena, const Node> begin() const { return {this, 0}; }
  Iter<const NodeArena, const Node> end() const { return {this, size_}; }

 private:
  std::vector<std::unique_ptr<Node[]>> blocks_;
  std::size_t size_ = 0;
};

// Something this reader takes that the daemon's reader refuses: where and what.
struct Warning {
  std::size_t line = 0;  // 1-based
  std::string text;

  bool operator==(const Warning&) const = default;
};

// The first document of a stream. Nodes live in the arena; their addresses are stable.
struct Document {
  NodeArena arena;
  const Node* root = nullptr;  // null for an empty stream / a document without content
  // What the daemon's reader would refuse in the text itself (directives, escapes).
  std::vector<Warning> warnings;
};

}  // namespace keyloom::yaml
