#include "tui/forms/form_model.h"

#include <fmt/format.h>

#include <algorithm>

#include "tui/drawing/theme.h"
#include "tui/drawing/width.h"
#include "tui/terminal/keys.h"

namespace keyloom::tui {

FormModel::Outcome FormModel::handle(const Key& key) {
  if (key.isCtrl('c')) return Outcome::Abort;
  if (key.isCtrl('z')) return Outcome::Suspend;
  if (fields_.empty()) return Outcome::Done;
  const std::size_t last = fields_.size() - 1;
  auto next = [&] {
    if (focus_ < last) ++focus_;
    dirty_ = true;
    return Outcome::Continue;
  };
  auto previous = [&] {
    if (focus_ > 0) --focus_;
    dirty_ = true;
    return Outcome::Continue;
  };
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
      dirty_ = true;
      return Outcome::Continue;
    case Field::Reply::Confirm:
      if (focus_ == last) return Outcome::Done;
      return next();
  }
  return Outcome::Continue;
}

std::size_t FormModel::lastFitting(const std::vector<std::vector<std::string>>& parts,
                                   std::size_t first, int room) const {
  std::size_t last = first;
  int used = static_cast<int>(parts[first].size());
  while (last + 1 < parts.size()) {
    used += 1 + static_cast<int>(parts[last + 1].size());
    if (used > room) break;
    ++last;
  }
  return last;
}

std::vector<std::string> FormModel::render(Size size, ColorDepth colors) {
  dirty_ = false;
  Theme theme{colors};
  const int maxRows = std::max(1, size.rows - 1);
  RenderContext ctx{size.cols, maxRows, colors, pictures_};
  std::vector<std::string> lines;
  if (fields_.empty()) return lines;

  // The other fields first: the focused one gets the rows they leave.
  std::vector<std::vector<std::string>> parts(fields_.size());
  int used = 1;  // the help line
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i == focus_) continue;
    fields_[i]->layout(ctx);
    parts[i] = fields_[i]->render(ctx, false);
    used += static_cast<int>(parts[i].size()) + 1;
  }
  ctx.height = std::max(3, maxRows - used);
  fields_[focus_]->layout(ctx);
  parts[focus_] = fields_[focus_]->render(ctx, true);
  used += static_cast<int>(parts[focus_].size());

  std::string help = fields_[focus_]->help();
  if (fields_.size() > 1) help += " · tab/shift+tab move";
  if (back_) help += " · esc back";
  help = theme.dim(help + " · ctrl+c quit");

  // What the window shows of the fields, between the hints when the form scrolls.
  const int room = maxRows - 3;
  const bool scrolls =
      used > maxRows && fields_.size() > 1 && static_cast<int>(parts[focus_].size()) <= room;
  std::size_t first = 0;
  std::size_t last = fields_.size() - 1;
  if (scrolls) {
    top_ = std::min(top_, focus_);
    while (lastFitting(parts, top_, room) < focus_) ++top_;
    // A taller window shows more above rather than leave rows empty below.
    while (top_ > 0 && lastFitting(parts, top_ - 1, room) == fields_.size() - 1) --top_;
    first = top_;
    last = lastFitting(parts, first, room);
    lines.push_back(first > 0 ? theme.dim(fmt::format("  ↑ {} more", first)) : std::string());
  } else {
    top_ = 0;
  }
  std::size_t focusStart = 0;
  std::size_t focusEnd = 0;
  for (std::size_t i = first; i <= last; ++i) {
    if (i > first) lines.emplace_back();
    if (i == focus_) focusStart = lines.size();
    lines.insert(lines.end(), parts[i].begin(), parts[i].end());
    if (i == focus_) focusEnd = lines.size();
  }
  if (scrolls) {
    const std::size_t below = fields_.size() - 1 - last;
    lines.push_back(below > 0 ? theme.dim(fmt::format("  ↓ {} more", below)) : std::string());
  }
  lines.push_back(std::move(help));

  // Still too tall (a window of a few rows): keep the focused field in view.
  if (static_cast<int>(lines.size()) > maxRows) {
    std::size_t rows = static_cast<std::size_t>(maxRows);
    std::size_t start = focusEnd > rows ? focusEnd - rows : 0;
    start = std::min(start, focusStart);
    lines = std::vector<std::string>(
        lines.begin() + static_cast<std::ptrdiff_t>(start),
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), start + rows)));
  }
  for (std::string& l : lines) l = cutWithEllipsis(l, size.cols);
  return lines;
}

}  // namespace keyloom::tui
