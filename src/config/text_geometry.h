#pragma once

// The geometry of a configuration text that its edits need: lines as YAML breaks them, where
// a node's own text ends, a pair's column, and splicing bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include "yaml/node.h"

namespace keyloom::config {

// Lines of a configuration text, with line breaks as YAML reads them: a line feed, a carriage
// return and line feed, or a carriage return alone (old Mac files).
class TextGeometry {
 public:
  explicit TextGeometry(std::string_view t) : t_(t) {}

  // The start of the line that holds offset `p`.
  std::size_t lineStart(std::size_t p) const;
  // Just past the line break of the line that holds the text ending at `p`.
  std::size_t lineEnd(std::size_t p) const;
  // Nothing but blanks and comments from `p` to the end of the text.
  bool onlyCommentsFrom(std::size_t p) const;
  // The 1-based line that holds offset `p`, as the reader counts lines in its messages.
  std::size_t lineNumber(std::size_t p) const;
  // Where 1-based `line` starts (the text's end past its last line).
  std::size_t lineOffset(std::size_t line) const;

 private:
  // A line break ends just before offset `i`.
  bool endsBreak(std::size_t i) const;

  std::string_view t_;
};

// Where a node's own text ends. A block collection's end mark lies past the blank lines and
// comments that follow it (at the next key), so it ends where its last item does.
std::size_t contentEnd(std::string_view text, const yaml::Node* n);

// Whether the last value in `n`'s text is a block scalar that keeps its trailing line breaks
// ("|+", ">+"): an empty line after it would become part of its text.
bool endsInKeptScalar(std::string_view text, const yaml::Node* n);

// The column where a block mapping's pair begins: its key's, or that of the "?" in front of an
// explicit key ("? 5" on its own line, the value on the next).
std::size_t pairColumn(std::string_view text, const yaml::Node* key);

// `text` made ready for text after its end: when it ends without a line break inside a block
// scalar, the scalar's header strips its trailing line breaks ("|" becomes "|-", ">+" becomes
// ">-"), so the line break that must follow adds none to its value.
std::string closedAtTheEnd(std::string_view text, const yaml::Node* root);

// `s` ending in a line feed.
std::string withLineFeed(std::string_view s);

// `text` with the bytes [from, to) replaced by `with`.
std::string splice(std::string_view text, std::size_t from, std::size_t to, std::string_view with);

}  // namespace keyloom::config
