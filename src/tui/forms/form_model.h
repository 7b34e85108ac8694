#pragma once

// A form's state apart from any terminal: which field has the focus, what a key does to it, and
// the frame of lines it shows at a given size.

#include <cstddef>
#include <string>
#include <vector>

#include "tui/forms/form.h"
#include "tui/terminal/size.h"

namespace keyloom::tui {

class FormModel {
 public:
  enum class Outcome { Continue, Done, Abort, Suspend, Back };
  // `back`: Esc that the focused field has no use for ends the form with Outcome::Back.
  explicit FormModel(std::vector<Field*> fields, bool back = false)
      : fields_(std::move(fields)), back_(back) {}

  // Tab and Down (when the field has no use for it) move to the next field, Shift+Tab and Up
  // to the previous one; Enter on the last field ends the form.
  Outcome handle(const Key& key);
  // Whether a key since the last render changed what the form shows: a key its field ignored
  // needs no redraw.
  bool needsRedraw() const { return dirty_; }
  // Lays the fields out and draws them: lines cut to the width, never more than the rows less
  // one, so the form always fits below the line it started on. A form taller than that scrolls
  // by fields to keep the focused one in view, with "more" hints above and below, and keeps
  // its help line.
  std::vector<std::string> render(Size size, ColorDepth colors);
  std::size_t focus() const { return focus_; }
  // Where the fields get pictures from while they draw.
  void setPictures(PictureSource* pictures) { pictures_ = pictures; }

 private:
  // The last field from `first` on whose lines fit in `room` rows, with a blank between fields.
  std::size_t lastFitting(const std::vector<std::vector<std::string>>& parts, std::size_t first,
                          int room) const;

  std::vector<Field*> fields_;
  bool back_ = false;
  std::size_t focus_ = 0;
  std::size_t top_ = 0;  // first field shown when the form scrolls
  bool dirty_ = true;
  PictureSource* pictures_ = nullptr;
};

}  // namespace keyloom::tui
