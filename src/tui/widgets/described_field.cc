/*
 * Puts wrapped words around another field without changing how it answers. Keys, timers and help
 * pass straight through to the inner field; layout() and frame() wrap the words for the current
 * width and give the inner field the rows left over. frame() then splices the words into the inner
 * field's lines, either after the first or after the last, while ask() prints them ahead of the
 * inner question.
 */
#include "tui/widgets/described_field.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "base/file.h"
#include "tui/drawing/theme.h"
#include "tui/drawing/wrap.h"
#include "tui/terminal/text_clean.h"

namespace keyloom::tui {
namespace {

// Descriptions are indented as options are.
constexpr std::string_view kIndent = "  ";

// One paragraph per line, each made safe to show.
std::string paragraphs(std::string_view text) {
  // Split before cleaning, since shownText would turn the line feeds into blanks.
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, (nl == std::string::npos ? text.size() : nl) - start);
    // Blank lines at the start vanish because out is still empty then, while a blank line between
    // two paragraphs is kept.
    if (!out.empty()) out += '\n';
    out += shownText(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// Words shown with a field, dimmed under its title or plain under all of it.
class DescribedField : public Field {
 public:
  enum class Place { UnderTitle, Below };
  DescribedField(std::string description, std::unique_ptr<Field> inner, Place place)
      : description_(paragraphs(description)), inner_(std::move(inner)), place_(place) {}

  void layout(const RenderContext& ctx) override {
    RenderContext inner = ctx;
    // With 24 rows and 3 lines of words the inner field gets 21; it is told at least 1 even when
    // the words fill the room.
    inner.height = std::max(1, ctx.height - static_cast<int>(lines(ctx).size()));
    inner_->layout(inner);
  }
  Reply onKey(const Key& key) override { return inner_->onKey(key); }
  // A list's typed number ends on the inner field's own timer.
  std::optional<std::chrono::milliseconds> timer() const override { return inner_->timer(); }
  Reply onTimer() override { return inner_->onTimer(); }

  std::vector<std::string> render(const RenderContext& ctx, bool focused) const override {
    return frame(ctx, focused).lines;
  }

  Frame frame(const RenderContext& ctx, bool focused) const override {
    RenderContext inner = ctx;
    std::vector<std::string> text = lines(ctx);
    // Must match the sum in layout(), or keys that depend on the room would disagree with what is
    // drawn.
    inner.height = std::max(1, ctx.height - static_cast<int>(text.size()));
    Frame out = inner_->frame(inner, focused);
    Theme theme{ctx.colors};
    std::vector<std::string> shown;
    for (const std::string& l : text) {
      shown.push_back(std::string(kIndent) + (place_ == Place::Below ? l : theme.dim(l)));
    }
    // Above, the description goes below the title, and the pictures below it move down with
    // the rest; below, it follows them.
    const int at =
        place_ == Place::Below ? static_cast<int>(out.lines.size()) : (out.lines.empty() ? 0 : 1);
    out.lines.insert(out.lines.begin() + at, shown.begin(), shown.end());
    for (PicturePlacement& p : out.pictures) {
      // With at 1 and three lines inserted, a picture on row 4 moves to row 7, and one on row 0
      // stays with the title.
      if (p.row >= at) p.row += static_cast<int>(shown.size());
    }
    return out;
  }

  std::string help() const override { return inner_->help(); }

  Status ask(LineReader& in, int out) override {
    std::string text;
    // A width of 1048576 columns in effect leaves each paragraph on one line.
    for (const std::string& l : wrapText(description_, 1 << 20)) {
      text += std::string(kIndent) + l + "\n";
    }
    if (auto st = writeAll(out, text); !st) return st;
    return inner_->ask(in, out);
  }

 private:
  std::vector<std::string> lines(const RenderContext& ctx) const {
    // The indent is added after wrapping, so 80 columns leave 78 for the words.
    return wrapText(description_, ctx.width - static_cast<int>(kIndent.size()));
  }

  std::string description_;
  std::unique_ptr<Field> inner_;
  Place place_;
};

}  // namespace

std::unique_ptr<Field> Described(std::string description, std::unique_ptr<Field> inner) {
  return std::make_unique<DescribedField>(std::move(description), std::move(inner),
                                          DescribedField::Place::UnderTitle);
}

std::unique_ptr<Field> Noted(std::string notice, std::unique_ptr<Field> inner) {
  return std::make_unique<DescribedField>(std::move(notice), std::move(inner),
                                          DescribedField::Place::Below);
}

}  // namespace keyloom::tui
