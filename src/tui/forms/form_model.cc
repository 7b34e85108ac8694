/*
 * Routes keys and timer ends to the focused field, turns its reply into a focus move or an outcome
 * for the caller, and composes the lines to show. Whatever can change a field's height goes
 * through relayout(), which refreshes rooms_ and top_. parts(), scrolls() and frame() only read
 * those two, so a change that skips relayout() is drawn with stale rooms. The fields are held by
 * raw pointer and must outlive the model.
 */
#include "tui/forms/form_model.h"

#include <fmt/format.h>

#include <algorithm>

#include "tui/drawing/theme.h"
#include "tui/drawing/width.h"
#include "tui/terminal/keys.h"

namespace keyloom::tui {
namespace {

// One row stays free: 24 rows give 23. A size of 0 or 1 still gives 1.
int maxRowsFor(Size size) {
  return std::max(1, size.rows - 1);
}

int rowsOf(const std::vector<std::string>& lines) {
  return static_cast<int>(lines.size());
}

int rowsOf(const Frame& frame) {
  return rowsOf(frame.lines);
}

}  // namespace

FormModel::FormModel(std::vector<Field*> fields, Size size, ColorDepth colors, bool back)
    : fields_(std::move(fields)), size_(size), colors_(colors), back_(back) {
  relayout();
}

void FormModel::resize(Size size) {
  size_ = size;
  dirty_ = true;
  relayout();
}

std::vector<Frame> FormModel::parts() const {
  std::vector<Frame> out(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i)
    out[i] = fields_[i]->frame(rooms_[i], i == focus_);
  return out;
}

// With 24 rows and two unfocused fields of 3 and 4 rows, used is 1 + 4 + 5 = 10 and the focused
// field gets 23 - 10 = 13. It gets 3 even when less is left; scrolls() or the cut in frame() then
// deals with the excess.
void FormModel::relayout() {
  rooms_.assign(fields_.size(), RenderContext{size_.cols, maxRowsFor(size_), colors_, pictures_});
  if (fields_.empty()) return;
  // The other fields first: the focused one gets the rows they leave.
  int used = 1;  // the help line
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i == focus_) continue;
    fields_[i]->layout(rooms_[i]);
    used += rowsOf(fields_[i]->render(rooms_[i], false)) + 1;
  }
  rooms_[focus_].height = std::max(3, maxRowsFor(size_) - used);
  fields_[focus_]->layout(rooms_[focus_]);
  // One field never scrolls by fields.
  if (fields_.size() == 1) {
    top_ = 0;
    return;
  }
  const auto p = parts();
  if (!scrolls(p)) {
    top_ = 0;
    return;
  }
  // The three rows taken off are the hint above, the hint below and the help line.
  const int room = maxRowsFor(size_) - 3;
  // Focus may have moved above the window. The loop after this stops at top_ == focus_ at the
  // latest, since lastFitting() never returns less than its first argument.
  top_ = std::min(top_, focus_);
  while (lastFitting(p, top_, room) < focus_) ++top_;
  // A taller window shows more above rather than leave rows empty below.
  while (top_ > 0 && lastFitting(p, top_ - 1, room) == fields_.size() - 1) --top_;
}

// Fields of 3, 4 and 5 rows need 12 rows, 2 blanks and the help line: 15. A focused field too tall
// to fit between the hints rules scrolling out, and frame() cuts by rows instead.
bool FormModel::scrolls(const std::vector<Frame>& p) const {
  int used = 1;
  for (const auto& lines : p) used += rowsOf(lines) + 1;
  --used;
  const int maxRows = maxRowsFor(size_);
  return used > maxRows && fields_.size() > 1 && rowsOf(p[focus_]) <= maxRows - 3;
}

