#include "tui/drawing/style.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tui/drawing/width.h"

namespace keyloom::tui {

namespace {

constexpr std::string_view kReset = "\x1b[m";

std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t nl = s.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(s);
      return lines;
    }
    lines.push_back(s.substr(0, nl));
    s.remove_prefix(nl + 1);
  }
}

// Bold and the colour in one sequence: the grid sends one per cell.
std::string sgr(bool bold, int fg, ColorDepth depth) {
  if (depth == ColorDepth::None) return {};
  std::string params = bold ? "1" : "";
  if (fg >= 0) {
    const std::string code = foregroundCode(fg, depth);
    if (!code.empty()) params += (params.empty() ? "" : ";") + code;
  }
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}

// Breaks a word wider than the width into pieces at unit boundaries; escape sequences stay
// with the piece they precede.
void hardWrap(std::string_view word, int width, std::vector<std::string>& out, std::string& cur,
              int& curWidth) {
  for (const Grapheme& g : graphemes(word)) {
    if (!g.escape && curWidth > 0 && curWidth + g.width > width) {
      out.push_back(std::move(cur));
      cur.clear();
      curWidth = 0;
    }
    cur.append(word.substr(g.offset, g.size));
    curWidth += g.width;
  }
}

// Greedy word wrap at spaces; the space at a break is dropped.
void wrapLine(std::string_view line, int width, std::vector<std::string>& out) {
  if (displayWidth(line) <= width) {
    out.emplace_back(line);
    return;
  }
  std::string cur;
  int curWidth = 0;
  bool started = false;
  for (;;) {
    const std::size_t sp = line.find(' ');
    const std::string_view word = line.substr(0, sp);
    const int w = displayWidth(word);
    if (started && curWidth + 1 + w <= width) {
      cur += ' ';
      cur.append(word);
      curWidth += 1 + w;
    } else {
      if (started) {
        out.push_back(std::move(cur));
        cur.clear();
        curWidth = 0;
      }
      hardWrap(word, width, out, cur, curWidth);
    }
    started = true;
    if (sp == std::string_view::npos) break;
    line.remove_prefix(sp + 1);
  }
  out.push_back(std::move(cur));
}

// Length of the SGR sequence at the start of `s` (ESC [ digits and ; m), or 0.
std::size_t sgrLength(std::string_view s) {
  if (!s.starts_with("\x1b[")) return 0;
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (s[i] == 'm') return i + 1;
    if ((s[i] < '0' || s[i] > '9') && s[i] != ';') return 0;
  }
  return 0;
}

// `line` with every reset that is followed at once by the very style it ended left out, with
// that style: side by side, two frames of one colour are one run.
void appendJoinedRuns(std::string& out, std::string_view line) {
  std::string active;  // the styles set since the last reset
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t esc = line.find('\x1b', i);
    if (esc == std::string_view::npos) {
      out.append(line.substr(i));
      return;
    }
    out.append(line.substr(i, esc - i));
    i = esc;
    const std::size_t n = sgrLength(line.substr(i));
    if (n == 0) {
      out += line[i++];
      continue;
    }
    const std::string_view seq = line.substr(i, n);
    i += n;
    if (seq != kReset && seq != "\x1b[0m") {
      out.append(seq);
      active.append(seq);
      continue;
    }
    // Styles only add up, so dropping the pair leaves the same styles on what follows.
    if (!active.empty() && line.substr(i).starts_with(active)) {
      i += active.size();
      continue;
    }
    out.append(seq);
    active.clear();
  }
}

int leadingShare(int spare, double fraction) {
  return static_cast<int>(std::floor(spare * fraction));
}

}  // namespace

std::string foregroundCode(int index, ColorDepth depth) {
  if (index < 0 || index > 255) return {};
  switch (depth) {
    case ColorDepth::None:
    case ColorDepth::Mono:
      return {};
    case ColorDepth::MonoFaint:
      // Occupied keys and the legend's "dim" stay what the legend says without colour.
      return index == 8 ? "2" : "";
    case ColorDepth::Colors256:
      // The bright colours' own codes name the same palette entries in half the bytes. The
      // eight below keep the palette code: a terminal that shows bold as bright brightens
      // 30 to 37, never 38;5;N.
      if (index >= 8 && index < 16) return std::to_string(90 + index - 8);
      return "38;5;" + std::to_string(index);
    case ColorDepth::Colors16:
      if (index < 8) return std::to_string(30 + index);
      if (index < 16) return std::to_string(90 + index - 8);
      return {};
    case ColorDepth::Colors8:
      // Grey has no plain code of its own, and both candidates vanish on one background: 37
      // on a light one (xterm's default), 30 on a dark one. Faint text in the terminal's own
      // colour shows on both. The other bright colours lose their brightness.
      if (index == 8) return "2";
      if (index < 16) return std::to_string(30 + index % 8);
      return {};
  }
  return {};
}

