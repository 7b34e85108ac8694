#include "tui/terminal/terminfo.h"

#include <unistd.h>

#include <mutex>
#include <string>

// Last: the terminfo header defines macros with common names.
#include <curses.h>
#include <term.h>

namespace keyloom::tui {
namespace {

int readColors(const char* term) {
  int err = 0;
  // Reading the entry makes it current; the one that was current (if any) is put back.
  TERMINAL* previous = cur_term;
  if (setupterm(term, STDERR_FILENO, &err) != OK) {
    set_curterm(previous);
    return -1;
  }
  const int n = tigetnum(const_cast<char*>("colors"));
  TERMINAL* read = set_curterm(previous);
  del_curterm(read);
  return n < 0 ? 0 : n;
}

}  // namespace

int terminfoColors(const char* term) {
  if (term == nullptr || *term == '\0') return -1;
  // The database is read once per terminal type; every form and grid asks again.
  static std::mutex mu;
  static std::string cachedTerm;
  static int cachedColors = -1;
  std::lock_guard lock(mu);
  if (cachedTerm != term) {
    cachedColors = readColors(term);
    cachedTerm = term;
  }
  return cachedColors;
}

}  // namespace keyloom::tui
