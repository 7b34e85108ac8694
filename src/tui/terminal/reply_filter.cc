#include "tui/terminal/reply_filter.h"

#include <charconv>

namespace keyloom::tui {
namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The numbers of "1;22;4" (empty fields read as 0).
std::vector<int> numbers(std::string_view s) {
  std::vector<int> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = s.find(';', at);
    const std::string_view field = s.substr(at, end == std::string_view::npos ? s.npos : end - at);
    int v = 0;
    std::from_chars(field.data(), field.data() + field.size(), v);
    out.push_back(v);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return out;
}

bool csiParameter(char c) {
  return c >= 0x30 && c <= 0x3f;
}
bool csiIntermediate(char c) {
  return c >= 0x20 && c <= 0x2f;
}
bool csiFinal(char c) {
  return c >= 0x40 && c <= 0x7e;
}

}  // namespace

std::string ReplyFilter::flush() {
  std::string out;
  out.swap(held_);
  return out;
}

// Called after each byte added to held_: either keeps holding, or takes a reply, or hands the
// bytes on as typed.
void ReplyFilter::settle(Output& out) {
  auto typed = [&] {
    out.typed += held_;
    held_.clear();
  };
  if (held_.size() == 1) return;  // a lone Esc, so far
  const char intro = held_[1];
  if (intro == '_') {
    // APC … ST
    if (held_.size() > kMaxReply) return typed();
    if (held_.size() >= 4 && held_.ends_with("\x1b\\")) {
      if (!inPaste_ && held_.size() >= 5 && held_[2] == 'G') {
        out.replies.push_back(
            {TerminalReply::Kind::Graphics, held_.substr(3, held_.size() - 5), {}});
        held_.clear();
      } else if (!inPaste_) {
        held_.clear();  // a reply to something not asked: dropped, never typed
      } else {
        typed();
      }
      return;
    }
    // An Esc inside that does not end it cannot belong to a reply.
    if (held_.size() >= 4 && held_[held_.size() - 2] == '\x1b') return typed();
    return;
  }
  if (intro != '[') return typed();
  if (held_.size() == 2) return;
  const char last = held_.back();
  if (held_.size() > kMaxReply) return typed();
  if (csiParameter(last) || csiIntermediate(last)) return;
  if (!csiFinal(last)) return typed();
  // A whole CSI sequence.
  const std::string_view seq = held_;
  if (inPaste_) {
    if (seq == kPasteEnd) inPaste_ = false;
    return typed();
  }
  if (seq == kPasteStart) {
    inPaste_ = true;
    return typed();
  }
  const std::string_view params = seq.substr(2, seq.size() - 3);
  if (last == 'c' && params.starts_with('?')) {
    out.replies.push_back({TerminalReply::Kind::DeviceAttributes, {}, numbers(params.substr(1))});
    held_.clear();
    return;
  }
  if (last == 't' && params.starts_with("6;")) {
    out.replies.push_back({TerminalReply::Kind::CellSize, {}, numbers(params.substr(2))});
    held_.clear();
    return;
  }
  if (last == 'R' && expectCursor_ && !params.empty() && params.find('?') == params.npos) {
    expectCursor_ = false;
    out.replies.push_back({TerminalReply::Kind::CursorPosition, {}, numbers(params)});
    held_.clear();
    return;
  }
  typed();
}

ReplyFilter::Output ReplyFilter::feed(std::string_view bytes) {
  Output out;
  for (char c : bytes) {
    if (held_.empty()) {
      if (c != '\x1b') {
        out.typed += c;
        continue;
      }
      held_ = c;
      continue;
    }
    // A second Esc right after the first: the first was typed (Esc, then maybe a sequence).
    if (held_.size() == 1 && c == '\x1b') {
      out.typed += held_;
      held_ = c;
      continue;
    }
    held_ += c;
    settle(out);
  }
  return out;
}

}  // namespace keyloom::tui
