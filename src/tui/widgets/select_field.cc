#include "tui/widgets/select_field.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "base/file.h"
#include "tui/drawing/theme.h"
#include "tui/drawing/width.h"
#include "tui/terminal/text_clean.h"
#include "tui/widgets/key_bindings.h"
#include "tui/widgets/list_keys.h"
#include "tui/widgets/plain_answer.h"

namespace keyloom::tui {
namespace {

// Between the list's rows and the aside's rule.
constexpr std::string_view kGap = "  ";

// `text` in lines of at most `width` columns, broken at a blank where there is one (the blank
// dropped); the lines after the first are indented by two, so a wrapped line reads as one.
std::vector<std::string> wrapped(std::string_view text, int width) {
  std::vector<std::string> out;
  constexpr int kIndent = 2;
  while (!text.empty()) {
    // Later lines lose the two columns of their indent. In 10 columns "copy the key" becomes "copy
    // the" and "  key".
    const int room = out.empty() ? width : width - kIndent;
    std::string_view line = text;
    if (displayWidth(text) > room) {
      std::size_t cut = 0, blank = 0;
      int used = 0;
      for (const Grapheme& g : graphemes(text)) {
        if (used + g.width > room) break;
        used += g.width;
        cut = g.offset + g.size;
        // Points past the blank, so the blank stays on the line being ended and does not start the
        // next.
        if (text[g.offset] == ' ') blank = cut;
      }
      if (blank > 0) cut = blank;
      // A character wider than the room is taken whole; an empty cut would leave `text` as it is
      // and loop forever.
      if (cut == 0) cut = nextGrapheme(text, 0);
      line = text.substr(0, cut);
    }
    text.remove_prefix(line.size());
    // The blank the line breaks at goes with the break.
    if (line.size() > 1 && line.back() == ' ') line.remove_suffix(1);
    out.push_back((out.empty() ? std::string() : std::string(kIndent, ' ')) + std::string(line));
  }
  return out;
}

}  // namespace

// `choose` must be callable whenever there are labels, as it is called from here on.
SelectField::SelectField(std::string title, std::vector<std::string> labels, std::size_t initial,
                         std::function<void(std::size_t)> choose, std::vector<std::string> keys)
    : title_(shownText(title)),
      labels_(std::move(labels)),
      keys_(std::move(keys)),
      choose_(std::move(choose)) {
  for (std::string& l : labels_) {
    l = shownText(l);
    // Measured on the cleaned, uncut labels, so the aside's column does not depend on the filter
    // or on the rows in view.
    widestLabel_ = std::max(widestLabel_, displayWidth(l));
  }
  // A key count that differs from the label count cannot be paired up, so the keys become "1", "2"
  // and so on.
  if (keys_.size() != labels_.size()) {
    keys_.clear();
    for (std::size_t i = 0; i < labels_.size(); ++i) keys_.push_back(fmt::format("{}", i + 1));
  }
  cur_ = labels_.empty() ? 0 : std::min(initial, labels_.size() - 1);
  refilter();
  // The bound variable takes an option's value at once, even if it held none of them. An empty
  // list leaves it alone.
  if (!labels_.empty()) choose_(cur_);
}

// Matches against the cut labels once layout() has made them, because the spans are offsets into
// the text a row draws. A highlight that still matches stays; otherwise the first match takes over
// and is reported. With no matches `cur_` and the bound value stay as they were.
void SelectField::refilter() {
  matches_.clear();
  spans_.clear();
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const std::string& shown = visible_.empty() ? labels_[i] : visible_[i];
    if (auto spans = matchFilter(filter_, shown)) {
      matches_.push_back(i);
      spans_.push_back(std::move(*spans));
    }
  }
  offset_ = 0;
  if (!matches_.empty() && std::find(matches_.begin(), matches_.end(), cur_) == matches_.end()) {
    cur_ = matches_.front();
    choose_(cur_);
  }
}

// Time runs only while digits are pending; when it is up, onTimer() forgets them and the next
// digit starts a new number.
std::optional<std::chrono::milliseconds> SelectField::timer() const {
  if (digits_.empty()) return std::nullopt;
  return kDigitPause;
}

Field::Reply SelectField::onTimer() {
  digits_.clear();
  return Reply::Ignored;
}

