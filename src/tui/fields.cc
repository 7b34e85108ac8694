/*
 * Answers three kinds of question: picking an option from a list, editing one line of text, and
 * yes or no. Each field can be driven in two ways. With keys, onKey changes the state and render
 * turns it into lines; with plain lines, ask prints a prompt and reads through answer, repeating
 * the question where a reply does not fit. Values reach the caller as they change, not just on
 * Confirm: the list calls choose_ with an index, and the other two write through a reference, so
 * the bound variable must outlive the field.
 */
#include "tui/fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "tui/keys.h"
#include "tui/line_mode.h"
#include "tui/terminal.h"
#include "tui/width.h"

namespace keyloom::tui {
namespace {

// Works byte by byte with tolower, so in the C locale only ASCII letters fold and the bytes of
// other characters stay as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Titles, labels and placeholders are only shown: one line, and columns every terminal agrees
// on, so that the frame's rows are as wide as they were measured.
std::string shown(std::string_view s) {
  return replaceMalformed(oneLine(s));
}

// Returns a view into the argument, so the string behind it must stay alive while the result is in
// use.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One answer line, or the abort error at the end of input.
Result<std::string> answer(LineReader& in, int out, std::string_view prompt) {
  if (auto st = writeAll(out, prompt); !st) return fail(st.error());
  auto line = in.readLine();
  if (!line) return fail(line.error());
  // readLine has three outcomes: an error, no line at the end of input, or a line that may be
  // empty. An empty line is a valid answer here, and the callers read it as keeping the current
  // value.
  if (!*line) {
    (void)writeAll(out, "\n");
    return fail(abortError());
  }
  std::string text = oneLine(**line);
  // A terminal has echoed the typed line already; an answer from a file would otherwise leave
  // the next question on the same line as this one.
  if (!in.fromTerminal()) {
    if (auto st = writeAll(out, text + "\n"); !st) return fail(st.error());
  }
  return text;
}

}  // namespace

std::string Theme::title(std::string_view s) const {
  return fmt::format("\x1b[1m{}\x1b[0m", s);
}

// Without colour the text is still bold, so the highlight does not depend on colour alone.
std::string Theme::accent(std::string_view s) const {
  return fmt::format("{}{}\x1b[0m", color ? "\x1b[1;94m" : "\x1b[1m", s);
}

std::string Theme::dim(std::string_view s) const {
  return fmt::format("\x1b[2m{}\x1b[0m", s);
}

// Ends with 27, which switches off reverse video only, where the 0 used by the other looks would
// also reset any style around the cell.
std::string Theme::cursor(std::string_view s) const {
  return fmt::format("\x1b[7m{}\x1b[27m", s);
}

// ---- SelectField -------------------------------------------------------------

SelectField::SelectField(std::string title, std::vector<std::string> labels, std::size_t initial,
                         std::function<void(std::size_t)> choose, std::vector<std::string> keys)
    : title_(shown(title)),
      labels_(std::move(labels)),
      keys_(std::move(keys)),
      choose_(std::move(choose)) {
  for (std::string& l : labels_) l = shown(l);
  // Keys are used only when there is exactly one per label. Otherwise the whole list is replaced
  // by numbers, so three labels with two keys get "1", "2" and "3".
  if (keys_.size() != labels_.size()) {
    keys_.clear();
    for (std::size_t i = 0; i < labels_.size(); ++i) keys_.push_back(fmt::format("{}", i + 1));
  }
  cur_ = labels_.empty() ? 0 : std::min(initial, labels_.size() - 1);
  // The filter is still empty, so every label matches and refilter does not call choose_. The call
  // below is then the only one, and it gives the caller a value before any key is pressed.
  refilter();
  if (!labels_.empty()) choose_(cur_);
}

// Rebuilds matches_, the label indexes that contain the filter in any case, in label order. If the
// highlight is no longer among them, the first match becomes the choice at once. With "Red",
// "Green", "Blue" and "Red" highlighted, the filter "bl" selects index 2, and clearing the filter
// afterwards leaves it there. When nothing matches, cur_ keeps its old value.
void SelectField::refilter() {
  matches_.clear();
  std::string needle = lower(filter_);
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    if (needle.empty() || lower(labels_[i]).find(needle) != std::string::npos) {
      matches_.push_back(i);
    }
  }
  offset_ = 0;
  if (!matches_.empty() && std::find(matches_.begin(), matches_.end(), cur_) == matches_.end()) {
    cur_ = matches_.front();
    choose_(cur_);
  }
}

