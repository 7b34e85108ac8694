#pragma once

// What a terminal answers to a question sent to it (where the cursor is, what it can show),
// told apart from the keys typed around it. An answer may come cut between two reads, between
// keys, or after its question was given up on.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/terminal/color_depth.h"

namespace keyloom::tui {

enum class Match { No, Partial, Complete };

// Whether `s` starts with a reply of one kind (its `length` set), with the first bytes of one
// that more bytes may finish, or with neither.
using ReplyMatcher = std::function<Match(std::string_view s, std::size_t& length)>;

// CSI row ; col R.
Match matchCursorReport(std::string_view s, std::size_t& length);
// CSI ? params c (primary device attributes).
Match matchDeviceAttributes(std::string_view s, std::size_t& length);
// CSI params t (a window or cell size report).
Match matchWindowReport(std::string_view s, std::size_t& length);
// ESC _ ... ESC \ (an application program command, as graphics replies are).
Match matchApc(std::string_view s, std::size_t& length);
// OSC 11 ; rgb:R/G/B ended by ST or BEL (the background colour report).
Match matchBackgroundReport(std::string_view s, std::size_t& length);

// The background colour query; most terminals answer it, the others ignore it.
inline constexpr std::string_view kBackgroundQuery = "\x1b]11;?\x1b\\";
// Light or dark by the relative luminance of the colour a background report gives (1 to 4
// hex digits a channel); nothing for a reply that is not one.
std::optional<Background> parseBackgroundReport(std::string_view reply);

// A cursor position report, counted from 1 as the terminal counts.
struct CursorReport {
  int row = 0;
  int col = 0;
  bool operator==(const CursorReport&) const = default;
};
std::optional<CursorReport> parseCursorReport(std::string_view reply);

// Takes the replies that are expected out of the bytes read and hands every other byte on, in
// order, for the key decoder. Each expectation takes one reply. The first bytes of a reply cut
// between two reads are held back until its end arrives, or until flush().
class ReplySplitter {
 public:
  using Id = int;
  void expect(Id id, ReplyMatcher match);
  void forget(Id id);
  bool expecting() const { return !expected_.empty(); }
  bool holding() const { return !held_.empty(); }

  struct Split {
    std::string keys;
    std::vector<std::pair<Id, std::string>> replies;
  };
  Split feed(std::string_view bytes);
  // Held bytes that turned out not to be a reply once no more came.
  std::string flush();

 private:
  std::vector<std::pair<Id, ReplyMatcher>> expected_;
  std::string held_;
};

}  // namespace keyloom::tui
