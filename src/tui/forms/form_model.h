#pragma once

// A form's state apart from any terminal: which field has the focus, what a key does to it,
// the room each field has at the window's size, and the frame of lines it shows. Only keys,
// timers and resizes change it; computing a frame changes nothing.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tui/drawing/style.h"
#include "tui/terminal/size.h"
#include "tui/widgets/field.h"

namespace keyloom::tui {

class FormModel {
 public:
  enum class Outcome { Continue, Done, Abort, Suspend, Back };
  // `back`: Esc that the focused field has no use for ends the form with Outcome::Back.
  explicit FormModel(std::vector<Field*> fields, Size size = {},
                     ColorDepth colors = ColorDepth::None, bool back = false);
  FormModel(std::vector<Field*> fields, bool back) : FormModel(std::move(fields), {}, {}, back) {}

  // Where the fields get pictures from while they draw.
  void setPictures(PictureSource* pictures) {
    pictures_ = pictures;
    relayout();
  }

  // The window changed size: every field is laid out again.
  void resize(Size size);
  Size size() const { return size_; }

  // Tab and Down (when the field has no use for it) move to the next field, Shift+Tab and Up
  // to the previous one; Enter on the last field ends the form.
  Outcome handle(const Key& key);
  // The focused field's timer (see Field::timer) after the last key, and its end.
  std::optional<std::chrono::milliseconds> timer() const;
  void onTimer();

  // Whether anything changed what the form shows since markDrawn(): a key its field ignored
  // needs no redraw.
  bool needsRedraw() const { return dirty_; }
  void markDrawn() { dirty_ = false; }

  // The frame: lines cut to the width, never more than the rows less one, so the form always
  // fits below the line it started on. A form taller than that scrolls by fields to keep the
  // focused one in view, with "more" hints above and below, and keeps its help line.
  std::vector<std::string> render() const { return frame().lines; }
  // The same lines with the pictures placed on them.
  Frame frame() const;
  std::size_t focus() const { return focus_; }

 private:
  // The room of every field and the first field shown, for the size and the focus.
  void relayout();
  std::vector<Frame> parts() const;
  // The last field from `first` on whose lines fit in `room` rows, with a blank between fields.
  std::size_t lastFitting(const std::vector<Frame>& parts, std::size_t first, int room) const;
  bool scrolls(const std::vector<Frame>& parts) const;

  std::vector<Field*> fields_;
  Size size_;
  ColorDepth colors_;
  bool back_ = false;
  PictureSource* pictures_ = nullptr;
  std::vector<RenderContext> rooms_;  // of each field
  std::size_t focus_ = 0;
  std::size_t top_ = 0;  // first field shown when the form scrolls
  bool dirty_ = true;
};

}  // namespace keyloom::tui
