/*
 * Edits a single line of text held as a byte string with the cursor as a byte offset into it. A
 * key goes through the binding table to an action, which either moves the cursor or rewrites the
 * text through set(), the one place where text, cursor and the caller's bound string change
 * together. The sideways scroll is worked out from the stored one, which layout() and onKey()
 * refresh; render() is const and recomputes it for the width it gets without storing it. ask()
 * covers the same value in line mode, with a prompt and one typed answer.
 */
#include "tui/widgets/input_field.h"

#include <algorithm>

#include "tui/drawing/theme.h"
#include "tui/drawing/width.h"
#include "tui/terminal/text_clean.h"
#include "tui/widgets/key_bindings.h"
#include "tui/widgets/plain_answer.h"

namespace keyloom::tui {
namespace {

// What a key does to the line; several keys may share one action. Left to WordRight move only the
// cursor, while DeleteBack to KillToEnd remove text through cut() in onKey().
enum class Action {
  Insert,
  Confirm,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteBack,
  DeleteForward,
  DeleteWordBack,
  DeleteWordForward,
  KillToStart,
  KillToEnd,
  TakeCurrent,
};

// Shown only when the input has a current value to take.
constexpr Hint kCurrentHint{"ctrl+r", "current"};

// The table is static because the returned span only points into it. Exact bindings win over the
// two empty-text ones wherever they stand, so the order matters only to the help line, where Enter
// is the one entry with a hint.
std::span<const Binding<Action>> bindings() {
  static const std::vector<Binding<Action>> table = {
      {Key::character(""), Action::Insert},
      {Key::paste(""), Action::Insert},
      {Key::of(KeyKind::Enter), Action::Confirm, {"enter", "confirm"}},
      {Key::of(KeyKind::Left), Action::Left},
      {Key::ctrl('b'), Action::Left},
      {Key::of(KeyKind::Right), Action::Right},
      {Key::ctrl('f'), Action::Right},
      {Key::of(KeyKind::Home), Action::Home},
      {Key::ctrl('a'), Action::Home},
      {Key::of(KeyKind::End), Action::End},
      {Key::ctrl('e'), Action::End},
      {Key::alt(Key::character("b")), Action::WordLeft},
      {Key::of(KeyKind::Left, kCtrl), Action::WordLeft},
      {Key::of(KeyKind::Left, kAlt), Action::WordLeft},
      {Key::alt(Key::character("f")), Action::WordRight},
      {Key::of(KeyKind::Right, kCtrl), Action::WordRight},
      {Key::of(KeyKind::Right, kAlt), Action::WordRight},
      {Key::of(KeyKind::Backspace), Action::DeleteBack},
      {Key::of(KeyKind::Delete), Action::DeleteForward},
      {Key::ctrl('d'), Action::DeleteForward},
      {Key::ctrl('w'), Action::DeleteWordBack},
      {Key::of(KeyKind::Backspace, kAlt), Action::DeleteWordBack},
      {Key::alt(Key::character("d")), Action::DeleteWordForward},
      {Key::of(KeyKind::Delete, kCtrl), Action::DeleteWordForward},
      {Key::ctrl('u'), Action::KillToStart},
      {Key::ctrl('k'), Action::KillToEnd},
      {Key::ctrl('r'), Action::TakeCurrent},
  };
  return table;
}

// Words are runs of non-blanks. Blanks are single bytes, so stepping by bytes stays on
// character boundaries.
std::size_t wordStartBefore(std::string_view s, std::size_t pos) {
  while (pos > 0 && s[pos - 1] == ' ') --pos;
  while (pos > 0 && s[pos - 1] != ' ') --pos;
  return pos;
}

// Mirror of wordStartBefore(): leading blanks are skipped first, so in "git push" from 3 the
// result is 8, the end of "push". At the end of the text it returns `pos` unchanged.
std::size_t wordEndAfter(std::string_view s, std::size_t pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  while (pos < s.size() && s[pos] != ' ') ++pos;
  return pos;
}

}  // namespace

// set() writes the cleaned text back, so the bound string is already one line before any key
// arrives. The cursor is placed afterwards because cleaning may change the length.
InputField::InputField(std::string title, std::string placeholder, std::string& bound)
    : title_(shownText(title)), placeholder_(shownText(placeholder)), bound_(bound) {
  set(oneLine(bound), 0);
  cursor_ = text_.size();
}

void InputField::offerCurrent(std::string value) {
  current_ = oneLine(value);
}

// Every change to the text passes here so that the bound string follows each edit, not just the
// confirmed one. The cursor is clamped to the size but not moved to a character boundary; callers
// must pass one.
void InputField::set(std::string text, std::size_t cursor) {
  text_ = std::move(text);
  cursor_ = std::min(cursor, text_.size());
  bound_ = text_;
}

void InputField::layout(const RenderContext& ctx) {
  // Two columns go to the "> " marker. At least one is kept, so scrollFor() has a cell for the
  // cursor on a very narrow screen.
  room_ = std::max(1, ctx.width - 2);
  scroll_ = scrollFor(room_);
}

Field::Reply InputField::onKey(const Key& key) {
  std::optional<Action> action = actionFor(bindings(), key);
  if (!action) return Reply::Ignored;
  // Removes the bytes from `from` up to `to` and leaves the cursor where they began. It needs from
  // <= to, both on character boundaries; equal ends change nothing.
  auto cut = [&](std::size_t from, std::size_t to) {
    set(text_.substr(0, from) + text_.substr(to), from);
  };
  switch (*action) {
    case Action::Insert: {
      // The cursor advances by the cleaned text's length, not the key's, since a paste may lose or
      // change bytes on its way to one line.
      std::string add = oneLine(key.text);
      std::string t = text_;
      t.insert(cursor_, add);
      set(std::move(t), cursor_ + add.size());
      break;
    }
    case Action::Confirm:
      bound_ = text_;
      return Reply::Confirm;
    case Action::Left:
      cursor_ = prevGrapheme(text_, cursor_);
      break;
    case Action::Right:
      cursor_ = nextGrapheme(text_, cursor_);
      break;
    case Action::Home:
      cursor_ = 0;
      break;
    case Action::End:
      cursor_ = text_.size();
      break;
    case Action::WordLeft:
      cursor_ = wordStartBefore(text_, cursor_);
      break;
    case Action::WordRight:
      cursor_ = wordEndAfter(text_, cursor_);
      break;
    case Action::DeleteBack:
      if (cursor_ > 0) cut(prevGrapheme(text_, cursor_), cursor_);
      break;
    case Action::DeleteForward:
      if (cursor_ < text_.size()) cut(cursor_, nextGrapheme(text_, cursor_));
      break;
    // With the cursor after "git push  " (10), the word starts at 4, so the trailing blanks go
    // with the word and "git " stays.
    case Action::DeleteWordBack:
      cut(wordStartBefore(text_, cursor_), cursor_);
      break;
    case Action::DeleteWordForward:
      cut(cursor_, wordEndAfter(text_, cursor_));
      break;
    case Action::KillToStart:
      cut(0, cursor_);
      break;
    case Action::KillToEnd:
      cut(cursor_, text_.size());
      break;
    // Replaces the whole line rather than inserting at the cursor.
    case Action::TakeCurrent:
      if (!current_) return Reply::Ignored;
      set(*current_, current_->size());
      break;
  }
  // Done for cursor moves too, so the stored scroll is the starting point of the next one.
  scroll_ = scrollFor(room_);
  return Reply::Changed;
}

// Works in columns, not bytes. With 15 narrow characters, a room of 10 and the cursor at the end,
// the scroll goes from 0 to 15 + 1 - 10 = 6; moving the cursor back to column 5 then makes it 5.
int InputField::scrollFor(int room) const {
  int total = 0;
  int cursorCol = 0;
  int cursorWidth = 1;
  for (const Grapheme& g : graphemes(text_)) {
    if (g.offset < cursor_) cursorCol += g.width;
    // A wide character under the cursor must fit whole; a zero-width one still counts as one cell.
    if (g.offset == cursor_) cursorWidth = std::max(1, g.width);
    total += g.width;
  }
  // The extra column is the blank cell the cursor takes after the last character.
  if (total + 1 <= room) return 0;
  int scroll = scroll_;
  if (cursorCol < scroll) scroll = cursorCol;
  if (cursorCol + cursorWidth > scroll + room) scroll = cursorCol + cursorWidth - room;
  // After a deletion the old scroll may lie too far right; this limit pulls it back so that the
  // room is filled again.
  return std::max(0, std::min(scroll, total + 1 - room));
}

std::vector<std::string> InputField::render(const RenderContext& ctx, bool focused) const {
  Theme theme{ctx.colors};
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
      std::size_t first = nextGrapheme(placeholder_, 0);
      line += theme.cursor(placeholder_.substr(0, first));
      if (first < placeholder_.size()) line += theme.dim(placeholder_.substr(first));
    }
    lines.push_back(std::move(line));
    return lines;
  }

  // Sideways scrolling keeps the cursor cell in view and moves only when it must.
  const int room = std::max(1, ctx.width - 2);
  const int scroll = scrollFor(room);
  int col = 0;
  for (const Grapheme& g : graphemes(text_)) {
    int start = col;
    col += g.width;
    // A wide character cut by either edge is left out whole, as half of one cannot be drawn.
    if (start < scroll) continue;
    if (col > scroll + room) break;
    std::string_view piece(text_.data() + g.offset, g.size);
    line += g.offset == cursor_ ? theme.cursor(piece) : std::string(piece);
  }
  // Past the last character no grapheme carries the cursor, so it gets a blank of its own.
  if (cursor_ == text_.size()) line += theme.cursor(" ");
  lines.push_back(std::move(line));
  return lines;
}

std::string InputField::help() const {
  std::vector<Hint> hints;
  for (const Binding<Action>& b : bindings()) {
    if (!b.hint.keys.empty()) hints.push_back(b.hint);
  }
  if (current_) hints.push_back(kCurrentHint);
  return helpLine(std::span<const Hint>(hints));
}

// Brackets show the value an empty answer keeps; the placeholder in parentheses is only shown,
// never taken as the answer. On an error the text stays as it was.
Status InputField::ask(LineReader& in, int out) {
  std::string prompt = title_;
  if (!text_.empty()) {
    prompt += " [" + text_ + "]";
  } else if (!placeholder_.empty()) {
    prompt += " (" + placeholder_ + ")";
  }
  prompt += ": ";
  auto line = readAnswer(in, out, prompt);
  if (!line) return fail(line.error());
  if (!line->empty()) set(*line, line->size());
  bound_ = text_;
  return {};
}

}  // namespace keyloom::tui