// Also gives 0 when there are no matches, so a caller must check matches_ before using the result
// as an index.
std::size_t SelectField::position() const {
  auto it = std::find(matches_.begin(), matches_.end(), cur_);
  return it == matches_.end() ? 0 : static_cast<std::size_t>(it - matches_.begin());
}

// Clamps to the last match, so callers may pass a position past the end. choose_ runs only when
// the highlight really changes.
void SelectField::moveTo(std::size_t pos) {
  if (matches_.empty()) return;
  pos = std::min(pos, matches_.size() - 1);
  if (matches_[pos] == cur_) return;
  cur_ = matches_[pos];
  choose_(cur_);
}

// While filtering, typed characters extend the filter, so "j" and "k" are text there and moves
// only outside it. Keys the filter does not use, such as the arrows and Enter, break out to the
// second switch, which serves both modes. The calls back into onKey pass Up or Down, which that
// switch handles directly, so they go one level deep.
Field::Reply SelectField::onKey(const Key& key) {
  if (filtering_) {
    switch (key.kind) {
      case KeyKind::Char:
      case KeyKind::Paste:
        filter_ += key.text;
        refilter();
        return Reply::Changed;
      case KeyKind::Backspace:
        // The first Backspace on an empty filter leaves filter mode; until then each one removes a
        // whole grapheme.
        if (filter_.empty()) {
          filtering_ = false;
        } else {
          filter_.erase(prevGrapheme(filter_, filter_.size()));
          refilter();
        }
        return Reply::Changed;
      case KeyKind::Esc:
        filter_.clear();
        filtering_ = false;
        refilter();
        return Reply::Changed;
      case KeyKind::Ctrl:
        if (key.isCtrl('u') || key.isCtrl('w')) {
          filter_.clear();
          refilter();
          return Reply::Changed;
        }
        break;
      default:
        break;
    }
  } else if (key.kind == KeyKind::Char) {
    if (key.text == "/") {
      filtering_ = true;
      return Reply::Changed;
    }
    if (key.text == "k") return onKey(Key::of(KeyKind::Up));
    if (key.text == "j") return onKey(Key::of(KeyKind::Down));
    return Reply::Ignored;
  } else if (key.kind == KeyKind::Esc) {
    // With no filter to clear, Esc is not used here and the caller is told so.
    if (filter_.empty()) return Reply::Ignored;
    filter_.clear();
    refilter();
    return Reply::Changed;
  }

  std::size_t pos = position();
  // page_ is the number of rows the last render showed, so a page key moves by what was on the
  // screen.
  std::size_t page = static_cast<std::size_t>(std::max(1, page_));
  switch (key.kind) {
    case KeyKind::Up:
      if (pos > 0) moveTo(pos - 1);
      return Reply::Changed;
    case KeyKind::Down:
      moveTo(pos + 1);
      return Reply::Changed;
    case KeyKind::Home:
      moveTo(0);
      return Reply::Changed;
    case KeyKind::End:
      if (!matches_.empty()) moveTo(matches_.size() - 1);
      return Reply::Changed;
    case KeyKind::PageUp:
      // Positions are unsigned, so the comparison comes first to keep the subtraction from
      // wrapping below 0.
      moveTo(pos > page ? pos - page : 0);
      return Reply::Changed;
    case KeyKind::PageDown:
      moveTo(pos + page);
      return Reply::Changed;
    case KeyKind::Ctrl:
      if (key.isCtrl('p')) return onKey(Key::of(KeyKind::Up));
      if (key.isCtrl('n')) return onKey(Key::of(KeyKind::Down));
      return Reply::Ignored;
    case KeyKind::Enter:
      // A list with nothing to pick cannot be answered.
      if (matches_.empty()) return Reply::Ignored;
      // Only the mode ends: the filter text stays, and a later focused render shows it dimmed.
      filtering_ = false;
      return Reply::Confirm;
    default:
      return Reply::Ignored;
  }
}

