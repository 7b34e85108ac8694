/*
 * Matchers judge whether a byte string begins with a reply, and the splitter runs the expected
 * ones at each Esc, in the order they were registered. A complete match leaves the stream and uses
 * up its expectation; a partial one stops the scan and is held for the next feed. Everything else
 * passes through as keys.
 */
#include "tui/terminal/replies.h"

#include <algorithm>
#include <charconv>

namespace keyloom::tui {
namespace {

// More digits than any row or column number has: not a report.
constexpr std::size_t kMaxDigits = 5;
// Longer than any answer a form asks for: bytes that never end are not one.
constexpr std::size_t kMaxReply = 64 * 1024;

// A control sequence introducer, then parameter bytes (of `params`), then `final`.
Match matchCsi(std::string_view s, std::size_t& length, std::string_view lead,
               std::string_view params, char final) {
  std::size_t i = 0;
  const std::string_view start = "\x1b[";
  for (char c : start) {
    if (i == s.size()) return Match::Partial;
    if (s[i++] != c) return Match::No;
  }
  for (char c : lead) {
    if (i == s.size()) return Match::Partial;
    if (s[i++] != c) return Match::No;
  }
  const std::size_t first = i;
  while (i < s.size() && params.find(s[i]) != std::string_view::npos) {
    // Bounds what can be held for an unfinished sequence: 65 parameter bytes pass, a 66th makes it
    // No.
    if (i - first > 64) return Match::No;
    ++i;
  }
  if (i == s.size()) return Match::Partial;
  if (s[i] != final) return Match::No;
  length = i + 1;
  return Match::Complete;
}

bool number(std::string_view s, int& out) {
  if (s.empty() || s.size() > kMaxDigits) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

Match matchCursorReport(std::string_view s, std::size_t& length) {
  std::size_t n = 0;
  Match m = matchCsi(s, n, "", "0123456789;", 'R');
  if (m != Match::Complete) return m;
  // The byte set alone would also let ESC [ R or ESC [ 1;2;3 R through; parsing insists on two
  // numbers.
  if (!parseCursorReport(s.substr(0, n))) return Match::No;
  length = n;
  return m;
}

Match matchDeviceAttributes(std::string_view s, std::size_t& length) {
  return matchCsi(s, length, "?", "0123456789;", 'c');
}

Match matchWindowReport(std::string_view s, std::size_t& length) {
  return matchCsi(s, length, "", "0123456789;", 't');
}

Match matchApc(std::string_view s, std::size_t& length) {
  if (s.empty()) return Match::Partial;
  if (s[0] != '\x1b') return Match::No;
  if (s.size() == 1) return Match::Partial;
  if (s[1] != '_') return Match::No;
  const std::size_t end = s.find("\x1b\\", 2);
  // Past the limit the answer turns to No, so an endless string is released as keys.
  if (end == std::string_view::npos) return s.size() > kMaxReply ? Match::No : Match::Partial;
  length = end + 2;
  return Match::Complete;
}

std::optional<CursorReport> parseCursorReport(std::string_view reply) {
  if (!reply.starts_with("\x1b[") || !reply.ends_with('R')) return std::nullopt;
  // Both checks above guarantee three bytes, so the subtraction cannot wrap. ESC [ 12;40 R has 8
  // bytes, leaving "12;40": row 12, column 40.
  std::string_view body = reply.substr(2, reply.size() - 3);
  const std::size_t semi = body.find(';');
  if (semi == std::string_view::npos) return std::nullopt;
  CursorReport r;
  if (!number(body.substr(0, semi), r.row) || !number(body.substr(semi + 1), r.col)) {
    return std::nullopt;
  }
  return r;
}

void ReplySplitter::expect(Id id, ReplyMatcher match) {
  expected_.emplace_back(id, std::move(match));
}

// Drops every expectation under this id; bytes already held stay until the next feed or flush.
void ReplySplitter::forget(Id id) {
  std::erase_if(expected_, [id](const auto& e) { return e.first == id; });
}

ReplySplitter::Split ReplySplitter::feed(std::string_view bytes) {
  std::string in = std::exchange(held_, {});
  in.append(bytes);
  Split out;
  std::size_t i = 0;
  while (i < in.size()) {
    if (in[i] != '\x1b' || expected_.empty()) {
      out.keys += in[i++];
      continue;
    }
    const std::string_view rest = std::string_view(in).substr(i);
    bool partial = false;
    bool taken = false;
    for (auto it = expected_.begin(); it != expected_.end(); ++it) {
      std::size_t length = 0;
      const Match m = it->second(rest, length);
      if (m == Match::Complete) {
        out.replies.emplace_back(it->first, std::string(rest.substr(0, length)));
        // Erasing invalidates the iterator, so the id is copied out first and the loop left at
        // once.
        expected_.erase(it);
        i += length;
        taken = true;
        break;
      }
      partial = partial || m == Match::Partial;
    }
    if (taken) continue;
    if (partial) {
      // A lone Esc key also lands here while a reply is expected, and waits for more bytes or
      // flush().
      held_ = std::string(rest);
      return out;
    }
    // Only the Esc is given up; the scan resumes at the byte after it.
    out.keys += in[i++];
  }
  return out;
}

// Expectations survive this, so a whole reply arriving later is still taken out.
std::string ReplySplitter::flush() {
  return std::exchange(held_, {});
}

}  // namespace keyloom::tui
