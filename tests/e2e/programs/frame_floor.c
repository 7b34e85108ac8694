/* The floor of a first frame: raw mode, then the bytes of FIRST (a frame another program drew,
 * as the benchmarks record it) in one write on standard error; each Down writes the bytes of
 * DOWN, Enter ends, every other input (a terminal's answers to the frame's queries) is
 * ignored. Usage: frame_floor FIRST [DOWN] */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static void put(const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(2, s, n);
    if (w <= 0) return;
    s += w;
    n -= (size_t)w;
  }
}

/* The whole file, or NULL; its length in *len. */
static char* slurp(const char* path, size_t* len) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  size_t cap = 1 << 16, n = 0;
  char* buf = malloc(cap);
  for (;;) {
    if (n == cap) {
      cap *= 2;
      char* bigger = realloc(buf, cap);
      if (!bigger) break;
      buf = bigger;
    }
    ssize_t r = read(fd, buf + n, cap - n);
    if (r <= 0) break;
    n += (size_t)r;
  }
  close(fd);
  *len = n;
  return buf;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  size_t firstLen = 0, downLen = 0;
  char* first = slurp(argv[1], &firstLen);
  char* down = argc > 2 ? slurp(argv[2], &downLen) : NULL;
  if (!first) return 1;

  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSAFLUSH, &raw);
  put(first, firstLen);

  char key[64];
  for (;;) {
    ssize_t n = read(0, key, sizeof key);
    if (n <= 0 || memchr(key, '\r', (size_t)n)) break;
    if (down && n == 3 && key[0] == '\x1b' && key[2] == 'B') put(down, downLen);
  }
  tcsetattr(0, TCSAFLUSH, &saved);
  return 0;
}
