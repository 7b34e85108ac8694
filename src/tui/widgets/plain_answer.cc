#include "tui/widgets/plain_answer.h"

#include <cctype>
#include <functional>

#include "base/file.h"
#include "tui/terminal/line_reader.h"
#include "tui/terminal/text_clean.h"
#include "tui/widgets/field.h"

namespace keyloom::tui {

Result<std::string> readAnswer(LineReader& in, int out, std::string_view prompt) {
  if (auto st = writeAll(out, prompt); !st) return fail(st.error());
  auto line = in.readLine();
  // SIGINT while the question waits aborts as Ctrl+C does on a terminal.
  if (!line) return fail(in.interrupted() ? abortError() : line.error());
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
  if (in.acceptsBack() && text == "<") return fail(backError());
  return text;
}

std::vector<std::size_t> optionsFitting(std::string_view answer, std::span<const std::string> keys,
                                        std::span<const std::string> labels) {
  const std::string lower = lowerAscii(answer);
  auto fitting = [&](auto fits) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (fits(i)) out.push_back(i);
    }
    return out;
  };
  using Fits = std::function<bool(std::size_t)>;
  const Fits steps[] = {
      [&](std::size_t i) { return i < keys.size() && keys[i] == answer; },
      [&](std::size_t i) { return trimBlanks(labels[i]) == answer; },
      [&](std::size_t i) { return lowerAscii(trimBlanks(labels[i])) == lower; },
      [&](std::size_t i) { return lowerAscii(trimBlanks(labels[i])).starts_with(lower); },
  };
  if (answer.empty()) return {};
  for (const Fits& step : steps) {
    if (auto found = fitting(step); !found.empty()) return found;
  }
  return {};
}

Status refuseAnswer(const LineReader& in, int out, std::string_view question,
                    std::string_view answer, std::string_view reason) {
  if (!in.fromTerminal()) return fail(refusedError(question, answer, reason));
  return writeAll(out, "  " + std::string(reason) + "\n");
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace keyloom::tui
