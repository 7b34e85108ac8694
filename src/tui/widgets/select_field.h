#pragma once

// A single-choice list: the field behind Select. A long list scrolls in a window with "more"
// hints; "/" filters it by what its rows show, and the matched characters are underlined.

#include <fmt/format.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "tui/terminal/keys.h"
#include "tui/widgets/field.h"
#include "tui/widgets/filter.h"
#include "tui/widgets/key_bindings.h"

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
  Frame frame(const RenderContext& ctx, bool focused) const override;
  std::string help() const override;
  bool takesEscape() const override { return filtering_; }
  Status ask(LineReader& in, int out) override;

  // Most options shown at once; a longer list scrolls.
  static constexpr int kMaxRows = 10;

  // Digits typed outside the filter move to the option whose key they spell; digits typed
  // with less than kDigitPause between them spell one number ("1" then "7": 17). The pause is
  // told by onTimer().
  void jumpByDigits() { digitsJump_ = true; }
  static constexpr std::chrono::milliseconds kDigitPause{1000};
  std::optional<std::chrono::milliseconds> timer() const override;
  Reply onTimer() override;

  // What the list shows beside itself about the highlighted option, when the width leaves room
  // beyond what its labels need: lines of text, then the picture of an image file.
  struct Aside {
    std::vector<std::string> lines;
    std::string picture;            // a path, or empty
    bool onlyWithPictures = false;  // left out where pictures are not shown
    // The picture made smaller rather than the field taller than the list (down to
    // kMinPictureRows), so the field keeps its height as the highlight moves.
    bool withinList = false;
  };
  using AsideFor = std::function<Aside(std::size_t option)>;
  void showAside(AsideFor aside) { aside_ = std::move(aside); }
  // The narrowest aside worth showing, and the picture's box in cells.
  static constexpr int kAsideMinWidth = 24;
  static constexpr int kPictureCols = 20;
  static constexpr int kPictureRows = 10;
  static constexpr int kMinPictureRows = 4;
  // Columns the list's rows take ("> " and the widest label), so where an aside may begin.
  int listWidth() const { return 2 + widestLabel_; }

  // Keys that end the list with an action on the highlighted option instead of choosing it (a
  // Delete that asks to remove it), on the options `offered` accepts; the help line shows
  // `hint` while the highlight is on one of them. `taken(i)` hears the action's option; the
  // bound variable holds its value as well. In line mode the answer is `word` followed by the
  // option's key ("d 5", blanks between optional), and `lineHint` is printed under the options;
  // `refused(i)`, when given, says why the answer is not taken on an option not offered ("key 6
  // is free: nothing to remove").
  struct ActionKeys {
    std::vector<Key> keys;
    Hint hint;
    std::string word;
    std::string lineHint;
    std::function<bool(std::size_t)> offered;
    std::function<void(std::size_t)> taken;
    // In line mode, what may follow the option's key ("m 5 12": "12", or empty); the answer
    // counts only when this accepts it. Unset: nothing may follow.
    std::function<bool(std::size_t, std::string_view)> more = nullptr;
    std::function<std::string(std::size_t)> refused = nullptr;
  };
  void addAction(ActionKeys action);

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
  int asideWidth(const RenderContext& ctx) const;
  // The highlighted option's aside where the room shows one.
  std::optional<Aside> shownAside(const RenderContext& ctx) const;
  // The aside's text, wrapped to its width.
  std::vector<std::string> asideText(const Aside& aside, int width) const;
  // The cells of the aside's picture below `textRows` of its text, beside a list of
  // `listRows` lines; none where there is no room.
  std::optional<PictureBox> asidePicture(const RenderContext& ctx, const Aside& aside, int textRows,
                                         std::size_t listRows) const;
  void addAside(const RenderContext& ctx, Frame& frame) const;
  void jumpTo(std::string_view digit);
  bool digitsJump() const { return digitsJump_; }
  void follow();                 // the window follows the highlight, in the room last told
  void moveTo(std::size_t pos);  // position among the matches
  std::size_t position() const;  // of the highlight among the matches

  std::string title_;
  std::vector<std::string> labels_;
  std::vector<std::string> keys_;
  std::function<void(std::size_t)> choose_;
  std::size_t cur_ = 0;
  std::vector<std::string> visible_;  // each label as its row shows it (cut to the width)
  std::vector<bool> cut_;             // whether the row ends in "…"
  int labelRoom_ = -1;                // columns the visible labels were cut to
  std::vector<std::size_t> matches_;
  std::vector<std::vector<MatchSpan>> spans_;  // of each match, in its visible label
  std::string filter_;
  bool filtering_ = false;
  RenderContext ctx_;       // the room last told
  std::size_t offset_ = 0;  // first option shown
  std::size_t page_ = kMaxRows;
  AsideFor aside_;
  int widestLabel_ = 0;
  std::vector<ActionKeys> actions_;
  bool offers(const ActionKeys& a, std::size_t i) const { return a.offered && a.offered(i); }
  // A line answer of an action's word and an option's key, offered or not.
  struct ActionAnswer {
    const ActionKeys* action;
    std::size_t option;
    bool offered;  // the action is for this option, and what follows its key was accepted
  };
  std::optional<ActionAnswer> actionAnswer(std::string_view a) const;
  bool digitsJump_ = false;
  std::string digits_;  // typed so far, until the pause
};

// The list for `options` bound to `bound`, as Select builds it: the highlight on the first
// option whose value equals `bound` (else the first).
template <class T>
std::unique_ptr<SelectField> makeSelectField(std::string title, std::vector<Option<T>> options,
                                             T& bound) {
  std::vector<std::string> labels;
  labels.reserve(options.size());
  std::size_t initial = 0;
  bool found = false;
  for (std::size_t i = 0; i < options.size(); ++i) {
    labels.push_back(options[i].label);
    if (!found && options[i].value == bound) {
      initial = i;
      found = true;
    }
  }
  // A list of numbers is answered by the number itself in plain mode (a key slot by its
  // number, not by its place in the list), as long as no number repeats.
  std::vector<std::string> keys;
  if constexpr (std::is_same_v<T, std::int64_t>) {
    std::set<T> seen;
    for (const Option<T>& o : options) {
      if (!seen.insert(o.value).second) {
        keys.clear();
        break;
      }
      keys.push_back(fmt::format("{}", o.value));
    }
  }
  auto values = std::make_shared<std::vector<Option<T>>>(std::move(options));
  return std::make_unique<SelectField>(
      std::move(title), std::move(labels), initial,
      [values, &bound](std::size_t i) { bound = (*values)[i].value; }, std::move(keys));
}

}  // namespace keyloom::tui