std::vector<std::string> SelectField::render(const RenderContext& ctx, bool focused) {
  Theme theme{ctx.color};
  std::vector<std::string> lines{theme.title(title_)};
  if (!focused) {
    lines.push_back(labels_.empty() ? std::string() : "  " + labels_[cur_]);
    return lines;
  }
  if (filtering_) {
    lines.push_back("  / " + filter_ + theme.cursor(" "));
  } else if (!filter_.empty()) {
    lines.push_back(theme.dim("  / " + filter_));
  }
  if (labels_.empty()) {
    lines.push_back(theme.dim("  (no options)"));
    return lines;
  }
  if (matches_.empty()) {
    lines.push_back(theme.dim("  no matches"));
    return lines;
  }
  std::size_t n = matches_.size();
  // The lines already added, the title and perhaps the filter, come off the height. A scrolling
  // list gives up two more rows to its "more" lines: 30 matches at height 8 under a title alone
  // leave room 7, so 5 options are shown.
  int room = std::max(1, ctx.height - static_cast<int>(lines.size()));
  bool scroll = n > static_cast<std::size_t>(std::min(kMaxRows, room));
  std::size_t rows =
      scroll ? static_cast<std::size_t>(std::clamp(std::min(kMaxRows, room - 2), 1, kMaxRows)) : n;
  page_ = static_cast<int>(rows);
  std::size_t pos = position();
  // Moves the window only as far as needed to show the highlight: with 5 rows from offset 0,
  // position 6 gives offset 6 + 1 - 5 = 2. The last step keeps the window full when the number of
  // rows has grown.
  if (pos < offset_) offset_ = pos;
  if (pos >= offset_ + rows) offset_ = pos + 1 - rows;
  offset_ = std::min(offset_, n - rows);
  // Both marker rows are present whenever the list scrolls, blank if nothing is hidden on that
  // side, so the height does not change while moving.
  if (scroll) {
    lines.push_back(offset_ > 0 ? theme.dim(fmt::format("  ↑ {} more", offset_)) : std::string());
  }
  for (std::size_t r = offset_; r < offset_ + rows; ++r) {
    const std::string& label = labels_[matches_[r]];
    lines.push_back(matches_[r] == cur_ ? theme.accent("> " + label) : "  " + label);
  }
  if (scroll) {
    std::size_t below = n - offset_ - rows;
    lines.push_back(below > 0 ? theme.dim(fmt::format("  ↓ {} more", below)) : std::string());
  }
  return lines;
}

std::string SelectField::help() const {
  if (filtering_) return "type to filter · ↑/↓ move · enter select · esc clear";
  return "↑/↓ move · / filter · enter select";
}

// Lists every option whatever the filter, then asks until one is picked or reading or writing
// fails. End of input arrives as an error from answer, which ends the loop even for a list without
// options.
Status SelectField::ask(LineReader& in, int out) {
  std::string text = title_ + "\n";
  std::size_t width = 0;
  for (const std::string& k : keys_) width = std::max(width, k.size());
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    text += fmt::format("  {:>{}}) {}\n", keys_[i], width, labels_[i]);
  }
  if (auto st = writeAll(out, text); !st) return st;
  while (true) {
    std::string prompt =
        labels_.empty() ? std::string("Choice: ") : fmt::format("Choice [{}]: ", keys_[cur_]);
    auto line = answer(in, out, prompt);
    if (!line) return fail(line.error());
    std::string_view a = trim(*line);
    // choose_ has already been called for the current option, so accepting it needs no further
    // call.
    if (a.empty() && !labels_.empty()) return {};
    // The label as shown, then the key shown before it, then the label in another case when
    // only one option fits.
    std::optional<std::size_t> pick;
    // An exact label wins over a key: with labels "2" and "1" numbered 1 and 2, the answer "2"
    // picks the first option.
    for (std::size_t i = 0; i < labels_.size() && !pick; ++i) {
      if (trim(labels_[i]) == a) pick = i;
    }
    for (std::size_t i = 0; i < keys_.size() && !pick; ++i) {
      if (keys_[i] == a) pick = i;
    }
    if (!pick) {
      std::size_t matches = 0, at = 0;
      for (std::size_t i = 0; i < labels_.size(); ++i) {
        // Counting the matches keeps an unclear answer from picking one at random: for "Red" and
        // "RED", the answer "red" fits both and the question is asked again.
        if (lower(trim(labels_[i])) != lower(a)) continue;
        ++matches;
        at = i;
      }
      if (matches == 1) pick = at;
    }
    if (pick) {
      cur_ = *pick;
      choose_(cur_);
      return {};
    }
    std::string hint =
        labels_.empty() ? std::string("  there is nothing to choose from\n")
                        : std::string("  not an option: answer with a number shown or a label\n");
    if (auto st = writeAll(out, hint); !st) return st;
  }
}

// ---- InputField --------------------------------------------------------------

InputField::InputField(std::string title, std::string placeholder, std::string& bound)
    : title_(shown(title)), placeholder_(shown(placeholder)), bound_(bound) {
  set(oneLine(bound), 0);
  // Flattening to one line can change the length, so the end is known only once set has stored the
  // text.
  cursor_ = text_.size();
}

// Each edit goes through here, so the bound string always follows text_. The clamp only keeps the
// cursor inside the text; callers must pass an offset that does not split a character.
void InputField::set(std::string text, std::size_t cursor) {
  text_ = std::move(text);
  cursor_ = std::min(cursor, text_.size());
  bound_ = text_;
}

