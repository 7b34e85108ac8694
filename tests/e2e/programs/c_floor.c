/* The floor the forms are measured against: raw mode, a 32-line list drawn in one write on
 * standard error, the highlight moved by Up/Down with the fewest bytes, any other key ends. */

#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

enum { kOptions = 32 };

static void put(const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(2, s, n);
    if (w <= 0) return;
    s += w;
    n -= (size_t)w;
  }
}

/* The cursor rests on the line below the list; option i is kOptions - i lines up. */
static void moveHighlight(int from, int to) {
  char buf[64];
  int n = snprintf(buf, sizeof buf, "\x1b[%dF \x1b[%c>\x1b[%dE", kOptions - from,
                   to > from ? 'E' : 'F', kOptions - to);
  put(buf, (size_t)n);
}

int main(void) {
  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSAFLUSH, &raw);

  char screen[4096];
  size_t len = (size_t)snprintf(screen, sizeof screen, "\x1b[?25lPick a key slot\r\n");
  for (int i = 0; i < kOptions; ++i) {
    len += (size_t)snprintf(screen + len, sizeof screen - len, "%c %-3d  (free)\r\n",
                            i == 0 ? '>' : ' ', i);
  }
  put(screen, len);

  int at = 0;
  char key[16];
  for (;;) {
    ssize_t n = read(0, key, sizeof key);
    if (n <= 0) break;
    int step = 0;
    if (n == 3 && memcmp(key, "\x1b[B", 3) == 0) step = 1;
    if (n == 3 && memcmp(key, "\x1b[A", 3) == 0) step = -1;
    if (step == 0) break;
    if (at + step >= 0 && at + step < kOptions) {
      moveHighlight(at, at + step);
      at += step;
    }
  }

  char bye[32];
  int n = snprintf(bye, sizeof bye, "\x1b[%dF\x1b[J\x1b[?25h", kOptions + 1);
  put(bye, (size_t)n);
  tcsetattr(0, TCSAFLUSH, &saved);
  printf("%d\n", at);
  return 0;
}
