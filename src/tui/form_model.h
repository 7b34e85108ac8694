#pragma once

// A form's state apart from any terminal: which field has the focus, what a key does to it, and
// the frame of lines it shows at a given size.

#include <cstddef>
#include <string>
#include <vector>

#include "tui/form.h"
#include "tui/size.h"

namespace keyloom::tui {

class FormModel {
 public:
  enum class Outcome { Continue, Done, Abort, Suspend };
  explicit FormModel(std::vector<Field*> fields) : fields_(std::move(fields)) {}

  Outcome handle(const Key& key);
  // Lines cut to the width, never more than the rows less one, so the form always fits below
  // the line it started on.
  std::vector<std::string> render(Size size, bool color);
  std::size_t focus() const { return focus_; }

 private:
  std::vector<Field*> fields_;
  std::size_t focus_ = 0;
};

}  // namespace keyloom::tui
