#pragma once

// What a form or one of its fields shows: its lines, and the picture boxes placed on them, so
// that pictures travel beside the text rather than inside it.

#include <string>
#include <vector>

#include "tui/drawing/picture_source.h"

namespace keyloom::tui {

struct Frame {
  std::vector<std::string> lines;
  std::vector<PicturePlacement> pictures;
  bool operator==(const Frame&) const = default;

  // The lines of `part` go below these, its pictures with them.
  void append(Frame part) {
    for (PicturePlacement& p : part.pictures) {
      p.row += static_cast<int>(lines.size());
      pictures.push_back(std::move(p));
    }
    lines.insert(lines.end(), std::make_move_iterator(part.lines.begin()),
                 std::make_move_iterator(part.lines.end()));
  }
};

}  // namespace keyloom::tui
