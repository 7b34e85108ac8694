#pragma once

// Which way pictures reach this terminal: what the environment says at once (line mode,
// NO_COLOR, tmux, TERM_PROGRAM), else what the terminal answers to the kitty graphics query
// followed by the device-attributes query. Every terminal answers the second, so a kitty
// answer missing before it means "no kitty" without waiting for a timeout.

#include <optional>
#include <string>

#include "tui/drawing/picture.h"
#include "tui/drawing/style.h"
#include "tui/terminal/reply_filter.h"

namespace keyloom::tui {

struct PictureEnvironment {
  std::string termProgram;  // TERM_PROGRAM
  std::string colorterm;    // COLORTERM
  bool tmux = false;        // TMUX set, or TERM naming tmux or screen
  bool console = false;     // TERM=linux
  bool noColor = false;     // NO_COLOR set and not empty
  bool lineMode = false;    // forms asked line by line
  ColorDepth depth = ColorDepth::None;
  // Read from the process's environment.
  static PictureEnvironment current(ColorDepth depth, bool lineMode);
};

// Half blocks at the best depth the terminal shows, or text when it shows fewer than 256.
PictureKind halfBlocksFor(const PictureEnvironment& env);

class PictureProbe {
 public:
  explicit PictureProbe(PictureEnvironment env);

  // Known without asking (or after the answers).
  std::optional<PictureKind> kind() const { return kind_; }
  // Whether the queries have gone out and their answer is awaited.
  bool asking() const { return asking_; }
  // The queries, once: kitty's, the cell size in pixels when `cellKnown` is false, then the
  // device attributes. Empty when nothing is to be asked.
  std::string queries(bool cellKnown);
  // Takes a reply; true when it settled the kind.
  bool onReply(const TerminalReply& r);
  // No answer came in time: settles on what is known.
  void timeout();
  // The cell size a CSI 16 t reply told, if any.
  CellPixels cell() const { return cell_; }

 private:
  PictureEnvironment env_;
  std::optional<PictureKind> kind_;
  bool asked_ = false;
  bool asking_ = false;
  bool kitty_ = false;
  CellPixels cell_;
};

}  // namespace keyloom::tui
