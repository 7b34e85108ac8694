#pragma once

// The three field kinds behind Select, Input and Confirm. They never touch a terminal: keys
// go in, lines come out, so every behaviour is testable on its own.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tui/form.h"

namespace keyloom::tui {

// Escape sequences the fields wrap their texts in.
struct Theme {
  bool color = false;
  std::string title(std::string_view s) const;
  std::string accent(std::string_view s) const;  // the highlighted option
  std::string dim(std::string_view s) const;
  std::string cursor(std::string_view s) const;  // the input's cursor cell
};

class SelectField : public Field {
 public:
  // `choose(i)` writes option i's value to the bound variable. `keys` are what a plain answer
  // may type for each option besides its label (their numbers from 1 when not given).
  SelectField(std::string title, std::vector<std::string> labels, std::size_t initial,
              std::function<void(std::size_t)> choose, std::vector<std::string> keys = {});
  Reply onKey(const Key& key) override;
  std::vector<std::string> render(const RenderContext& ctx, bool focused) override;
  std::string help() const override;
  Status ask(LineReader& in, int out) override;

  // Most options shown at once; a longer list scrolls.
  static constexpr int kMaxRows = 10;

  std::size_t highlighted() const { return cur_; }
  const std::string& filter() const { return filter_; }
  bool filtering() const { return filtering_; }

 private:
  void refilter();
  void moveTo(std::size_t pos);  // position among the matches
  std::size_t position() const;  // of the highlight among the matches

  std::string title_;
  std::vector<std::string> labels_;
  std::vector<std::string> keys_;
  std::function<void(std::size_t)> choose_;
  std::size_t cur_ = 0;
  std::vector<std::size_t> matches_;
  std::string filter_;
  bool filtering_ = false;
  std::size_t offset_ = 0;
  int page_ = kMaxRows;
};

class InputField : public Field {
 public:
  InputField(std::string title, std::string placeholder, std::string& bound);
  Reply onKey(const Key& key) override;
  std::vector<std::string> render(const RenderContext& ctx, bool focused) override;
  std::string help() const override;
  Status ask(LineReader& in, int out) override;

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }  // a byte offset on a character boundary

 private:
  void set(std::string text, std::size_t cursor);

  std::string title_;
  std::string placeholder_;
  std::string& bound_;
  std::string text_;
  std::size_t cursor_ = 0;
  int scroll_ = 0;  // first column shown
};

class ConfirmField : public Field {
 public:
  ConfirmField(std::string title, bool& bound);
  Reply onKey(const Key& key) override;
  std::vector<std::string> render(const RenderContext& ctx, bool focused) override;
  std::string help() const override;
  Status ask(LineReader& in, int out) override;

 private:
  std::string title_;
  bool& bound_;
};

}  // namespace keyloom::tui