std::string Style::render(std::string_view text, ColorDepth depth) const {
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(text)) {
    if (width_ > 0) {
      wrapLine(line, width_, lines);
    } else {
      lines.emplace_back(line);
    }
  }

  const int have = static_cast<int>(lines.size());
  if (height_ > have) {
    const int missing = height_ - have;
    const int above = leadingShare(missing, alignV_);
    lines.insert(lines.begin(), above, std::string());
    lines.insert(lines.end(), missing - above, std::string());
  }

  std::vector<int> widths;
  widths.reserve(lines.size());
  int blockWidth = width_;
  for (const std::string& line : lines) {
    widths.push_back(displayWidth(line));
    blockWidth = std::max(blockWidth, widths.back());
  }

  const std::string textOn = sgr(bold_, fg_, depth);
  const std::string borderOn = sgr(false, borderFg_, depth);
  const auto paintBorder = [&](std::string& out, std::string_view piece) {
    out += borderOn;
    out += piece;
    if (!borderOn.empty()) out += kReset;
  };
  const auto edgeLine = [&](std::string& out, std::string_view left, std::string_view fill,
                            std::string_view right) {
    std::string s;
    s.reserve(left.size() + fill.size() * static_cast<std::size_t>(blockWidth) + right.size());
    s += left;
    for (int i = 0; i < blockWidth; ++i) s += fill;
    s += right;
    paintBorder(out, s);
  };

  std::string out;
  // Room for every row: the text, its padding, the styles and the frame.
  std::size_t room = (lines.size() + 2) * (static_cast<std::size_t>(blockWidth) * 3 + 32);
  for (const std::string& line : lines) room += line.size();
  out.reserve(room);
  if (hasBorder_) {
    edgeLine(out, border_.topLeft, border_.top, border_.topRight);
    out += '\n';
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    if (hasBorder_) paintBorder(out, border_.left);
    const int spare = blockWidth - widths[i];
    const int left = leadingShare(spare, alignH_);
    out.append(static_cast<std::size_t>(left), ' ');
    if (!lines[i].empty() && !textOn.empty()) {
      out += textOn;
      out += lines[i];
      out += kReset;
    } else {
      out += lines[i];
    }
    out.append(static_cast<std::size_t>(spare - left), ' ');
    if (hasBorder_) paintBorder(out, border_.right);
  }
  if (hasBorder_) {
    out += '\n';
    edgeLine(out, border_.bottomLeft, border_.bottom, border_.bottomRight);
  }
  return out;
}

std::string joinHorizontal(std::span<const std::string> blocks) {
  struct Block {
    std::vector<std::string_view> lines;
    std::vector<int> widths;
    int width = 0;
  };
  std::vector<Block> parts;
  parts.reserve(blocks.size());
  std::size_t height = 0;
  std::size_t bytes = 0;
  for (const std::string& block : blocks) {
    Block& b = parts.emplace_back();
    b.lines = splitLines(block);
    b.widths.reserve(b.lines.size());
    for (std::string_view line : b.lines) {
      b.widths.push_back(displayWidth(line));
      b.width = std::max(b.width, b.widths.back());
    }
    height = std::max(height, b.lines.size());
    bytes += block.size();
  }
  std::string out;
  out.reserve(bytes + height * 8);
  std::string line;
  for (std::size_t row = 0; row < height; ++row) {
    if (row > 0) out += '\n';
    line.clear();
    for (const Block& b : parts) {
      const bool has = row < b.lines.size();
      if (has) line += b.lines[row];
      line.append(static_cast<std::size_t>(b.width - (has ? b.widths[row] : 0)), ' ');
    }
    appendJoinedRuns(out, line);
  }
  return out;
}

}  // namespace keyloom::tui
