#include "tui/forms/line_mode.h"

#include "base/file.h"
#include "tui/terminal/line_reader.h"

namespace keyloom::tui {

Status runLines(const std::vector<std::unique_ptr<Field>>& fields, int in, int out, bool back) {
  LineReader reader(in);
  reader.acceptBack(back);
  for (const auto& f : fields) {
    if (auto st = f->ask(reader, out); !st) {
      // Whatever is printed next (the abort's message) starts on a line of its own.
      if (reader.interrupted()) (void)writeAll(out, "\n");
      return st;
    }
  }
  return {};
}

}  // namespace keyloom::tui
