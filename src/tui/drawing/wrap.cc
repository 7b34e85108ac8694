/*
 * Breaks text into lines of a limited number of columns. wrapText cuts at line breaks and hands
 * each piece to wrapLine, which fills lines greedily, word by word, and splits an overlong word
 * along its graphemes.
 */
#include "tui/drawing/wrap.h"

#include <algorithm>

#include "tui/drawing/width.h"

namespace keyloom::tui {
namespace {

void wrapLine(std::string_view line, int width, std::vector<std::string>& out) {
  std::string current;
  int used = 0;
  auto flush = [&] {
    out.push_back(std::move(current));
    current.clear();
    used = 0;
  };
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    std::string_view word = line.substr(at, end - at);
    // The blanks before the word, kept when the word joins the line.
    std::size_t gapStart = at;
    while (gapStart > 0 && line[gapStart - 1] == ' ') --gapStart;
    std::string_view gap =
        current.empty() ? std::string_view() : line.substr(gapStart, at - gapStart);
    const int w = displayWidth(word);
    const int g = static_cast<int>(gap.size());
    // "ab  cd ef" at width 6 gives "ab  cd" (2 + 2 + 2), then "ef", since 6 + 1 + 2 is too wide.
    // After the flush the gap goes unused.
    if (!current.empty() && used + g + w > width) flush();
    if (current.empty() && w > width) {
      // A word wider than the line is broken between its characters.
      for (const Grapheme& piece : graphemes(word)) {
        // Without the check on used, a two-column character at width 1 would push an empty line
        // first.
        if (used + piece.width > width && used > 0) flush();
        current.append(word.substr(piece.offset, piece.size));
        used += piece.width;
      }
    } else if (current.empty()) {
      current.assign(word);
      used = w;
    } else {
      current.append(gap).append(word);
      used += g + w;
    }
    at = end;
  }
  if (!current.empty() || out.empty()) flush();
}

}  // namespace

std::vector<std::string> wrapText(std::string_view text, int width) {
  width = std::max(1, width);
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    // wrapLine adds an empty line only when its list is empty, so passing out itself would lose
    // blank lines after the first.
    std::vector<std::string> lines;
    wrapLine(line, width, lines);
    out.insert(out.end(), lines.begin(), lines.end());
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace keyloom::tui
