#include "tui/terminal/terminfo.h"

#include <unistd.h>

#include <mutex>
#include <string>

// Last: the terminfo header defines macros with common names.
#include <curses.h>
#include <term.h>

namespace keyloom::tui {
namespace {

struct Entry {
  bool found = false;
  int colors = -1;
  bool faint = false;
};

Entry readEntry(const char* term) {
  int err = 0;
  // Reading the entry makes it current; the one that was current (if any) is put back.
  TERMINAL* previous = cur_term;
  if (setupterm(term, STDERR_FILENO, &err) != OK) {
    set_curterm(previous);
    return {};
  }
  const int n = tigetnum(const_cast<char*>("colors"));
  const char* dim = tigetstr(const_cast<char*>("dim"));
  Entry e{.found = true,
          .colors = n < 0 ? 0 : n,
          .faint = dim != nullptr && dim != reinterpret_cast<char*>(-1) && *dim != '\0'};
  TERMINAL* read = set_curterm(previous);
  del_curterm(read);
  return e;
}

// The database is read once per terminal type; every form and grid asks again.
Entry entryFor(const char* term) {
  if (term == nullptr || *term == '\0') return {};
  static std::mutex mu;
  static std::string cachedTerm;
  static Entry cached;
  std::lock_guard lock(mu);
  if (cachedTerm != term) {
    cached = readEntry(term);
    cachedTerm = term;
  }
  return cached;
}

}  // namespace

int terminfoColors(const char* term) {
  return entryFor(term).colors;
}

bool terminfoLacksFaint(const char* term) {
  const Entry e = entryFor(term);
  return e.found && !e.faint;
}

}  // namespace keyloom::tui