// Edits are made on a copy and handed to set, which updates the text, cursor and bound string
// together. Cursor moves change cursor_ alone. Ctrl leaves the first switch for the second, where
// letters either stand for a named key or edit the line directly.
Field::Reply InputField::onKey(const Key& key) {
  switch (key.kind) {
    case KeyKind::Char:
    case KeyKind::Paste: {
      // A paste may hold line breaks, so it is flattened first, and the cursor advances by the
      // flattened size rather than that of the key's text.
      std::string add = oneLine(key.text);
      std::string t = text_;
      t.insert(cursor_, add);
      set(std::move(t), cursor_ + add.size());
      return Reply::Changed;
    }
    case KeyKind::Backspace:
      if (cursor_ > 0) {
        std::size_t from = prevGrapheme(text_, cursor_);
        std::string t = text_;
        t.erase(from, cursor_ - from);
        set(std::move(t), from);
      }
      return Reply::Changed;
    case KeyKind::Delete:
      if (cursor_ < text_.size()) {
        std::string t = text_;
        t.erase(cursor_, nextGrapheme(text_, cursor_) - cursor_);
        set(std::move(t), cursor_);
      }
      return Reply::Changed;
    case KeyKind::Left:
      cursor_ = prevGrapheme(text_, cursor_);
      return Reply::Changed;
    case KeyKind::Right:
      cursor_ = nextGrapheme(text_, cursor_);
      return Reply::Changed;
    case KeyKind::Home:
      cursor_ = 0;
      return Reply::Changed;
    case KeyKind::End:
      cursor_ = text_.size();
      return Reply::Changed;
    case KeyKind::Enter:
      bound_ = text_;
      return Reply::Confirm;
    case KeyKind::Ctrl:
      break;
    default:
      return Reply::Ignored;
  }
  // A Ctrl key without text becomes '\0', which falls to the default and is ignored.
  switch (key.text.empty() ? '\0' : key.text[0]) {
    case 'a':
      return onKey(Key::of(KeyKind::Home));
    case 'e':
      return onKey(Key::of(KeyKind::End));
    case 'b':
      return onKey(Key::of(KeyKind::Left));
    case 'f':
      return onKey(Key::of(KeyKind::Right));
    case 'd':
      return onKey(Key::of(KeyKind::Delete));
    // Drops what is before the cursor: "hello world" with the cursor at 6 becomes "world" with the
    // cursor at 0.
    case 'u':
      set(text_.substr(cursor_), 0);
      return Reply::Changed;
    case 'k':
      set(text_.substr(0, cursor_), cursor_);
      return Reply::Changed;
    // Removes the blanks before the cursor, then the word before them: "foo bar " with the cursor
    // at 8 steps back to 7, then 4, and leaves "foo ".
    case 'w': {
      // Blanks are single bytes, so stepping back by bytes stays on character boundaries.
      std::size_t from = cursor_;
      while (from > 0 && text_[from - 1] == ' ') --from;
      while (from > 0 && text_[from - 1] != ' ') --from;
      set(text_.substr(0, from) + text_.substr(cursor_), from);
      return Reply::Changed;
    }
    default:
      return Reply::Ignored;
  }
}

