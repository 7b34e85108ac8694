#pragma once

// The screen a program draws, as a terminal emulator (libvterm) sees it.

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace keyloom::e2e {

struct Pos {
  int row = 0;
  int col = 0;
  bool operator==(const Pos&) const = default;
};

// One cell as drawn. Colours: -1 is the terminal's default, 0..255 a palette index, -2 an RGB
// colour. libvterm does not keep the faint (dim) attribute; look for "\e[2m" in the bytes.
struct Cell {
  std::string text;  // UTF-8; "" for the right half of a wide character, " " when blank
  int width = 1;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool reverse = false;
  int fg = -1;
  int bg = -1;
};

class Screen {
 public:
  Screen(int cols, int rows);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void feed(std::string_view bytes);
  void resize(int cols, int rows);
  // What the terminal answers (cursor reports and the like), to be written back to the program.
  std::string takeReplies();

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // The visible rows, trailing blanks cut.
  std::vector<std::string> lines() const;
  std::string line(int row) const;
  // The visible rows joined by "\n", trailing empty rows dropped.
  std::string text() const;
  // Rows that scrolled off the top, oldest first, then the visible rows.
  std::vector<std::string> allLines() const;
  Cell cell(int row, int col) const;

  Pos cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }

  // A framed dump for failure messages.
  std::string dump() const;

 private:
  static int onSettermprop(int prop, void* val, void* user);
  static int onPushline(int cols, const void* cells, void* user);

  VTerm* vt_;
  VTermScreen* screen_;
  int cols_, rows_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::string replies_;
  // The start of a character that the last bytes fed cut off, until the rest comes.
  std::string partial_;
  std::vector<std::string> scrollback_;
};

}  // namespace keyloom::e2e
