/*
 * Settles how pictures are shown, from the environment where that decides and otherwise from the
 * terminal's replies. If the constructor leaves the kind unset, queries() hands out the escape
 * sequences once, onReply() collects the answers, and the device-attributes reply or timeout()
 * makes the choice. Once set, the kind does not change.
 */
#include "tui/drawing/picture_probe.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/environment.h"
#include "tui/drawing/picture_kitty.h"

namespace keyloom::tui {

PictureEnvironment PictureEnvironment::current(ColorDepth depth, bool lineMode) {
  PictureEnvironment e;
  e.termProgram = environmentValue("TERM_PROGRAM");
  e.colorterm = environmentValue("COLORTERM");
  const std::string_view term = environmentValue("TERM");
  e.tmux =
      !environmentValue("TMUX").empty() || term.starts_with("tmux") || term.starts_with("screen");
  e.console = term == "linux";
  e.noColor = !environmentValue("NO_COLOR").empty();
  e.lineMode = lineMode;
  e.depth = depth;
  return e;
}

PictureKind halfBlocksFor(const PictureEnvironment& env) {
  // Depth is tested first, so COLORTERM can raise 256 colours to 24-bit but cannot bring colour to
  // a terminal of another depth.
  if (env.depth != ColorDepth::Colors256) return PictureKind::Text;
  if (env.colorterm == "truecolor" || env.colorterm == "24bit") return PictureKind::HalfBlocks24;
  return PictureKind::HalfBlocks256;
}

PictureProbe::PictureProbe(PictureEnvironment env) : env_(std::move(env)) {
  // Half blocks are colour, and line mode draws nothing.
  if (env_.lineMode || env_.noColor) {
    kind_ = PictureKind::Text;
  } else if (env_.tmux) {
    // tmux passes graphics escapes on only when told to, which is off by default.
    kind_ = halfBlocksFor(env_);
  } else if (env_.termProgram == "iTerm.app" || env_.termProgram == "WezTerm") {
    // The tmux test comes before this one, so a TERM_PROGRAM seen inside tmux does not select
    // inline images.
    kind_ = PictureKind::Iterm;
  } else if (env_.console) {
    // The Linux console knows no graphics and would print the kitty query as text.
    kind_ = halfBlocksFor(env_);
  }
}

std::string PictureProbe::queries(bool cellKnown) {
  if (kind_ || asked_) return "";
  asked_ = true;
  asking_ = true;
  std::string out = kittyQuery();
  if (!cellKnown) out += "\x1b[16t";
  return out + "\x1b[c";
}

bool PictureProbe::onReply(const TerminalReply& r) {
  switch (r.kind) {
    case TerminalReply::Kind::Graphics:
      if (r.body.find("i=" + std::to_string(kKittyQueryId)) != std::string::npos &&
          r.body.find(";OK") != std::string::npos) {
        kitty_ = true;
      }
      return false;
    case TerminalReply::Kind::CellSize:
      if (r.params.size() >= 2 && r.params[0] > 0 && r.params[1] > 0) {
        // The reply gives height before width, hence the swap. A missing or zero size leaves cell_
        // unchanged.
        cell_ = {r.params[1], r.params[0]};
      }
      return false;
    case TerminalReply::Kind::DeviceAttributes: {
      if (kind_) return false;
      asking_ = false;
      // The first parameter is the terminal's class, not a feature, so it is skipped: 62;4 reports
      // sixel, a lone 4 does not. The empty check keeps the start from passing end().
      const bool sixel = std::find(r.params.begin() + (r.params.empty() ? 0 : 1), r.params.end(),
                                   4) != r.params.end();
      // Kitty wins over sixel when both are reported. A graphics reply arriving after this point
      // still sets kitty_ but no longer alters the kind.
      kind_ = kitty_ ? PictureKind::Kitty : sixel ? PictureKind::Sixel : halfBlocksFor(env_);
      return true;
    }
    case TerminalReply::Kind::CursorPosition:
      return false;
  }
  return false;
}

void PictureProbe::timeout() {
  if (kind_) return;
  asking_ = false;
  // Sixel is no candidate here, because only the device-attributes reply reveals it.
  kind_ = kitty_ ? PictureKind::Kitty : halfBlocksFor(env_);
}

}  // namespace keyloom::tui
