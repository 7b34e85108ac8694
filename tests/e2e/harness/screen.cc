/*
 * Turns the bytes a program writes into a screen that can be queried. Bytes enter through feed();
 * libvterm then updates its own cell grid, appends its answers to replies_, and calls back into
 * the Screen for property changes and for rows that scroll off the top. Visible rows and cells are
 * read from libvterm at each query, while scrolled-off rows are kept as finished text. Both kinds
 * of row go through rowText, so blanks and wide characters come out alike.
 */
#include "screen.h"

#include <vterm.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <utf8proc.h>

namespace keyloom::e2e {

namespace {

int colourOf(const VTermColor& c, bool isFg) {
  // Tested first because a default colour also carries an RGB or indexed value, which would
  // otherwise be reported as a colour the program chose.
  if (isFg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

void appendCodepoint(std::string& out, uint32_t cp) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string cellText(const VTermScreenCell& c) {
  std::string s;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
    // libvterm marks the right half of a wide character with -1, so that cell yields an empty
    // string.
    if (c.chars[i] == static_cast<uint32_t>(-1)) break;
    appendCodepoint(s, c.chars[i]);
  }
  return s;
}

std::string rowText(int cols, auto&& cellAt) {
  std::string s;
  for (int col = 0; col < cols;) {
    VTermScreenCell c = cellAt(col);
    std::string t = cellText(c);
    if (t.empty()) {
      s.push_back(' ');
    } else {
      s.append(t);
    }
    // Steps over the right half of a wide character, which would otherwise add a blank: a width 2
    // cell at column 3 leads to column 5.
    col += c.width > 1 ? c.width : 1;
  }
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void outputCallback(const char* s, size_t len, void* user) {
  static_cast<std::string*>(user)->append(s, len);
}

}  // namespace

Screen::Screen(int cols, int rows) : cols_(cols), rows_(rows) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, outputCallback, &replies_);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer, not a copy. The lambdas adapt its types to the int
  // and void* of the header, which therefore need not include vterm.h.
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = [](VTermProp prop, VTermValue* val,
                        void* user) { return onSettermprop(prop, val, user); },
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = [](int cols, const VTermScreenCell* cells,
                        void* user) { return onPushline(cols, cells, user); },
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  // Reset comes after the callbacks are set, so the property values it announces reach
  // onSettermprop.
  vterm_screen_reset(screen_, 1);
}

Screen::~Screen() {
  vterm_free(vt_);
}

int Screen::onSettermprop(int prop, void* val, void* user) {
  auto* self = static_cast<Screen*>(user);
  auto* v = static_cast<VTermValue*>(val);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = v->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = v->boolean;
  return 1;
}

int Screen::onPushline(int cols, const void* cells, void* user) {
  auto* self = static_cast<Screen*>(user);
  auto* row = static_cast<const VTermScreenCell*>(cells);
  self->scrollback_.push_back(rowText(cols, [&](int col) { return row[col]; }));
  return 1;
}

void Screen::feed(std::string_view bytes) {
  // A read may end inside a character: this libvterm decodes the two pieces of a UTF-8
  // sequence split between two writes as two replacement characters, so the piece waits.
  std::string joined = std::exchange(partial_, {});
  joined.append(bytes);
  std::size_t whole = joined.size();
  // Looks back for the last lead byte. Three bytes are enough, as a longer tail would be a
  // complete character. For a chunk ending in E2 82, 82 is skipped, E2 needs 3 bytes but only 2
  // are there, so both are held back.
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, joined.size()); ++back) {
    const auto b = static_cast<unsigned char>(joined[joined.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (need > back) whole = joined.size() - back;
    break;
  }
  partial_ = joined.substr(whole);
  vterm_input_write(vt_, joined.data(), whole);
}

void Screen::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
  // This libvterm keeps the rows below the cursor when the window gets lower, and may push the
  // cursor's own row off the top, leaving the cursor above the screen, where the next byte
  // written crashes it. Terminals keep the cursor on the screen: so does this one.
  VTermPos at;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
  if (at.row < 0) {
    // Cursor addresses in the sequence count from 1 while libvterm's count from 0: column 4 is
    // sent as 5.
    const std::string home = fmt::format("\x1b[1;{}H", std::max(0, at.col) + 1);
    vterm_input_write(vt_, home.data(), home.size());
  }
}

std::string Screen::takeReplies() {
  return std::exchange(replies_, {});
}

std::string Screen::line(int row) const {
  return rowText(cols_, [&](int col) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  });
}

std::vector<std::string> Screen::lines() const {
  std::vector<std::string> out;
  for (int r = 0; r < rows_; ++r) out.push_back(line(r));
  return out;
}

std::string Screen::text() const {
  std::vector<std::string> ls = lines();
  while (!ls.empty() && ls.back().empty()) ls.pop_back();
  std::string s;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (i > 0) s += '\n';
    s += ls[i];
  }
  return s;
}

std::vector<std::string> Screen::allLines() const {
  std::vector<std::string> out = scrollback_;
  for (std::string& l : lines()) out.push_back(std::move(l));
  return out;
}

Cell Screen::cell(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  Cell out;
  // A blank cell becomes a space here, whereas the right half of a wide character goes through
  // cellText and stays empty.
  if (c.chars[0] == 0) {
    out.text.push_back(' ');
  } else {
    out.text = cellText(c);
  }
  out.width = c.width;
  out.bold = c.attrs.bold;
  out.italic = c.attrs.italic;
  out.underline = c.attrs.underline != 0;
  out.reverse = c.attrs.reverse;
  out.fg = colourOf(c.fg, true);
  out.bg = colourOf(c.bg, false);
  return out;
}

Pos Screen::cursor() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return Pos{p.row, p.col};
}

std::string Screen::dump() const {
  Pos c = cursor();
  std::string s = fmt::format("--- screen {}x{}, cursor at row {} col {}, {}{} ---\n", cols_, rows_,
                              c.row, c.col, cursorVisible_ ? "visible" : "hidden",
                              altScreen_ ? ", alternate screen" : "");
  std::vector<std::string> ls = lines();
  for (int r = 0; r < rows_; ++r) s += fmt::format("{:2}|{}\n", r, ls[static_cast<std::size_t>(r)]);
  return s;
}

}  // namespace keyloom::e2e
