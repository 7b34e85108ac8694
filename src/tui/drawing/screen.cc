#include "tui/drawing/screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "tui/drawing/width.h"

namespace keyloom::tui {

namespace {

constexpr std::string_view kShortReset = "\x1b[m";
// Back to where the cursor was saved, with the look it had then.
constexpr std::string_view kRestore =
    "\x1b"
    "8";

// The shortest form of each sequence the fields use: a reset needs no parameter.
void appendCompact(std::string& out, std::string_view line) {
  constexpr std::string_view kReset = "\x1b[0m";
  for (std::size_t at; (at = line.find(kReset)) != std::string_view::npos;) {
    out.append(line.substr(0, at));
    out += kShortReset;
    line.remove_prefix(at + kReset.size());
  }
  out.append(line);
}

// Whether no attribute is in force at the end of `prefix`: no SGR in it, or a reset last.
bool plainAtEnd(std::string_view prefix) {
  bool plain = true;
  for (std::size_t at = 0; (at = prefix.find("\x1b[", at)) != std::string_view::npos;) {
    const std::size_t n = escapeLength(prefix, at);
    const std::string_view seq = prefix.substr(at, n);
    if (seq.ends_with('m')) plain = seq == "\x1b[m" || seq == "\x1b[0m";
    at += n;
  }
  return plain;
}

// The bytes of `now` to write over `was` when both end in the same text at the same column
// (a list row whose pane beside it stayed as it was): the part before that text, if it is
// plain where it ends and covers exactly what it replaces. Nullopt when the row is written
// whole.
std::optional<std::string_view> changedPrefix(std::string_view was, std::string_view now) {
  std::size_t same = 0;
  while (same < was.size() && same < now.size() &&
         was[was.size() - 1 - same] == now[now.size() - 1 - same]) {
    ++same;
  }
  // Worth it only when the part kept is more than what finding it costs to the eye.
  constexpr std::size_t kMinKept = 8;
  if (same < kMinKept) return std::nullopt;
  // The first unit boundary of `now` from which both end alike, and that is one of `was` too.
  const std::size_t from = now.size() - same;
  std::size_t cut = 0;
  while (cut < from) cut = nextGrapheme(now, cut);
  if (cut >= now.size()) return std::nullopt;
  const std::size_t wasCut = was.size() - (now.size() - cut);
  std::size_t b = 0;
  while (b < wasCut) b = nextGrapheme(was, b);
  if (b != wasCut) return std::nullopt;
  const std::string_view nowPrefix = now.substr(0, cut);
  const std::string_view wasPrefix = was.substr(0, wasCut);
  if (!plainAtEnd(nowPrefix) || !plainAtEnd(wasPrefix)) return std::nullopt;
  if (displayWidth(nowPrefix) != displayWidth(wasPrefix)) return std::nullopt;
  return nowPrefix;
}

// Where `now` first differs from `was` as the terminal shows them: the column, the byte offset
// in `now`, and the look in force there (the SGR sequences since the last reset). Past the end
// of `was` the row is blank, so plain spaces of `now` there are alike too. Any other escape
// sequence ends the search: the state it sets is not known here.
struct Cut {
  int col = 0;
  std::size_t at = 0;
  std::string look;
};

Cut firstChange(std::string_view was, std::string_view now) {
  Cut cut;
  std::size_t i = 0;
  while (cut.at < now.size()) {
    const std::size_t next = nextGrapheme(now, cut.at);
    const std::string_view unit = now.substr(cut.at, next - cut.at);
    if (i < was.size()) {
      const std::size_t wasNext = nextGrapheme(was, i);
      if (was.substr(i, wasNext - i) != unit) break;
      i = wasNext;
    } else if (unit != " " || !cut.look.empty()) {
      break;
    }
    if (unit.starts_with('\x1b')) {
      if (!unit.starts_with("\x1b[") || !unit.ends_with('m')) break;
      if (unit == "\x1b[m" || unit == "\x1b[0m") {
        cut.look.clear();
      } else {
        cut.look += unit;
      }
    } else {
      cut.col += displayWidth(unit);
    }
    cut.at = next;
  }
  return cut;
}

// The bytes that make a drawn row `was` show `now`, the cursor on its row: the shortest of the
// row written whole, written up to a tail that stays (changedPrefix), or written from its first
// changed column on; nothing when the row looks the same.
std::string rewrite(std::string_view was, std::string_view now) {
  const bool narrower = displayWidth(now) < displayWidth(was);
  std::string whole = "\r";
  if (auto prefix = changedPrefix(was, now)) {
    appendCompact(whole, *prefix);
  } else {
    // Clearing before writing, not after: a line filling the width leaves the cursor on its
    // last column, where a clear would take the last character too. A line at least as wide
    // as the one it replaces covers it, and needs no clear.
    if (narrower) whole += "\x1b[K";
    appendCompact(whole, now);
  }
  const Cut cut = firstChange(was, now);
  // Only blanks past the row's end came or a look that nothing shows in: it looks the same.
  if (cut.at == now.size() && !narrower) return "";
  if (cut.col == 0) return whole;
  std::string from = fmt::format("\x1b[{}G", cut.col + 1);
  if (narrower) from += "\x1b[K";
  appendCompact(from, cut.look);
  appendCompact(from, now.substr(cut.at));
  return from.size() < whole.size() ? from : whole;
}

}  // namespace

// Clears from the cursor's row down. Some terminals (tmux) move the whole screen into their
// history when told to clear it from the top left corner, where the form begins once the rows
// above it scrolled away: there the old frame would stay, above everything drawn later. So the
// clear below starts one column in, and the row itself is cleared after.
constexpr std::string_view kClearDown =
    "\r\x1b[C\x1b[J"
    "\r\x1b[K";

std::string Screen::moveTo(int row) {
  std::string out;
  int d = row - cursorRow_;
  if (d < 0) out = d == -1 ? "\x1b[A" : fmt::format("\x1b[{}A", -d);
  // A few rows down are shorter as line feeds, which only scroll at the screen's bottom: the
  // rows moved to are drawn, so they lie above it. The column is set after every move.
  if (d > 0)
    out = d <= 3 ? std::string(static_cast<std::size_t>(d), '\n') : fmt::format("\x1b[{}B", d);
  cursorRow_ = row;
  return out;
}

// Finds the longest run of rows that the new frame shows one row higher (or lower) than the
// drawn one, and moves it with a line delete and a line insert. The two cancel out below the
// run, so rows under the form are left as they were.
std::string Screen::shiftBlock(const std::vector<std::string>& lines) {
  const int n = std::min(rows(), static_cast<int>(lines.size()));
  auto longestRun = [&](int from, int to, auto&& moved) {
    std::pair<int, int> best{0, 0};
    for (int i = from; i < to;) {
      if (!moved(i)) {
        ++i;
        continue;
      }
      int j = i;
      while (j < to && moved(j)) ++j;
      if (j - i > best.second - best.first) best = {i, j};
      i = j;
    }
    return best;
  };
  auto up = longestRun(0, n - 1,
                       [&](int i) { return drawn_[i + 1] == lines[i] && drawn_[i] != lines[i]; });
  auto down =
      longestRun(1, n, [&](int i) { return drawn_[i - 1] == lines[i] && drawn_[i] != lines[i]; });
  // Worth it once the run spares rewriting a few rows.
  constexpr int kMinRun = 3;
  std::string out;
  if (up.second - up.first >= kMinRun && up.second - up.first >= down.second - down.first) {
    out += moveTo(up.first) + "\x1b[M";
    drawn_.erase(drawn_.begin() + up.first);
    out += moveTo(up.second) + "\x1b[L";
    drawn_.insert(drawn_.begin() + up.second, std::string());
  } else if (down.second - down.first >= kMinRun) {
    out += moveTo(down.second - 1) + "\x1b[M";
    drawn_.erase(drawn_.begin() + (down.second - 1));
    out += moveTo(down.first - 1) + "\x1b[L";
    drawn_.insert(drawn_.begin() + (down.first - 1), std::string());
  }
  return out;
}

std::string Screen::update(const std::vector<std::string>& lines, int cols) {
  std::string out = shiftBlock(lines);
  const int had = rows();
  const int want = static_cast<int>(lines.size());
  // Line feeds below the rows the terminal has scroll it when the form is at its bottom, and
  // the saved cursor would no longer be where it was parked.
  bool moved = false;
  for (int i = 0; i < want; ++i) {
    if (i < had && drawn_[i] == lines[i]) continue;
    if (i < had && i < existing_) {
      const std::string changed = rewrite(drawn_[i], lines[i]);
      drawn_[i] = lines[i];
      if (!changed.empty()) out += moveTo(i) + changed;
      continue;
    }
    if (i < existing_) {
      out += moveTo(i);
    } else {
      out += moveTo(existing_ - 1);
      while (existing_ <= i) {
        out += "\r\n";
        ++existing_;
        ++cursorRow_;
      }
      moved = true;
    }
    if (i < had) {
      out += rewrite(drawn_[i], lines[i]);
    } else {
      out += "\r\x1b[K";
      appendCompact(out, lines[i]);
    }
    if (i < had) {
      drawn_[i] = lines[i];
    } else {
      drawn_.push_back(lines[i]);
    }
  }
  if (want < had) {
    out += moveTo(want);
    // Below the form's first row, the cursor is not in the window's top row.
    out += want == 0 ? kClearDown : "\r\x1b[J";
    drawn_.resize(static_cast<std::size_t>(want));
    moved = true;
  }
  if (out.empty() && parkedCols_ == cols) return out;
  // A different number of rows parks the cursor on a different row.
  const std::string back = park(cols, moved || want != had || parkedCols_ != cols);
  // The saved cursor brings back the look that was in force when it was saved, so a reset
  // just before it changes nothing.
  if (back == kRestore && out.ends_with(kShortReset)) out.resize(out.size() - kShortReset.size());
  return out + back;
}

// To the start of the first row, or to the row below the form, made when the terminal does not
// have it yet, at the right edge.
std::string Screen::park(int cols, bool moved) {
  const int below = rows();
  const int at = rest_ == Rest::FirstRow ? 0 : below;
  if (!moved && saved_) {
    cursorRow_ = at;
    return std::string(kRestore);
  }
  std::string out;
  if (rest_ == Rest::FirstRow) {
    out = moveTo(0);
    out +=
        "\r\x1b"
        "7";
    parkedCols_ = cols;
    saved_ = true;
    return out;
  }
  if (below < existing_) {
    out += moveTo(below);
  } else {
    out += moveTo(existing_ - 1);
    out += "\r\n\x1b[K";
    ++existing_;
    ++cursorRow_;
  }
  out += fmt::format(
      "\x1b[{}C\x1b"
      "7",
      cols);
  parkedCols_ = cols;
  saved_ = true;
  return out;
}

std::string Screen::erase() {
  if (drawn_.empty() && cursorRow_ == 0) return "";
  std::string out = moveTo(0);
  out += kClearDown;
  drawn_.clear();
  existing_ = 1;
  parkedCols_ = 0;
  saved_ = false;
  return out;
}

std::string Screen::restartAbove(int up) {
  std::string out;
  if (up > 0) out = up == 1 ? "\x1b[A" : fmt::format("\x1b[{}A", up);
  out += kClearDown;
  drawn_.clear();
  cursorRow_ = 0;
  existing_ = 1;
  parkedCols_ = 0;
  saved_ = false;
  return out;
}

Parked Screen::parked() const {
  Parked p;
  p.cols = parkedCols_;
  for (const std::string& row : drawn_) p.widths.push_back(displayWidth(row));
  return p;
}

}  // namespace keyloom::tui