void SelectField::jumpTo(std::string_view digit) {
  // The digits so far and this one, else this one alone: "1" "7" is 17, "1" "7" "3" is 3.
  for (const std::string& number : {digits_ + std::string(digit), std::string(digit)}) {
    for (std::size_t pos = 0; pos < matches_.size(); ++pos) {
      if (keys_[matches_[pos]] != number) continue;
      digits_ = number;
      moveTo(pos);
      return;
    }
  }
  // No key matches yet, but the digit is kept: with keys 10 to 12, "1" moves nothing and a
  // following "2" reaches 12.
  digits_ = digit;
}

std::size_t SelectField::position() const {
  auto it = std::find(matches_.begin(), matches_.end(), cur_);
  return it == matches_.end() ? 0 : static_cast<std::size_t>(it - matches_.begin());
}

// Positions past the end land on the last match, so callers may overshoot. `choose_` is called
// only when the highlight really moves.
void SelectField::moveTo(std::size_t pos) {
  if (matches_.empty()) return;
  pos = std::min(pos, matches_.size() - 1);
  if (matches_[pos] == cur_) return;
  cur_ = matches_[pos];
  choose_(cur_);
}

// Moves the window as little as possible: with 30 matches, 8 rows and the window at 0, position 12
// gives 12 + 1 - 8 = 5. The last limit keeps the window full at the end of the list.
std::size_t SelectField::firstShown(std::size_t rows) const {
  const std::size_t n = matches_.size();
  if (rows == 0 || n <= rows) return 0;
  const std::size_t pos = position();
  std::size_t first = offset_;
  if (pos < first) first = pos;
  if (pos >= first + rows) first = pos + 1 - rows;
  return std::min(first, n - rows);
}

SelectField::Window SelectField::window(const RenderContext& ctx) const {
  const std::size_t n = matches_.size();
  // The title, and the filter's line when there is one.
  const int above = 1 + (filtering_ || !filter_.empty() ? 1 : 0);
  const int room = std::max(1, ctx.height - above);
  Window w;
  w.scrolls = n > static_cast<std::size_t>(std::min(kMaxRows, room));
  // A scrolling list gives two lines to its "more" hints. At height 12 with 30 options and no
  // filter, the room is 11 and 9 rows are shown: title, two hints and rows make 12.
  w.rows = w.scrolls
               ? static_cast<std::size_t>(std::clamp(std::min(kMaxRows, room - 2), 1, kMaxRows))
               : n;
  w.first = firstShown(w.rows);
  return w;
}

void SelectField::layout(const RenderContext& ctx) {
  ctx_ = ctx;
  // The filter matches what the rows show, so a new width may change what it finds.
  const int room = std::max(0, ctx.width - 2);
  // `labelRoom_` starts at -1, which no room equals, so the first layout always cuts the labels.
  if (room != labelRoom_) {
    labelRoom_ = room;
    visible_.clear();
    cut_.clear();
    for (const std::string& l : labels_) {
      const bool cut = displayWidth(l) > room;
      // One column less than the room, which render() fills with "…".
      visible_.push_back(cut ? cutToWidth(l, room - 1) : l);
      cut_.push_back(cut);
    }
    if (!filter_.empty()) {
      // refilter() sends the window back to the top, right for a new filter but a visible jump on
      // a mere resize.
      const std::size_t keep = offset_;
      refilter();
      offset_ = keep;
    }
  }
  follow();
}

void SelectField::follow() {
  const Window w = window(ctx_);
  // At least one, so a page key still moves when the window has no rows.
  page_ = std::max<std::size_t>(1, w.rows);
  offset_ = w.first;
}

void SelectField::addAction(ActionKeys action) {
  actions_.push_back(std::move(action));
}

