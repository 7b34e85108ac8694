/*
 * Separates terminal answers from typed keys in one byte stream. The matchers judge whether bytes
 * begin with a whole reply, with a possible start of one, or with neither. ReplySplitter tries the
 * expected matchers at an Esc, moves whole replies out, holds back a possible start and passes the
 * rest on as keys. The parse functions turn reply text into a light or dark background or a cursor
 * position. An expectation has to be registered before its reply is fed, or the reply's bytes come
 * out as keys.
 */
#include "tui/terminal/replies.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace keyloom::tui {
namespace {

// More digits than any row or column number has: not a report.
constexpr std::size_t kMaxDigits = 5;
// Longer than any answer a form asks for: bytes that never end are not one.
constexpr std::size_t kMaxReply = 64 * 1024;

// A control sequence introducer, then parameter bytes (of `params`), then `final`.
Match matchCsi(std::string_view s, std::size_t& length, std::string_view lead,
               std::string_view params, char final) {
  // Running out of input before the final byte gives Partial, so even a lone Esc may still become
  // a reply.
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
    // Stops an endless run of parameters from staying Partial, which would hold input back.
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
  // Digits followed by anything else are refused, as from_chars alone would accept the leading
  // part.
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

Match matchCursorReport(std::string_view s, std::size_t& length) {
  std::size_t n = 0;
  Match m = matchCsi(s, n, "", "0123456789;", 'R');
  if (m != Match::Complete) return m;
  // The byte set alone would let ESC [ 5 R through; parsing demands both row and column.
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
  // The cap applies only while no terminator is found.
  if (end == std::string_view::npos) return s.size() > kMaxReply ? Match::No : Match::Partial;
  length = end + 2;
  return Match::Complete;
}

Match matchBackgroundReport(std::string_view s, std::size_t& length) {
  constexpr std::string_view lead = "\x1b]11;";
  for (std::size_t i = 0; i < lead.size(); ++i) {
    if (i == s.size()) return Match::Partial;
    if (s[i] != lead[i]) return Match::No;
  }
  for (std::size_t i = lead.size(); i < s.size() && i < 64; ++i) {
    if (s[i] == '\a') {
      length = i + 1;
      return Match::Complete;
    }
    if (s[i] == '\x1b') {
      // The terminator's two bytes may be cut between reads, so an Esc at the very end waits for
      // its backslash.
      if (i + 1 == s.size()) return Match::Partial;
      if (s[i + 1] != '\\') return Match::No;
      length = i + 2;
      return Match::Complete;
    }
  }
  return s.size() < 64 ? Match::Partial : Match::No;
}

std::optional<Background> parseBackgroundReport(std::string_view reply) {
  constexpr std::string_view lead = "\x1b]11;rgb:";
  if (!reply.starts_with(lead)) return std::nullopt;
  std::string_view body = reply.substr(lead.size());
  if (body.ends_with('\a')) {
    body.remove_suffix(1);
  } else if (body.ends_with("\x1b\\")) {
    body.remove_suffix(2);
  } else {
    return std::nullopt;
  }
  // Each channel scaled to 0..1 from as many hex digits as it has.
  double channel[3] = {};
  for (int c = 0; c < 3; ++c) {
    const std::size_t end = c < 2 ? body.find('/') : body.size();
    // The last channel takes all that is left, so a fourth field leaves a slash among its digits
    // and fails below.
    const std::string_view digits = body.substr(0, end);
    if (digits.empty() || digits.size() > 4 || (c < 2 && end == std::string_view::npos)) {
      return std::nullopt;
    }
    unsigned value = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
    // Divides by the largest value of that many digits: "f", "ff" and "ffff" all give 1, and "80"
    // gives 128/255, about 0.5.
    channel[c] = value / static_cast<double>((1u << (4 * digits.size())) - 1);
    body.remove_prefix(c < 2 ? end + 1 : end);
  }
  const auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double luminance =
      0.2126 * linear(channel[0]) + 0.7152 * linear(channel[1]) + 0.0722 * linear(channel[2]);
  // Where black and white text stand out equally.
  return luminance > 0.179 ? Background::Light : Background::Dark;
}

std::optional<CursorReport> parseCursorReport(std::string_view reply) {
  if (!reply.starts_with("\x1b[") || !reply.ends_with('R')) return std::nullopt;
  // Drops the two lead bytes and the R: ESC [ 12;40R leaves "12;40".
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

void ReplySplitter::forget(Id id) {
  std::erase_if(expected_, [id](const auto& e) { return e.first == id; });
}

ReplySplitter::Split ReplySplitter::feed(std::string_view bytes) {
  // Held bytes are matched again from their Esc with the new ones behind them. With a cursor
  // report expected, "a ESC [3;" yields key "a", and "7Rb" then yields the reply and key "b".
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
      // A complete match wins even when an earlier expectation was only partial.
      if (m == Match::Complete) {
        out.replies.emplace_back(it->first, std::string(rest.substr(0, length)));
        // Erasing invalidates the iterator, so the loop must end here.
        expected_.erase(it);
        i += length;
        taken = true;
        break;
      }
      partial = partial || m == Match::Partial;
    }
    if (taken) continue;
    if (partial) {
      // Everything after the Esc waits too, which keeps the keys in order.
      held_ = std::string(rest);
      return out;
    }
    // Only the Esc is passed on; the bytes behind it are scanned afresh.
    out.keys += in[i++];
  }
  return out;
}

std::string ReplySplitter::flush() {
  // Expectations stay registered, so a reply arriving later is still taken out.
  return std::exchange(held_, {});
}

}  // namespace keyloom::tui