std::vector<std::string> InputField::render(const RenderContext& ctx, bool focused) {
  Theme theme{ctx.color};
  std::vector<std::string> lines{theme.title(title_)};
  if (!focused) {
    lines.push_back(text_.empty() ? "  " + theme.dim(placeholder_) : "  " + text_);
    return lines;
  }
  std::string line = theme.accent(">") + " ";
  if (text_.empty()) {
    if (placeholder_.empty()) {
      line += theme.cursor(" ");
    } else {
      // The cursor covers the placeholder's first character, taken as a whole grapheme so that a
      // multi-byte one is not split by the escape sequences.
      std::size_t first = nextGrapheme(placeholder_, 0);
      line += theme.cursor(placeholder_.substr(0, first));
      if (first < placeholder_.size()) line += theme.dim(placeholder_.substr(first));
    }
    lines.push_back(std::move(line));
    return lines;
  }

  // The prompt "> " takes two columns.
  const int room = std::max(1, ctx.width - 2);
  std::vector<Grapheme> gs = graphemes(text_);
  int total = 0;
  int cursorCol = 0;
  int cursorWidth = 1;
  for (const Grapheme& g : gs) {
    if (g.offset < cursor_) cursorCol += g.width;
    // A unit without width still needs a visible cell, and a wide character under the cursor needs
    // both its columns in view.
    if (g.offset == cursor_) cursorWidth = std::max(1, g.width);
    total += g.width;
  }
  // Sideways scrolling keeps the cursor cell in view and moves only when it must.
  if (total + 1 <= room) {
    scroll_ = 0;
  } else {
    // The 1 added to total is the cursor's cell after the last character. With 12 columns of text,
    // room 10 and the cursor at the end, scroll_ becomes 12 + 1 - 10 = 3: nine columns of text and
    // the cursor cell. The final clamp pulls the view back when text is deleted, so no space is
    // wasted on the right.
    if (cursorCol < scroll_) scroll_ = cursorCol;
    if (cursorCol + cursorWidth > scroll_ + room) scroll_ = cursorCol + cursorWidth - room;
    scroll_ = std::max(0, std::min(scroll_, total + 1 - room));
  }
  int col = 0;
  for (const Grapheme& g : gs) {
    int start = col;
    col += g.width;
    // A wide character cut by the left edge is left out whole, and the check below does the same
    // at the right edge.
    if (start < scroll_) continue;
    if (col > scroll_ + room) break;
    std::string_view piece(text_.data() + g.offset, g.size);
    line += g.offset == cursor_ ? theme.cursor(piece) : std::string(piece);
  }
  // At the end of the text no grapheme starts at the cursor, so the loop has not drawn it.
  if (cursor_ == text_.size()) line += theme.cursor(" ");
  lines.push_back(std::move(line));
  return lines;
}

std::string InputField::help() const {
  return "enter confirm";
}

// Square brackets show the value an empty answer keeps; parentheses show the placeholder, which is
// only a hint and is never stored. Unlike the other two fields, this one does not trim the answer,
// so blanks count as text.
Status InputField::ask(LineReader& in, int out) {
  std::string prompt = title_;
  if (!text_.empty()) {
    prompt += " [" + text_ + "]";
  } else if (!placeholder_.empty()) {
    prompt += " (" + placeholder_ + ")";
  }
  prompt += ": ";
  auto line = answer(in, out, prompt);
  if (!line) return fail(line.error());
  if (!line->empty()) set(*line, line->size());
  bound_ = text_;
  return {};
}

// ---- ConfirmField ------------------------------------------------------------

ConfirmField::ConfirmField(std::string title, bool& bound) : title_(shown(title)), bound_(bound) {}

// There are only two choices, so both directions flip the value. The letters y and n set it and
// confirm in one key press, while Enter confirms it as it stands.
Field::Reply ConfirmField::onKey(const Key& key) {
  switch (key.kind) {
    case KeyKind::Left:
    case KeyKind::Right:
      bound_ = !bound_;
      return Reply::Changed;
    case KeyKind::Enter:
      return Reply::Confirm;
    case KeyKind::Char:
      if (key.text == "h" || key.text == "l") {
        bound_ = !bound_;
        return Reply::Changed;
      }
      if (key.text == "y" || key.text == "Y") {
        bound_ = true;
        return Reply::Confirm;
      }
      if (key.text == "n" || key.text == "N") {
        bound_ = false;
        return Reply::Confirm;
      }
      return Reply::Ignored;
    default:
      return Reply::Ignored;
  }
}

std::vector<std::string> ConfirmField::render(const RenderContext& ctx, bool focused) {
  Theme theme{ctx.color};
  std::vector<std::string> lines{theme.title(title_)};
  if (!focused) {
    lines.push_back(bound_ ? "  Yes" : "  No");
    return lines;
  }
  // Both forms add four columns around the text, so the row does not shift when the choice flips.
  auto button = [&](std::string_view text, bool on) {
    return on ? theme.accent(fmt::format("[ {} ]", text)) : fmt::format("  {}  ", text);
  };
  lines.push_back("  " + button("Yes", bound_) + "  " + button("No", !bound_));
  return lines;
}

std::string ConfirmField::help() const {
  return "←/→ choose · y/n answer · enter confirm";
}

Status ConfirmField::ask(LineReader& in, int out) {
  while (true) {
    // The capital letter marks the value that an empty answer keeps. Case does not matter in the
    // reply, so " YES " is read as "yes".
    auto line = answer(in, out, title_ + (bound_ ? " [Y/n]: " : " [y/N]: "));
    if (!line) return fail(line.error());
    std::string a = lower(trim(*line));
    if (a.empty()) return {};
    if (a == "y" || a == "yes") {
      bound_ = true;
      return {};
    }
    if (a == "n" || a == "no") {
      bound_ = false;
      return {};
    }
    if (auto st = writeAll(out, "  please answer y or n\n"); !st) return st;
  }
}

}  // namespace keyloom::tui
