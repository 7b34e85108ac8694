#include "wizard/green.h"

namespace keyloom::wizard {

const char* greenOn(tui::ColorDepth colors, tui::Background background) {
  if (background != tui::Background::Light) return "10";
  return colors == tui::ColorDepth::Colors256 ? "28" : "4";
}

}  // namespace keyloom::wizard
