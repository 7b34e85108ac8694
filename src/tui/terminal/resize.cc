#include "tui/terminal/resize.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "tui/drawing/screen.h"
#include "tui/terminal/terminal.h"
#include "tui/drawing/width.h"

namespace keyloom::tui {
namespace {

// A terminal answers at once; the wait is for a slow link, and a terminal that never answers
// only costs this much per resize.
constexpr int kReportWaitMs = 400;
// More digits than any row or column number has: not a report.
constexpr std::size_t kMaxDigits = 5;

// What the terminal showed on earlier resizes; a terminal does not change its kind.
Reflow& learnt() {
  static Reflow r = Reflow::Unknown;
  return r;
}

// Whether the terminal let a question go unanswered: it is not asked again, so that each
// resize does not wait, until the answer comes after all (and is kept from the keys).
bool& silent() {
  static bool s = false;
  return s;
}

enum class Match { No, Partial, Complete };

// Whether s[at..] is a cursor report (ESC [ digits ; digits R), the start of one, or neither.
Match matchReport(std::string_view s, std::size_t at, std::size_t& length, CursorReport& r) {
  std::size_t i = at;
  auto byte = [&](char want) {
    if (i == s.size()) return Match::Partial;
    if (s[i] != want) return Match::No;
    ++i;
    return Match::Complete;
  };
  auto number = [&](int& value) {
    std::size_t start = i;
    value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (i - start == kMaxDigits) return Match::No;
      value = value * 10 + (s[i] - '0');
      ++i;
    }
    if (i == s.size()) return Match::Partial;
    return i > start ? Match::Complete : Match::No;
  };
  Match m = byte('\x1b');
  if (m == Match::Complete) m = byte('[');
  if (m == Match::Complete) m = number(r.row);
  if (m == Match::Complete) m = byte(';');
  if (m == Match::Complete) m = number(r.col);
  if (m == Match::Complete) m = byte('R');
  if (m != Match::Complete) return m;
  length = i - at;
  return Match::Complete;
}

}  // namespace

std::string CursorReportReader::feed(std::string_view bytes) {
  std::string in = std::exchange(held_, {});
  in.append(bytes);
  if (report_) return in;
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\x1b') {
      std::size_t length = 0;
      CursorReport r;
      switch (matchReport(in, i, length, r)) {
        case Match::Complete:
          report_ = r;
          out.append(in, i + length);
          return out;
        case Match::Partial:
          held_ = in.substr(i);
          return out;
        case Match::No:
          break;
      }
    }
    out += in[i];
  }
  return out;
}

std::string CursorReportReader::flush() {
  return std::exchange(held_, {});
}

int rowsAfterRewrap(int width, int cols) {
  if (width <= 0 || cols <= 0) return 1;
  return (width + cols - 1) / cols;
}

CursorPlace cursorAfterResize(const DrawnForm& form, int cols, Reflow how) {
  const int n = static_cast<int>(form.widths.size());
  const int row = std::clamp(form.cursorRow, 0, std::max(0, n - 1));
  const int c = form.cursorCol;
  if (how != Reflow::Rewraps) {
    return {row, std::max(0, std::min({c, form.cols - 1, cols - 1}))};
  }
  CursorPlace at;
  for (int i = 0; i < row; ++i) at.rowsBelowFirst += rowsAfterRewrap(form.widths[i], cols);
  const int w = row < n ? form.widths[row] : 0;
  cols = std::max(cols, 1);
  if (c >= w) {
    // Past the text the cursor goes with its end, onto the row's last piece.
    int last = rowsAfterRewrap(w, cols) - 1;
    at.rowsBelowFirst += last;
    at.col = w - last * cols;
  } else {
    at.rowsBelowFirst += c / cols;
    at.col = c % cols;
  }
  return at;
}

Reflow reflowFromReport(const DrawnForm& form, int cols, int reportedCol) {
  bool rewrapped = cursorAfterResize(form, cols, Reflow::Rewraps).col + 1 == reportedCol;
  bool cut = cursorAfterResize(form, cols, Reflow::Cuts).col + 1 == reportedCol;
  if (rewrapped == cut) return Reflow::Unknown;
  return rewrapped ? Reflow::Rewraps : Reflow::Cuts;
}

Result<std::string> ResizeEraser::erase(Terminal& term, Screen& screen, std::string& typed) {
  if (screen.drawn().empty()) return screen.erase();
  DrawnForm form{{}, screen.cursorRow(), screen.cursorCol(), drawnCols_};
  for (const std::string& row : screen.drawn()) form.widths.push_back(displayWidth(row));
  const int cols = term.size().cols;
  const int rewrapped = cursorAfterResize(form, cols, Reflow::Rewraps).rowsBelowFirst;
  const int cut = cursorAfterResize(form, cols, Reflow::Cuts).rowsBelowFirst;
  if (rewrapped == cut || silent()) return screen.erase();

  if (auto st = term.write("\x1b[6n"); !st) return fail(st.error());
  CursorReportReader reader;
  std::vector<int> signals;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReportWaitMs);
  bool waiting = true;
  while (waiting && !reader.report()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    auto ev = term.next(static_cast<int>(left.count()));
    if (!ev) return fail(ev.error());
    switch (ev->kind) {
      case Terminal::Event::Kind::Input:
        typed += reader.feed(ev->bytes);
        break;
      case Terminal::Event::Kind::Signal:
        signals.push_back(ev->signal);
        break;
      case Terminal::Event::Kind::Timeout:
      case Terminal::Event::Kind::End:
        waiting = false;
        break;
    }
  }
  typed += reader.flush();
  // Back through the handlers, so that the form's loop sees them as if they came now.
  for (int sig : signals) raise(sig);
  if (!reader.report()) {
    silent() = true;
    return screen.erase();
  }

  if (Reflow seen = reflowFromReport(form, cols, reader.report()->col); seen != Reflow::Unknown) {
    learnt() = seen;
  }
  const Reflow how = learnt() == Reflow::Rewraps ? Reflow::Rewraps : Reflow::Cuts;
  // Rows pushed off the top are out of reach; moving up stops at the first row anyway.
  int up = std::min(how == Reflow::Rewraps ? rewrapped : cut, reader.report()->row - 1);
  (void)screen.erase();
  std::string out;
  if (up > 0) out = up == 1 ? "\x1b[A" : fmt::format("\x1b[{}A", up);
  return out + "\r\x1b[J";
}

std::string ResizeEraser::input(std::string_view bytes) {
  if (!silent()) return std::string(bytes);
  CursorReportReader reader;
  std::string out = reader.feed(bytes);
  out += reader.flush();
  if (reader.report()) silent() = false;
  return out;
}

}  // namespace keyloom::tui
