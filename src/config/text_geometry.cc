#include "config/text_geometry.h"

#include <algorithm>

namespace keyloom::config {

using yaml::Node;
using yaml::NodeKind;

std::size_t TextGeometry::lineStart(std::size_t p) const {
  // An offset right after a break is already a line start: in "a\nb", 2 gives 2, while 1, the
  // break itself, gives 0. `p` must not exceed the text's length, as endsBreak reads the byte
  // before it.
  for (std::size_t i = p; i > 0; --i) {
    if (endsBreak(i)) return i;
  }
  return 0;
}

std::size_t TextGeometry::lineEnd(std::size_t p) const {
  // Text that already includes its line break ends there; without this test the following line
  // would be taken too. In "a\nb\n", both 1 and 2 give 2.
  if (p > 0 && p <= t_.size() && endsBreak(p)) return p;
  for (std::size_t i = p + 1; i <= t_.size(); ++i) {
    if (endsBreak(i)) return i;
  }
  return t_.size();
}

bool TextGeometry::onlyCommentsFrom(std::size_t p) const {
  bool inComment = false;
  for (std::size_t i = p; i < t_.size(); ++i) {
    char c = t_[i];
    if (c == '\n' || c == '\r') {
      inComment = false;
    } else if (!inComment) {
      if (c == '#')
        inComment = true;
      else if (c != ' ' && c != '\t')
        return false;
    }
  }
  return true;
}

std::size_t TextGeometry::lineNumber(std::size_t p) const {
  std::size_t line = 1;
  for (std::size_t i = 1; i <= p && i <= t_.size(); ++i) line += endsBreak(i);
  return line;
}

std::size_t TextGeometry::lineOffset(std::size_t line) const {
  std::size_t at = 0;
  for (std::size_t n = 1; n < line && at < t_.size();) n += endsBreak(++at);
  return at;
}

bool TextGeometry::endsBreak(std::size_t i) const {
  // `i` must be at least 1. A carriage return followed by a line feed does not count by itself, so
  // the pair is one break, ending after the line feed.
  char c = t_[i - 1];
  return c == '\n' || (c == '\r' && (i == t_.size() || t_[i] != '\n'));
}

namespace {

bool isBlockScalar(const Node* n) {
  return n->kind == NodeKind::Scalar &&
         (n->style == yaml::ScalarStyle::Literal || n->style == yaml::ScalarStyle::Folded);
}

// The header of a block scalar keeps its trailing line breaks ("|+", ">2+").
bool keepsTrailingBreaks(std::string_view text, const Node* n) {
  const std::size_t header = text.find_first_of("|>", n->start.offset);
  if (header == std::string_view::npos) return false;
  // Stopping at "#" keeps a plus sign in a comment from passing for the indicator, as in "| #
  // a+b". With no break or "#" ahead, substr takes the rest of the text.
  const std::size_t headerEnd = text.find_first_of("\r\n#", header);
  return text.substr(header, headerEnd - header).find('+') != std::string_view::npos;
}

}  // namespace

std::size_t contentEnd(std::string_view text, const Node* n) {
  if (isBlockScalar(n)) {
    // A block scalar ends after its trailing blank lines and the next line's indentation.
    // Those blank lines are its text only when the header keeps them ("|+").
    const std::size_t header = n->start.offset;
    // In "a: |\n  x\n\nb: 1", an end mark at b (offset 10) moves back to 8, just after x; with
    // "|+" it would stay right before b.
    std::size_t p = n->end.offset;
    while (p > header && (text[p - 1] == ' ' || text[p - 1] == '\t')) --p;
    if (!keepsTrailingBreaks(text, n)) {
      while (p > header && (text[p - 1] == ' ' || text[p - 1] == '\t' || text[p - 1] == '\r' ||
                            text[p - 1] == '\n')) {
        --p;
      }
    }
    return p;
  }
  if (n->kind == NodeKind::Mapping && !n->flow && !n->pairs.empty()) {
    // The key's end is the lower bound, so the result never falls before the last key, even when
    // its value has no text.
    return std::max(n->pairs.back().first->end.offset, contentEnd(text, n->pairs.back().second));
  }
  if (n->kind == NodeKind::Sequence && !n->flow && !n->items.empty()) {
    return contentEnd(text, n->items.back());
  }
  return n->end.offset;
}

bool endsInKeptScalar(std::string_view text, const Node* n) {
  // Follows the last child down through block collections. A flow collection stops the walk, since
  // its text ends in a bracket, not in a scalar.
  while (n != nullptr && !n->flow) {
    if (n->kind == NodeKind::Mapping && !n->pairs.empty()) {
      n = n->pairs.back().second;
    } else if (n->kind == NodeKind::Sequence && !n->items.empty()) {
      n = n->items.back();
    } else {
      break;
    }
  }
  return n != nullptr && isBlockScalar(n) && keepsTrailingBreaks(text, n);
}

std::size_t pairColumn(std::string_view text, const Node* key) {
  const std::size_t ls = TextGeometry(text).lineStart(key->start.offset);
  std::size_t p = ls;
  while (p < key->start.offset && text[p] == ' ') ++p;
  // For "  ? 5" the key starts at column 4 but the pair at 2, so 2 is returned. Any other byte
  // here, such as the dash in "- a: 1", leaves the key's own column.
  if (p < key->start.offset && text[p] == '?') return p - ls;
  return key->start.column;
}

std::string closedAtTheEnd(std::string_view text, const Node* root) {
  // Text returned unchanged tells the caller that there was nothing to close; place compares the
  // two before it tries again.
  if (text.empty() || text.back() == '\n') return std::string(text);
  const Node* n = root;
  while (n != nullptr && !n->flow) {
    if (n->kind == NodeKind::Mapping && !n->pairs.empty()) {
      n = n->pairs.back().second;
    } else if (n->kind == NodeKind::Sequence && !n->items.empty()) {
      n = n->items.back();
    } else {
      break;
    }
  }
  // Its value has no final line break (its last line is not a blank one); stripped ("-") it
  // keeps none when one follows.
  if (n == nullptr || !isBlockScalar(n) || n->text.ends_with('\n')) return std::string(text);
  const std::size_t header = text.find_first_of("|>", n->start.offset);
  if (header == std::string_view::npos) return std::string(text);
  std::size_t end = header + 1;
  while (end < text.size() &&
         (text[end] == '+' || text[end] == '-' || (text[end] >= '1' && text[end] <= '9'))) {
    ++end;
  }
  std::string indicators;
  // Keeps the indentation digit and drops the old chomping sign, as a header may hold only one:
  // ">2+" and ">+2" both become ">2-".
  for (char c : text.substr(header + 1, end - header - 1)) {
    if (c != '+' && c != '-') indicators += c;
  }
  return splice(text, header + 1, end, indicators + "-");
}

std::string withLineFeed(std::string_view s) {
  std::string out(s);
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

std::string splice(std::string_view text, std::size_t from, std::size_t to, std::string_view with) {
  std::string out;
  out.reserve(text.size() + with.size());
  // Needs from <= to <= text.size(), as substr throws for a start past the end. Equal offsets make
  // it a pure insertion.
  out.append(text.substr(0, from)).append(with).append(text.substr(to));
  return out;
}

}  // namespace keyloom::config
