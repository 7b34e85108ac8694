#pragma once

// A single-choice list: the field behind Select. A long list scrolls in a window with "more"
// hints; "/" filters it.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tui/form.h"

namespace keyloom::tui {

class SelectField : public Field {
 public:
  // `choose(i)` writes option i's value to the bound variable. `keys` are what a plain answer
  // may type for each option besides its label (their numbers from 1 when not given).
  SelectField(std::string title, std::vector<std::string> labels, std::size_t initial,
              std::function<void(std::size_t)> choose, std::vector<std::string> keys = {});
  void layout(const RenderContext& ctx) override;
  Reply onKey(const Key& key) override;
  std::vector<std::string> render(const RenderContext& ctx, bool focused) const override;
  std::string help() const override;
  Status ask(LineReader& in, int out) override;

  // Most options shown at once; a longer list scrolls.
  static constexpr int kMaxRows = 10;

  std::size_t highlighted() const { return cur_; }
  const std::string& filter() const { return filter_; }
  bool filtering() const { return filtering_; }

 private:
  // The list's window: how many options it shows, whether it scrolls, and the first shown.
  struct Window {
    std::size_t rows = 0;
    bool scrolls = false;
    std::size_t first = 0;
  };
  Window window(const RenderContext& ctx) const;
  std::size_t firstShown(std::size_t rows) const;  // keeps the highlight in view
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
  RenderContext ctx_;       // from the last layout
  std::size_t offset_ = 0;  // first option shown
  std::size_t page_ = kMaxRows;
};

}  // namespace keyloom::tui
