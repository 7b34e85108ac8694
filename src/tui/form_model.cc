/*
 * Sends a key to the form itself or to the focused field, and builds the lines of a frame for a
 * given window size. handle() moves the focus; render() lays every field out again for the size it
 * is given, so neither a resize nor a changed field needs a separate step.
 */
#include "tui/form_model.h"

#include <algorithm>

#include "tui/keys.h"
#include "tui/theme.h"
#include "tui/width.h"

namespace keyloom::tui {

FormModel::Outcome FormModel::handle(const Key& key) {
  if (key.isCtrl('c')) return Outcome::Abort;
  if (key.isCtrl('z')) return Outcome::Suspend;
  // Also keeps size() - 1 below from wrapping around.
  if (fields_.empty()) return Outcome::Done;
  const std::size_t last = fields_.size() - 1;
  if (key.kind == KeyKind::Tab) {
    if (focus_ < last) ++focus_;
    return Outcome::Continue;
  }
  if (key.kind == KeyKind::BackTab) {
    if (focus_ > 0) --focus_;
    return Outcome::Continue;
  }
  // A reply other than Confirm needs no action, since the next render() asks the field for its
  // lines again.
  if (fields_[focus_]->onKey(key) == Field::Reply::Confirm) {
    if (focus_ == last) return Outcome::Done;
    ++focus_;
  }
  return Outcome::Continue;
}

std::vector<std::string> FormModel::render(Size size, bool color) {
  Theme theme{color};
  const int maxRows = std::max(1, size.rows - 1);
  RenderContext ctx{size.cols, maxRows, color};

  // The other fields first: the focused one gets the rows they leave.
  std::vector<std::vector<std::string>> parts(fields_.size());
  int used = 1;  // the help line
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i == focus_) continue;
    fields_[i]->layout(ctx);
    parts[i] = fields_[i]->render(ctx, false);
    used += static_cast<int>(parts[i].size()) + 1;
  }
  if (!fields_.empty()) {
    // With 24 rows and one other field of 5 lines, used is 1 + 5 + 1 = 7 and the focused field
    // gets 23 - 7 = 16.
    ctx.height = std::max(3, maxRows - used);
    fields_[focus_]->layout(ctx);
    parts[focus_] = fields_[focus_]->render(ctx, true);
  }

  std::vector<std::string> lines;
  std::size_t focusStart = 0;
  std::size_t focusEnd = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) lines.emplace_back();
    if (i == focus_) focusStart = lines.size();
    lines.insert(lines.end(), parts[i].begin(), parts[i].end());
    if (i == focus_) focusEnd = lines.size();
  }
  if (!fields_.empty()) {
    std::string help = fields_[focus_]->help();
    if (fields_.size() > 1) help += " · tab/shift+tab move";
    lines.push_back(theme.dim(help + " · ctrl+c quit"));
  }

  // Too tall for the window: keep the focused field in view.
  if (static_cast<int>(lines.size()) > maxRows) {
    std::size_t rows = static_cast<std::size_t>(maxRows);
    std::size_t start = focusEnd > rows ? focusEnd - rows : 0;
    start = std::min(start, focusStart);
    lines = std::vector<std::string>(
        lines.begin() + static_cast<std::ptrdiff_t>(start),
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), start + rows)));
  }
  for (std::string& l : lines) l = cutToWidth(l, size.cols);
  return lines;
}

}  // namespace keyloom::tui
