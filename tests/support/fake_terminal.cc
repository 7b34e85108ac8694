/*
 * Plays both sides of a terminal for a program under test: input comes from a script timed on its
 * own clock, and output is drawn on a grid of rows. Reading takes the next scripted item, moves
 * the clock to its time and reshapes the screen before a size change is reported. Writing goes
 * through a byte parser that moves the cursor, fills cells and collects the sequences it does not
 * know. The grid keeps one row per window row, and rows leaving at the top move to a history that
 * rewrapping resizes can draw on.
 */
#include "fake_terminal.h"

#include <signal.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/format.h>

namespace keyloom::test {

FakeTerminal::FakeTerminal(int cols, int rows, Reflow reflow)
    : cols_(cols), rows_(rows), reflow_(reflow), screen_(static_cast<std::size_t>(rows)) {
  last_ = clock_.now();
}

// Counts from the later of the last scripted item and the present, so the times in the script do
// not go backwards and `read` need only look at its front. With the last item at 100 ms and the
// clock already at 500 ms, `after` 50 gives 550.
void FakeTerminal::add(Scripted s, std::chrono::milliseconds after) {
  last_ = std::max(last_, clock_.now()) + after;
  s.at = last_;
  script_.push_back(std::move(s));
}

void FakeTerminal::type(std::string bytes, std::chrono::milliseconds after) {
  Scripted s;
  s.kind = Scripted::Kind::Bytes;
  s.bytes = std::move(bytes);
  add(std::move(s), after);
}

void FakeTerminal::resizeTo(int cols, int rows, std::chrono::milliseconds after) {
  Scripted s;
  s.kind = Scripted::Kind::Resize;
  s.cols = cols;
  s.rows = rows;
  add(std::move(s), after);
}

void FakeTerminal::signal(int sig, std::chrono::milliseconds after) {
  Scripted s;
  s.kind = Scripted::Kind::Signal;
  s.signal = sig;
  add(std::move(s), after);
}

void FakeTerminal::check(std::function<void()> f, std::chrono::milliseconds after) {
  Scripted s;
  s.kind = Scripted::Kind::Check;
  s.check = std::move(f);
  add(std::move(s), after);
}

// Empty cells are gaps the cursor jumped over and show as blanks. Trailing blanks go, whether they
// were written or skipped.
std::string FakeTerminal::text(const Row& r) {
  std::string out;
  for (const std::string& c : r.cells) out += c.empty() ? " " : c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> FakeTerminal::visible() const {
  std::vector<std::string> out;
  for (const Row& r : screen_) out.push_back(text(r));
  return out;
}

std::vector<std::string> FakeTerminal::all() const {
  std::vector<std::string> out;
  for (const Row& r : history_) out.push_back(text(r));
  for (const Row& r : screen_) out.push_back(text(r));
  return out;
}

std::string FakeTerminal::describe() const {
  std::string out =
      fmt::format("{}x{} window, cursor at row {} column {}\n", cols_, rows_, row_, col_);
  for (const Row& r : history_) out += "  ^" + text(r) + "\n";
  for (const Row& r : screen_) out += "  |" + text(r) + "\n";
  return out;
}

// The column stays as it is; going back to column 0 takes a separate '\r'. On the bottom row the
// cursor stays put and the screen moves instead: the top row goes to the history and a blank one
// comes in below.
void FakeTerminal::lineFeed() {
  pendingWrap_ = false;
  if (row_ < rows_ - 1) {
    ++row_;
    return;
  }
  history_.push_back(std::move(screen_.front()));
  screen_.erase(screen_.begin());
  screen_.emplace_back();
}

// Wrapping is put off: a character in the last column leaves the cursor on it, and the next
// character makes the move. With 10 columns, the tenth leaves `col_` at 9 with a wrap pending; the
// eleventh lands in column 0 of the next row. Each character takes one cell.
void FakeTerminal::put(std::string ch) {
  if (pendingWrap_) {
    // Marked before the line feed, which may move this very row into the history.
    at(row_).wrapped = true;
    lineFeed();
    col_ = 0;
  }
  // Taken only after the wrap, since a line feed can erase and add rows and would leave an earlier
  // reference dangling.
  Row& r = at(row_);
  if (static_cast<int>(r.cells.size()) <= col_) r.cells.resize(static_cast<std::size_t>(col_) + 1);
  r.cells[static_cast<std::size_t>(col_)] = std::move(ch);
  if (col_ == cols_ - 1) {
    pendingWrap_ = true;
  } else {
    ++col_;
  }
}

void FakeTerminal::csi(std::string_view params, char final) {
  const bool priv = params.starts_with('?');
  if (priv) params.remove_prefix(1);
  // A missing parameter is stored as -1, so "5;" gives {5, -1} and an empty string gives {-1}.
  // There is at least one entry, which the uses of `n[0]` below rely on.
  std::vector<int> n;
  std::size_t at = 0;
  while (true) {
    std::size_t semi = params.find(';', at);
    std::string_view p = params.substr(at, semi == params.npos ? params.npos : semi - at);
    int v = 0;
    for (char c : p) v = v * 10 + (c - '0');
    n.push_back(p.empty() ? -1 : v);
    if (semi == params.npos) break;
    at = semi + 1;
  }
  // Zero counts as missing here: both give the default.
  auto arg = [&](std::size_t i, int dflt) { return i < n.size() && n[i] > 0 ? n[i] : dflt; };
  const std::string seq = fmt::format("CSI {}{}{}", priv ? "?" : "", params, final);
  if (priv) {
    // The private mode is compared as a whole string, so two modes in one sequence count as
    // unknown. 2004 is accepted without any effect on the screen.
    if (final != 'h' && final != 'l') return unknown_.push_back(seq);
    if (params == "25")
      cursorHidden_ = final == 'l';
    else if (params != "2004")
      unknown_.push_back(seq);
    return;
  }
  // Drops the cells instead of blanking them, so a row cleared from column 0 is empty again and
  // does not count as used. The wrap mark goes too, or a later rewrap would join the next row to
  // this one.
  auto clearRowFrom = [&](int r, int c) {
    auto& cells = screen_[static_cast<std::size_t>(r)].cells;
    if (static_cast<int>(cells.size()) > c) cells.resize(static_cast<std::size_t>(c));
    screen_[static_cast<std::size_t>(r)].wrapped = false;
  };
  switch (final) {
    case 'A':
      row_ = std::max(0, row_ - arg(0, 1));
      break;
    case 'B':
      row_ = std::min(rows_ - 1, row_ + arg(0, 1));
      break;
    case 'C':
      col_ = std::min(cols_ - 1, col_ + arg(0, 1));
      break;
    case 'D':
      col_ = std::max(0, col_ - arg(0, 1));
      break;
    case 'G':
      col_ = std::clamp(arg(0, 1) - 1, 0, cols_ - 1);
      break;
    case 'H':
      // Positions arrive counted from 1 and are kept from 0: "3;5" means row 2, column 4, and no
      // parameters mean the top left corner.
      row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(arg(1, 1) - 1, 0, cols_ - 1);
      break;
    case 'K':
      // Only erasing from the cursor onwards is modelled, asked for by 0 or by no parameter.
      if (n[0] > 0) return unknown_.push_back(seq);
      clearRowFrom(row_, col_);
      break;
    case 'J':
      if (n[0] > 0) return unknown_.push_back(seq);
      // As tmux does: cleared from the top left corner, the rows up to the last one used go
      // to the history, where they stay.
      if (reflow_ == Reflow::Rewraps && row_ == 0 && col_ == 0) {
        int used = 0;
        for (int r = 0; r < rows_; ++r) {
          if (!screen_[static_cast<std::size_t>(r)].cells.empty()) used = r + 1;
        }
        for (int r = 0; r < used; ++r)
          history_.push_back(std::move(screen_[static_cast<std::size_t>(r)]));
        // Resets the rows moved from as well as the unused ones, so the screen keeps its height.
        for (Row& r : screen_) r = Row{};
        break;
      }
      clearRowFrom(row_, col_);
      for (int r = row_ + 1; r < rows_; ++r) screen_[static_cast<std::size_t>(r)] = Row{};
      break;
    case 'M':
      // One row out at the cursor, one blank in at the bottom, so the height holds. Deleted rows
      // do not enter the history, nor do those that an insertion below pushes off the bottom.
      for (int i = 0; i < arg(0, 1); ++i) {
        screen_.erase(screen_.begin() + row_);
        screen_.emplace_back();
      }
      break;
    case 'L':
      for (int i = 0; i < arg(0, 1); ++i) {
        screen_.insert(screen_.begin() + row_, Row{});
        screen_.pop_back();
      }
      break;
    case 'm':
      // Returns rather than breaks: a change of style between the last column's character and the
      // next must not cancel the pending wrap. The cursor question below leaves it alone too.
      return;
    case 'n':
      if (arg(0, 0) != 6) return unknown_.push_back(seq);
      // Queued for the next `read`, counted from 1 as the protocol has it.
      if (answers_) replies_ += fmt::format("\x1b[{};{}R", row_ + 1, col_ + 1);
      return;
    default:
      return unknown_.push_back(seq);
  }
  pendingWrap_ = false;
}

// Input may be cut anywhere between two writes. An unfinished escape sequence or multibyte
// character is kept in `partial_` and put in front of the next bytes.
void FakeTerminal::apply(std::string_view input) {
  std::string bytes = std::exchange(partial_, {});
  bytes.append(input);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      col_ = 0;
      pendingWrap_ = false;
      ++i;
    } else if (b == '\n') {
      lineFeed();
      ++i;
    } else if (b == '\b') {
      col_ = std::max(0, col_ - 1);
      pendingWrap_ = false;
      ++i;
    } else if (b == 0x1b) {
      if (i + 1 == bytes.size()) {
        partial_ = bytes.substr(i);
        return;
      }
      const char next = bytes[i + 1];
      if (next == '7') {
        saved_ = {row_, col_};
        i += 2;
      } else if (next == '8') {
        if (!saved_)
          unknown_.push_back("ESC 8 with nothing saved");
        else
          std::tie(row_, col_) = *saved_;
        pendingWrap_ = false;
        i += 2;
      } else if (next == '[') {
        std::size_t j = i + 2;
        // A sequence runs up to its final byte, which lies between 0x40 and 0x7e.
        while (j < bytes.size() && (static_cast<unsigned char>(bytes[j]) < 0x40 ||
                                    static_cast<unsigned char>(bytes[j]) > 0x7e)) {
          ++j;
        }
        if (j == bytes.size()) {
          partial_ = bytes.substr(i);
          return;
        }
        csi(std::string_view(bytes).substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else {
        unknown_.push_back(fmt::format("ESC {}", next));
        i += 2;
      }
    } else if (b < 0x20 || b == 0x7f) {
      unknown_.push_back(fmt::format("control {:#x}", b));
      ++i;
    } else {
      // The first byte of a UTF-8 character tells its length, so all its bytes go into one cell.
      std::size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
      if (i + len > bytes.size()) {
        partial_ = bytes.substr(i);
        return;
      }
      put(bytes.substr(i, len));
      i += len;
    }
  }
}

void FakeTerminal::resizeLikeKitty(int cols, int rows) {
  // The screen's rows up to the last with content, joined into their lines.
  int used = 0;
  for (int r = 0; r < rows_; ++r) {
    if (!text(at(r)).empty()) used = r + 1;
  }
  const bool beyond = row_ >= used;
  std::vector<std::vector<std::string>> lines;
  int cursorLine = -1;
  std::size_t cursorOffset = 0;
  // Set while the row just read wraps, so that the next one adds to the same line instead of
  // starting another.
  bool open = false;
  for (int r = 0; r < used; ++r) {
    Row& row = at(r);
    if (!open) lines.emplace_back();
    if (r == row_) {
      cursorLine = static_cast<int>(lines.size()) - 1;
      cursorOffset = lines.back().size() + static_cast<std::size_t>(col_);
    }
    for (std::string& c : row.cells) lines.back().push_back(c.empty() ? " " : c);
    open = row.wrapped;
  }
  // Wrapped again at the new width.
  std::vector<Row> out;
  int cursorRow = 0, cursorCol = 0;
  const std::size_t c = static_cast<std::size_t>(cols);
  for (int l = 0; l < static_cast<int>(lines.size()); ++l) {
    const auto& cells = lines[static_cast<std::size_t>(l)];
    if (l == cursorLine) {
      // An offset of 25 at 10 columns puts the cursor two rows below the line's first row, in
      // column 5.
      cursorRow = static_cast<int>(out.size() + cursorOffset / c);
      cursorCol = static_cast<int>(cursorOffset % c);
    }
    // The `from == 0` case gives an empty line its one row.
    for (std::size_t from = 0; from < cells.size() || from == 0; from += c) {
      Row r;
      const std::size_t end = std::min(cells.size(), from + c);
      r.cells.assign(cells.begin() + static_cast<std::ptrdiff_t>(from),
                     cells.begin() + static_cast<std::ptrdiff_t>(end));
      r.wrapped = end < cells.size();
      out.push_back(std::move(r));
      if (cells.empty()) break;
    }
  }
  // More than the window holds: the top ones go to the history.
  int pushed = std::max(0, static_cast<int>(out.size()) - rows);
  if (beyond) {
    // Right after the content, scrolled up one more when that is below the window.
    cursorRow = static_cast<int>(out.size()) - pushed;
    cursorCol = std::min(col_, cols - 1);
    // Five rows of content in a five-row window put the cursor at row 5, one too low: one more row
    // is pushed and the cursor takes row 4.
    if (cursorRow >= rows) {
      ++pushed;
      cursorRow = rows - 1;
    }
  } else {
    // Its row among the rewrapped lines, as if none had gone.
    cursorRow = std::min(cursorRow, rows - 1);
  }
  for (int i = 0; i < pushed; ++i) {
    pushed_.push_back(text(out[static_cast<std::size_t>(i)]));
    history_.push_back(std::move(out[static_cast<std::size_t>(i)]));
  }
  screen_.assign(std::make_move_iterator(out.begin() + std::min<int>(pushed, out.size())),
                 std::make_move_iterator(out.end()));
  screen_.resize(static_cast<std::size_t>(rows));
  row_ = cursorRow;
  col_ = cursorCol;
  pendingWrap_ = false;
  cols_ = cols;
  rows_ = rows;
  // The saved position is only kept inside the window; it does not follow the text.
  if (saved_) {
    saved_->first = std::min(saved_->first, rows - 1);
    saved_->second = std::min(saved_->second, cols - 1);
  }
}

// Cutting works on each row by itself, so cells past the new width are lost and widening does not
// bring them back. Rewrapping needs the old `cols_` and `rows_` to compare with, so they change
// only after the steps that read them.
void FakeTerminal::resizeScreen(int cols, int rows) {
  if (kitty_) return resizeLikeKitty(cols, rows);
  if (reflow_ == Reflow::Cuts) {
    for (Row& r : screen_) {
      if (static_cast<int>(r.cells.size()) > cols) r.cells.resize(static_cast<std::size_t>(cols));
    }
    col_ = std::min(col_, cols - 1);
    if (rows < rows_) {
      // The cursor's row stays on the screen: rows above it go to the history, rows below it
      // are dropped.
      const int over = std::max(0, row_ - (rows - 1));
      // With the cursor on row 9 and a new height of 6, four rows go and the cursor ends on row 5,
      // the last one.
      for (int i = 0; i < over; ++i) {
        history_.push_back(std::move(screen_.front()));
        screen_.erase(screen_.begin());
      }
      row_ -= over;
      screen_.resize(static_cast<std::size_t>(rows));
    } else {
      screen_.resize(static_cast<std::size_t>(rows));
    }
  } else {
    // As tmux does: the height first (a lower window loses the rows below the cursor, then
    // the top ones go to the history; a taller one takes rows back from the history), then
    // the width.
    if (rows < rows_) {
      // From 10 rows to 6 with the cursor on row 7: the two rows below it are dropped, two more go
      // from the top, and the cursor ends on row 5.
      int needed = rows_ - rows;
      const int below = std::min(needed, rows_ - 1 - row_);
      screen_.resize(screen_.size() - static_cast<std::size_t>(below));
      needed -= below;
      for (int i = 0; i < needed; ++i) {
        pushed_.push_back(text(screen_.front()));
        history_.push_back(std::move(screen_.front()));
        screen_.erase(screen_.begin());
      }
      row_ -= needed;
    } else if (rows > rows_) {
      const int back = std::min<int>(rows - rows_, static_cast<int>(history_.size()));
      // The newest history row comes back first, each one above the last, which restores their
      // order. The cursor moves down by as many rows to stay with its text, and blank rows fill
      // what is left.
      for (int i = 0; i < back; ++i) {
        screen_.insert(screen_.begin(), std::move(history_.back()));
        history_.pop_back();
      }
      row_ += back;
      screen_.resize(static_cast<std::size_t>(rows));
    }
    rows_ = rows;
    if (cols == cols_) {
      if (saved_) saved_->first = std::min(saved_->first, rows - 1);
      return;
    }
    // Every line joined from the rows it was wrapped over, then wrapped at the new width;
    // the cursor goes with the character it stood on (or the line's end, when past it).
    struct Line {
      std::vector<std::string> cells;
      bool inHistory = false;  // began in the history
    };
    // Counted before the history is moved out, to tell afterwards which lines began there.
    const int historyRows = static_cast<int>(history_.size());
    std::vector<Row> rowsNow = std::move(history_);
    const int cursorAbs = static_cast<int>(rowsNow.size()) + row_;
    for (Row& r : screen_) rowsNow.push_back(std::move(r));
    std::vector<Line> lines;
    int cursorLine = 0;
    std::size_t cursorOffset = 0;
    bool open = false;
    for (int i = 0; i < static_cast<int>(rowsNow.size()); ++i) {
      Row& r = rowsNow[static_cast<std::size_t>(i)];
      if (!open) {
        lines.emplace_back();
        lines.back().inHistory = i < historyRows;
      }
      if (i == cursorAbs) {
        cursorLine = static_cast<int>(lines.size()) - 1;
        // A cursor beyond the row's cells counts as at their end; otherwise its offset would reach
        // into text joined on from the next row.
        cursorOffset =
            lines.back().cells.size() + std::min(r.cells.size(), static_cast<std::size_t>(col_));
      }
      for (std::string& c : r.cells) lines.back().cells.push_back(c.empty() ? " " : c);
      open = r.wrapped;
    }
    std::vector<Row> out;
    std::vector<bool> wasHistory;
    int cRow = 0, cCol = 0;
    bool cPending = false;
    for (int l = 0; l < static_cast<int>(lines.size()); ++l) {
      const auto& cells = lines[static_cast<std::size_t>(l)].cells;
      const std::size_t first = out.size();
      for (std::size_t at = 0; at < cells.size() || at == 0; at += static_cast<std::size_t>(cols)) {
        Row r;
        const std::size_t end = std::min(cells.size(), at + static_cast<std::size_t>(cols));
        r.cells.assign(cells.begin() + static_cast<std::ptrdiff_t>(at),
                       cells.begin() + static_cast<std::ptrdiff_t>(end));
        r.wrapped = end < cells.size();
        out.push_back(std::move(r));
        wasHistory.push_back(lines[static_cast<std::size_t>(l)].inHistory);
        if (cells.empty()) break;
      }
      if (l == cursorLine) {
        const std::size_t o = cursorOffset;
        const std::size_t c = static_cast<std::size_t>(cols);
        // At the end of a line that fills its rows exactly, the next row belongs to another line.
        // A cursor at offset 20 of 20 cells, 10 columns wide, therefore stays in column 9 of the
        // second row with a wrap pending.
        if (o > 0 && o % c == 0 && o == cells.size()) {
          cRow = static_cast<int>(first + o / c - 1);
          cCol = cols - 1;
          cPending = true;
        } else {
          cRow = static_cast<int>(first + o / c);
          cCol = static_cast<int>(o % c);
          while (static_cast<int>(out.size()) <= cRow) {
            out.emplace_back();
            wasHistory.push_back(false);
          }
        }
      }
    }
    // The window shows the last rows, blank ones included, as tmux does: rows that grew push
    // those at the top into the history, the cursor's own too, and the cursor then stays on
    // the window's first row.
    int top = std::max(0, static_cast<int>(out.size()) - rows);
    if (cRow < top) {
      cRow = top;
      cPending = false;
    }
    for (int i = 0; i < top; ++i) {
      // Rows of lines that began in the history are left out, as this change of size did not push
      // them there.
      if (!wasHistory[static_cast<std::size_t>(i)]) {
        pushed_.push_back(text(out[static_cast<std::size_t>(i)]));
      }
    }
    history_.assign(out.begin(), out.begin() + top);
    screen_.assign(out.begin() + top,
                   out.begin() + std::min(static_cast<int>(out.size()), top + rows));
    screen_.resize(static_cast<std::size_t>(rows));
    row_ = cRow - top;
    col_ = cCol;
    pendingWrap_ = cPending;
  }
  cols_ = cols;
  rows_ = rows;
  if (saved_) {
    saved_->first = std::min(saved_->first, rows - 1);
    saved_->second = std::min(saved_->second, cols - 1);
  }
}

// Answers to cursor questions come first and take no time. Then checks that are due run, and then
// one scripted item is delivered. With nothing due, a deadline gives a timeout with the clock
// moved up to it, and no deadline means the end of input.
Result<tui::TerminalIo::Input> FakeTerminal::read(std::optional<tui::Clock::Time> deadline) {
  using Kind = Input::Kind;
  if (!replies_.empty()) return Input{Kind::Bytes, std::exchange(replies_, {}), 0};
  while (!script_.empty() && script_.front().kind == Scripted::Kind::Check &&
         (!deadline || script_.front().at <= *deadline)) {
    auto f = std::move(script_.front().check);
    // Taken off the script before it runs, so the check may add input or ask whether the script is
    // done.
    script_.pop_front();
    f();
  }
  if (script_.empty() || (deadline && script_.front().at > *deadline)) {
    if (!deadline) return Input{Kind::End, {}, 0};
    clock_.set(*deadline);
    return Input{Kind::Timeout, {}, 0};
  }
  Scripted s = std::move(script_.front());
  script_.pop_front();
  // The clock does not go back, so input that fell due during `passTime` is delivered at the
  // present time.
  clock_.set(s.at);
  switch (s.kind) {
    case Scripted::Kind::Bytes:
      return Input{Kind::Bytes, std::move(s.bytes), 0};
    case Scripted::Kind::Resize:
      // Resized before the signal is reported, so a program that then asks for the size gets the
      // new one.
      resizeScreen(s.cols, s.rows);
      return Input{Kind::Signal, {}, SIGWINCH};
    case Scripted::Kind::Signal:
      return Input{Kind::Signal, {}, s.signal};
    // Not reached: the loop above has run the checks that were due, and a later one ends in the
    // timeout.
    case Scripted::Kind::Check:
      break;
  }
  return Input{Kind::End, {}, 0};
}

Status FakeTerminal::write(std::string_view bytes) {
  written_.append(bytes);
  apply(bytes);
  return {};
}

void FakeTerminal::passTime(std::chrono::milliseconds d) {
  const tui::Clock::Time from = clock_.now();
  clock_.advance(d);
  if (raw_) return;
  for (const Scripted& s : script_) {
    // Takes times after `from` up to and including now, so two calls in a row do not echo the same
    // bytes twice.
    if (s.kind != Scripted::Kind::Bytes || s.at <= from || s.at > clock_.now()) continue;
    std::string shown;
    for (char c : s.bytes) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7f) {
        shown += '^';
        // Control bytes become a caret and a printable character: 0x03 gives "^C", 0x1b "^[" and
        // 0x7f "^?". The screen thus shows a typed Esc instead of starting a sequence.
        shown += static_cast<char>(u == 0x7f ? '?' : u + 0x40);
      } else {
        shown += c;
      }
    }
    echoed_ += shown;
    apply(shown);
  }
}

void FakeTerminal::restore() {
  raw_ = false;
}

Status FakeTerminal::reenter() {
  raw_ = true;
  return {};
}

// Only counts the call and returns at once, leaving raw mode as it was; the test process is not
// stopped.
Status FakeTerminal::suspend() {
  ++suspends_;
  return {};
}

// Records the signal without raising it, so the test goes on and can look at it.
void FakeTerminal::dieBy(int sig) {
  raw_ = false;
  died_ = sig;
}

}  // namespace keyloom::test
