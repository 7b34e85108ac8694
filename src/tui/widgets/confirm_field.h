/*
 * Declares a form field that edits a bool owned by its caller, through keys or typed lines.
 */
#pragma once

// Yes or No: the field behind Confirm.

#include <string>
#include <vector>

#include "tui/widgets/field.h"

namespace keyloom::tui {

class ConfirmField : public Field {
 public:
  ConfirmField(std::string title, bool& bound);
  void layout(const RenderContext&) override {}
  Reply onKey(const Key& key) override;
  std::vector<std::string> render(const RenderContext& ctx, bool focused) const override;
  std::string help() const override;
  Status ask(LineReader& in, int out) override;

 private:
  std::string title_;
  // Must outlive the field. A toggle writes it at once, before the answer is confirmed.
  bool& bound_;
};

}  // namespace keyloom::tui
