#pragma once

// What the terminal sends back to a query, told apart from what the user types. The filter is a
// pure state machine like the key decoder in front of which it sits: it is fed the bytes read,
// hands on the typed ones and keeps the replies, even when a reply arrives in pieces.

#include <string>
#include <string_view>
#include <vector>

namespace keyloom::tui {

struct TerminalReply {
  enum class Kind {
    Graphics,          // APC "G…": the kitty graphics protocol's answer
    DeviceAttributes,  // CSI ? … c
    CellSize,          // CSI 6 ; height ; width t
    CursorPosition,    // CSI row ; col R, only while one is expected
  };
  Kind kind = Kind::DeviceAttributes;
  std::string body;         // Graphics: what stands between "G" and the terminator
  std::vector<int> params;  // the numbers of a CSI reply, in order
  bool operator==(const TerminalReply&) const = default;
};

class ReplyFilter {
 public:
  struct Output {
    std::string typed;  // for the key decoder
    std::vector<TerminalReply> replies;
  };
  Output feed(std::string_view bytes);
  // Bytes held that could still become a reply; only more bytes or a timeout settle them.
  bool waiting() const { return !held_.empty(); }
  // No more came for a while: what is held was typed after all (a lone Esc, Alt+_).
  std::string flush();
  // A cursor-position reply looks like a key with modifiers (Ctrl+F3 is CSI 1 ; 5 R), so it
  // is taken as a reply only while one is awaited.
  void expectCursorPosition(bool on) { expectCursor_ = on; }

  // Longest reply kept; anything longer is typed input.
  static constexpr std::size_t kMaxReply = 512;

 private:
  void settle(Output& out);
  std::string held_;
  bool inPaste_ = false;
  bool expectCursor_ = false;
};

}  // namespace keyloom::tui
