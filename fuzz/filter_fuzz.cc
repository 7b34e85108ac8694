// The list's filter: whatever the pattern and the text, the spans it reports lie in the text,
// in order, apart, on character boundaries; an empty pattern always matches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "tui/widgets/filter.h"
#include "tui/drawing/width.h"

using keyloom::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 2048) return 0;
  const std::size_t split = data[0] % 16;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view pattern = rest.substr(0, std::min(split, rest.size()));
  const std::string_view text = rest.substr(pattern.size());
  using namespace keyloom::tui;

  check(matchFilter("", text).has_value(), "an empty pattern matches");
  const auto spans = matchFilter(pattern, text);
  if (!spans) return 0;
  std::size_t end = 0;
  for (const MatchSpan& m : *spans) {
    check(m.size > 0, "a span is not empty");
    check(m.offset >= end, "spans are in order and apart");
    check(m.offset + m.size <= text.size(), "a span lies in the text");
    check(nextGrapheme(text, m.offset) <= m.offset + m.size, "a span takes whole characters");
    end = m.offset + m.size;
  }
  check(matchFilter(pattern, std::string(text) + "x").has_value(), "more text still matches");
  return 0;
}