FormModel::Outcome FormModel::handle(const Key& key) {
  if (key.isCtrl('c')) return Outcome::Abort;
  if (key.isCtrl('z')) return Outcome::Suspend;
  if (fields_.empty()) return Outcome::Done;
  const std::size_t last = fields_.size() - 1;
  auto moveFocus = [&](std::size_t to) {
    focus_ = to;
    dirty_ = true;
    relayout();
    return Outcome::Continue;
  };
  // At either end the focus stays put: neither direction wraps around.
  auto next = [&] { return moveFocus(focus_ < last ? focus_ + 1 : focus_); };
  auto previous = [&] { return moveFocus(focus_ > 0 ? focus_ - 1 : focus_); };
  if (key == Key::of(KeyKind::Tab)) return next();
  if (key == Key::of(KeyKind::BackTab)) return previous();
  switch (fields_[focus_]->onKey(key)) {
    case Field::Reply::Ignored:
      // A list clears its filter on Esc first; only an Esc with nothing else to do goes back.
      if (back_ && key == Key::of(KeyKind::Esc)) return Outcome::Back;
      if (key == Key::of(KeyKind::Down)) return next();
      if (key == Key::of(KeyKind::Up)) return previous();
      return Outcome::Continue;
    case Field::Reply::Changed:
      // What the field shows may take more or fewer rows now.
      dirty_ = true;
      relayout();
      return Outcome::Continue;
    case Field::Reply::Confirm:
      if (focus_ == last) return Outcome::Done;
      return next();
  }
  return Outcome::Continue;
}

std::optional<std::chrono::milliseconds> FormModel::timer() const {
  if (fields_.empty()) return std::nullopt;
  return fields_[focus_]->timer();
}

// A Confirm reply only causes a redraw here; it neither moves the focus nor ends the form.
void FormModel::onTimer() {
  if (fields_.empty()) return;
  if (fields_[focus_]->onTimer() != Field::Reply::Ignored) {
    dirty_ = true;
    relayout();
  }
}

// `first` counts as fitting even when it is taller than `room`, so it must be a valid index. Rows
// of 3, 4 and 5 in a room of 10 add up to 3, 8, then 14, so the second field is the last.
std::size_t FormModel::lastFitting(const std::vector<Frame>& parts, std::size_t first,
                                   int room) const {
  std::size_t last = first;
  int used = rowsOf(parts[first]);
  while (last + 1 < parts.size()) {
    used += 1 + rowsOf(parts[last + 1]);
    if (used > room) break;
    ++last;
  }
  return last;
}

Frame FormModel::frame() const {
  Frame out;
  std::vector<std::string>& lines = out.lines;
  if (fields_.empty()) return out;
  Theme theme{colors_};
  const int maxRows = maxRowsFor(size_);
  const auto p = parts();

  std::string help = fields_[focus_]->help();
  if (fields_.size() > 1) help += " · tab/shift+tab move";
  if (back_) help += " · esc back";
  help = theme.dim(help + " · ctrl+c quit");

  // What the window shows of the fields, between the hints when the form scrolls.
  const bool scrolling = scrolls(p);
  std::size_t first = 0;
  std::size_t last = fields_.size() - 1;
  if (scrolling) {
    first = top_;
    last = lastFitting(p, first, maxRows - 3);
    // An empty line stands in when nothing is hidden above, so the hints always take the two rows
    // already subtracted from the room.
    lines.push_back(first > 0 ? theme.dim(fmt::format("  ↑ {} more", first)) : std::string());
  }
  std::size_t focusStart = 0;
  std::size_t focusEnd = 0;
  for (std::size_t i = first; i <= last; ++i) {
    if (i > first) lines.emplace_back();
    if (i == focus_) focusStart = lines.size();
    out.append(p[i]);
    if (i == focus_) focusEnd = lines.size();
  }
  if (scrolling) {
    const std::size_t below = fields_.size() - 1 - last;
    lines.push_back(below > 0 ? theme.dim(fmt::format("  ↓ {} more", below)) : std::string());
  }
  lines.push_back(std::move(help));

  // Still too tall (a window of a few rows): keep the focused field in view.
  if (rowsOf(lines) > maxRows) {
    std::size_t rows = static_cast<std::size_t>(maxRows);
    std::size_t start = focusEnd > rows ? focusEnd - rows : 0;
    start = std::min(start, focusStart);
    lines = std::vector<std::string>(
        lines.begin() + static_cast<std::ptrdiff_t>(start),
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), start + rows)));
    // A picture above the cut gets a negative row, which Pictures::beforeUpdate() skips.
    for (PicturePlacement& pic : out.pictures) pic.row -= static_cast<int>(start);
  }
  for (std::string& l : lines) l = cutWithEllipsis(l, size_.cols);
  return out;
}

}  // namespace keyloom::tui