Field::Reply SelectField::onKey(const Key& key) {
  // Actions come before the list's own keys and so may take over one of them. While filtering they
  // are skipped, as their keys may be text for the filter.
  if (!filtering_ && !matches_.empty()) {
    for (const ActionKeys& a : actions_) {
      if (std::find(a.keys.begin(), a.keys.end(), key) == a.keys.end() || !offers(a, cur_))
        continue;
      a.taken(cur_);
      return Reply::Confirm;
    }
  }
  std::optional<ListAction> action = actionFor(listBindings(filtering_, digitsJump()), key);
  if (!action) return Reply::Ignored;
  const std::size_t pos = position();
  switch (*action) {
    case ListAction::Up:
      // At 0 the subtraction would wrap to a huge position, which moveTo() would turn into the
      // last match.
      if (pos > 0) moveTo(pos - 1);
      break;
    case ListAction::Down:
      moveTo(pos + 1);
      break;
    case ListAction::First:
      moveTo(0);
      break;
    case ListAction::Last:
      if (!matches_.empty()) moveTo(matches_.size() - 1);
      break;
    case ListAction::PageUp:
      moveTo(pos > page_ ? pos - page_ : 0);
      break;
    case ListAction::PageDown:
      moveTo(pos + page_);
      break;
    case ListAction::Select:
      // A list with nothing to pick cannot be answered.
      if (matches_.empty()) return Reply::Ignored;
      // Only the typing ends; the filter itself stays and the list remains narrowed.
      filtering_ = false;
      return Reply::Confirm;
    case ListAction::StartFilter:
      filtering_ = true;
      break;
    case ListAction::Digit:
      jumpTo(key.text);
      break;
    case ListAction::ClearFilter:
      if (filter_.empty()) return Reply::Ignored;
      filter_.clear();
      refilter();
      break;
    case ListAction::Type:
      filter_ += key.text;
      refilter();
      break;
    case ListAction::EraseFilterChar:
      // Backspace on an empty filter leaves filtering, as there is nothing more to erase.
      if (filter_.empty()) {
        filtering_ = false;
      } else {
        filter_.erase(prevGrapheme(filter_, filter_.size()));
        refilter();
      }
      break;
    case ListAction::EmptyFilter:
      filter_.clear();
      refilter();
      break;
    case ListAction::CancelFilter:
      filter_.clear();
      filtering_ = false;
      refilter();
      break;
  }
  // The filter's line may have come or gone and the matches changed, so the window is fitted again
  // even if the highlight stayed.
  follow();
  return Reply::Changed;
}

std::vector<std::string> SelectField::render(const RenderContext& ctx, bool focused) const {
  return frame(ctx, focused).lines;
}

Frame SelectField::frame(const RenderContext& ctx, bool focused) const {
  Theme theme{ctx.colors};
  Frame out{{theme.title(title_)}, {}};
  std::vector<std::string>& lines = out.lines;
  if (!focused) {
    lines.push_back(labels_.empty() ? std::string() : "  " + labels_[cur_]);
    return out;
  }
  if (filtering_) {
    lines.push_back("  / " + filter_ + theme.cursor(" "));
  } else if (!filter_.empty()) {
    lines.push_back(theme.dim("  / " + filter_));
  }
  if (labels_.empty()) {
    lines.push_back(theme.dim("  (no options)"));
    return out;
  }
  if (matches_.empty()) {
    lines.push_back(theme.dim("  no matches"));
    return out;
  }
  const std::size_t n = matches_.size();
  const Window w = window(ctx);
  if (w.scrolls) {
    lines.push_back(w.first > 0 ? theme.dim(fmt::format("  ↑ {} more", w.first)) : std::string());
  }
  for (std::size_t r = w.first; r < w.first + w.rows; ++r) {
    const std::size_t i = matches_[r];
    const std::string& label = visible_.empty() ? labels_[i] : visible_[i];
    std::string row;
    std::size_t at = 0;
    for (const MatchSpan& m : spans_[r]) {
      row.append(label, at, m.offset - at);
      row += theme.match(std::string_view(label).substr(m.offset, m.size));
      at = m.offset + m.size;
    }
    row.append(label, at);
    if (!cut_.empty() && cut_[i]) row += "…";
    lines.push_back(i == cur_ ? theme.accent("> " + row) : "  " + row);
  }
  if (w.scrolls) {
    const std::size_t below = n - w.first - w.rows;
    lines.push_back(below > 0 ? theme.dim(fmt::format("  ↓ {} more", below)) : std::string());
  }
  if (aside_) addAside(ctx, out);
  return out;
}

int SelectField::asideWidth(const RenderContext& ctx) const {
  // The last two columns are the rule and the blank after it. With 80 columns and a widest label
  // of 20 this leaves 80 - 22 - 2 - 2 = 54; on a narrow screen it may be negative, which
  // shownAside() turns down.
  return ctx.width - listWidth() - static_cast<int>(kGap.size()) - 2;
}

std::optional<SelectField::Aside> SelectField::shownAside(const RenderContext& ctx) const {
  if (!aside_ || matches_.empty() || asideWidth(ctx) < kAsideMinWidth) return std::nullopt;
  // Runs the callback on each call, for pictures() and again for addAside(), so it should give the
  // same answer for the same option.
  Aside aside = aside_(cur_);
  if (aside.onlyWithPictures && (ctx.pictures == nullptr || !ctx.pictures->showsPictures())) {
    return std::nullopt;
  }
  return aside;
}

std::vector<std::string> SelectField::asideText(const Aside& aside, int width) const {
  std::vector<std::string> text;
  // Whole, however long: what a key runs is not cut.
  for (const std::string& l : aside.lines) {
    for (std::string& part : wrapped(shownText(l), width)) text.push_back(std::move(part));
  }
  return text;
}

std::optional<PictureBox> SelectField::asidePicture(const RenderContext& ctx, const Aside& aside,
                                                    int textRows, std::size_t listRows) const {
  if (aside.picture.empty() || ctx.pictures == nullptr) return std::nullopt;
  // The text above the picture and a blank line between them; without text there is neither.
  const int above = textRows + (textRows == 0 ? 0 : 1);
  int rows = std::min(kPictureRows, ctx.height - 1 - above);
  if (aside.withinList) {
    // Beside a list of 11 lines with 2 rows of text, the picture gets 11 - 1 - 3 = 7 rows. The
    // minimum may make the field taller than the list, but not than the screen, as the height
    // limit still holds.
    rows = std::min(rows, std::max(kMinPictureRows, static_cast<int>(listRows) - 1 - above));
  }
  if (rows <= 0) return std::nullopt;
  return PictureBox{aside.picture, std::min(kPictureCols, asideWidth(ctx)), rows};
}

// The aside goes to the right of the rows below the title, after a rule; the rows keep their
// text, filled with spaces to the list's width. It makes the field taller only for a picture
// that needs more rows than the list has.
void SelectField::addAside(const RenderContext& ctx, Frame& frame) const {
  const std::optional<Aside> aside = shownAside(ctx);
  if (!aside) return;
  std::vector<std::string>& lines = frame.lines;
  const int width = asideWidth(ctx);
  std::vector<std::string> pane = asideText(*aside, width);
  std::optional<PicturePlacement> picture;
  if (const std::optional<PictureBox> at =
          asidePicture(ctx, *aside, static_cast<int>(pane.size()), lines.size())) {
    PictureCells cells = ctx.pictures->cells(*at);
    if (!cells.lines.empty() && !pane.empty()) pane.emplace_back();
    // Pane line i goes to row i + 1, after the list's padding, the gap, the rule and a blank.
    const int row = 1 + static_cast<int>(pane.size());
    for (const std::string& l : cells.lines) pane.push_back(cutWithEllipsis(l, width));
    picture = PicturePlacement{*at, row, 0, std::move(cells)};
  }
  if (pane.empty()) return;
  const std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, ctx.height)),
                                                 std::max(lines.size(), 1 + pane.size()));
  lines.resize(rows);
  const Theme theme{ctx.colors};
  const std::string rule = theme.dim("│");
  for (std::size_t r = 1; r < lines.size(); ++r) {
    std::string& l = lines[r];
    l.append(static_cast<std::size_t>(std::max(0, listWidth() - displayWidth(l))), ' ');
    l += kGap;
    l += rule;
    // A "more" hint wider than the labels pushes its row's pane to the right.
    if (picture && static_cast<int>(r) == picture->row) picture->col = displayWidth(l) + 1;
    if (r - 1 < pane.size() && !pane[r - 1].empty()) l += " " + pane[r - 1];
  }
  if (picture) frame.pictures.push_back(std::move(*picture));
}

std::string SelectField::help() const {
  std::vector<Hint> hints;
  for (const Binding<ListAction>& b : listBindings(filtering_, digitsJump())) {
    if (!b.hint.keys.empty()) hints.push_back(b.hint);
  }
  for (const ActionKeys& a : actions_) {
    // The same conditions as in onKey(), so a key is listed only while it would work.
    if (!filtering_ && !matches_.empty() && offers(a, cur_)) hints.push_back(a.hint);
  }
  return helpLine(std::span<const Hint>(hints));
}

}  // namespace keyloom::tui
