/*
 * Turns a frame's picture boxes into lines of text and, where the terminal has a picture protocol,
 * draws over them. prepare() builds one entry per box from the cache, an error or blank room, and
 * starts a decoding job when one is needed; step() moves that job's result into the cache for a
 * later prepare(). A protocol picture leaves a mark in its first line, which beforeUpdate()
 * removes and turns into a position in next_. A frame therefore goes through prepare(), box(),
 * beforeUpdate(), the text update and afterUpdate(), in that order.
 */
#include "tui/forms/pictures.h"

#include <fmt/format.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cmath>

#include "image/file.h"
#include "tui/drawing/picture_half_blocks.h"
#include "tui/drawing/picture_protocols.h"
#include "tui/drawing/screen.h"
#include "tui/drawing/width.h"

namespace keyloom::tui {
namespace {

// A mark is an APC the terminal would ignore, taking no column; it never reaches the terminal.
constexpr std::string_view kMarkStart = "\x1b_keyloom-picture:";
constexpr std::string_view kMarkEnd = "\x1b\\";

std::vector<std::string> blank(int cols, int rows) {
  return std::vector<std::string>(static_cast<std::size_t>(std::max(0, rows)),
                                  std::string(static_cast<std::size_t>(std::max(0, cols)), ' '));
}

// Not cut to the box: the aside has the room.
std::vector<std::string> noPreview(const Error& e) {
  std::string why = e.message();
  if (why.starts_with(": ")) why.erase(0, 2);
  return {"no preview: " + why};
}

}  // namespace

// env_ is declared before probe_, so it is copied before env is moved from. Swapping the two
// members would copy a moved-from value.
Pictures::Pictures(PictureEnvironment env) : env_(env), probe_(std::move(env)) {}
Pictures::~Pictures() = default;

// Half blocks stack two pixels in a cell, so 10 by 4 cells give 10 by 8 pixels. With cells of 8 by
// 17, 4 rows are 68 pixels high, which Sixel trims to 66.
image::Box Pictures::pixelBox(PictureKind kind, int cols, int rows) const {
  if (isHalfBlocks(kind)) return {cols, rows * 2};
  int height = rows * cell_.height;
  // Sixel draws bands of six rows: the last band must not reach below the box.
  if (kind == PictureKind::Sixel) height -= height % 6;
  return {cols * cell_.width, height};
}

// A key keeps its id until clear() empties the table. The counter is not reset there, so later
// pictures get fresh numbers.
std::uint32_t Pictures::kittyId(const image::Key& key) {
  for (const auto& [k, id] : kittyIds_) {
    if (k == key) return id;
  }
  kittyIds_.emplace_back(key, nextKittyId_);
  return nextKittyId_++;
}

void Pictures::prepare(const std::vector<PictureBox>& boxes) {
  std::vector<Prepared> frame;
  frame.reserve(boxes.size());
  // The size is read before the push, so the first box gets index 0, the second 1: their places in
  // frame_, which the marks refer to.
  for (const PictureBox& b : boxes) frame.push_back(prepared(b, frame.size()));
  frame_ = std::move(frame);
}

// An entry without lines takes no room: an empty box, or a terminal that shows only text. There is
// one job at a time, so a second undecoded box replaces the first one's job, and the first is
// opened again by a later prepare().
Pictures::Prepared Pictures::prepared(const PictureBox& b, std::size_t index) {
  Prepared p{b, {}, std::nullopt};
  if (b.cols <= 0 || b.rows <= 0) return p;
  const std::optional<PictureKind> kind = probe_.kind();
  if (!kind) {
    // Room kept while the terminal is asked.
    wanted_ = true;
    p.lines = blank(b.cols, b.rows);
    return p;
  }
  if (*kind == PictureKind::Text) return p;
  const image::Box px = pixelBox(*kind, b.cols, b.rows);
  auto key = image::keyOf(b.path, px);
  if (!key) {
    p.lines = noPreview(key.error());
    return p;
  }
  // The cache holds failures as well as pictures, so a file that could not be decoded is not tried
  // again while its entry lasts.
  if (const Result<image::Rgba>* hit = cache_.find(*key)) {
    if (!*hit) {
      p.lines = noPreview(hit->error());
      return p;
    }
    shown(p, **hit, *key, *kind, index);
    return p;
  }
  // A job for the same key is left alone, so its decoding goes on from one frame to the next.
  if (!job_ || !(job_->key == *key)) {
    auto decoder = image::Decoder::open(b.path, px);
    if (!decoder) {
      cache_.put(*key, fail(decoder.error()));
      p.lines = noPreview(decoder.error());
      return p;
    }
    job_ = std::make_unique<Job>(Job{*key, std::move(*decoder)});
  }
  p.lines = blank(b.cols, b.rows);
  return p;
}

std::vector<std::string> Pictures::box(const std::string& path, int cols, int rows) const {
  const PictureBox wanted{path, cols, rows};
  for (const Prepared& p : frame_) {
    if (p.box == wanted) return p.lines;
  }
  // Not made ready for this frame: room, as while a picture decodes.
  if (cols <= 0 || rows <= 0 || probe_.kind() == PictureKind::Text) return {};
  return blank(cols, rows);
}

// Half blocks are finished text. The other kinds get blank cells for the text update to write,
// with a mark for the drawing that follows. prepared() has already turned away boxes without
// columns or rows, which the clamps below rely on.
void Pictures::shown(Prepared& p, const image::Rgba& img, const image::Key& key, PictureKind kind,
                     std::size_t index) const {
  const int cols = p.box.cols;
  const int rows = p.box.rows;
  if (isHalfBlocks(kind)) {
    p.lines = halfBlocks(img, cols, rows, kind);
    return;
  }
  // The cells the picture takes at its proportions.
  const PixelSize fitted = fitWithin({img.width, img.height}, {key.box.width, key.box.height});
  // A picture fitted to 160 by 80 pixels, in cells of 8 by 16, takes 20 columns and 5 rows. The
  // lower bound of 1 keeps a very flat picture visible and makes sure there is a first line to
  // carry the mark.
  const int pc = std::clamp(
      static_cast<int>(std::lround(static_cast<double>(fitted.width) / cell_.width)), 1, cols);
  const int pr = std::clamp(
      static_cast<int>(std::lround(static_cast<double>(fitted.height) / cell_.height)), 1, rows);
  p.lines = blank(pc, pr);
  p.lines[0] = fmt::format("{}{}{}", kMarkStart, index, kMarkEnd) + p.lines[0];
  p.mark = Mark{key, pc, pr};
}

std::string Pictures::queries(int out, const Screen& screen) {
  if (!wanted_ || probe_.kind() || probe_.asking()) return "";
  struct winsize ws {};
  bool cellKnown = false;
  // Terminals may report their rows and columns but leave the pixel sizes at 0, hence the check of
  // all four.
  if (::ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 && ws.ws_xpixel > 0 &&
      ws.ws_ypixel > 0) {
    cell_ = {ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
    cellKnown = cell_.known();
    if (!cellKnown) cell_ = kDefaultCell;
  }
  const std::string ask = probe_.queries(cellKnown);
  if (ask.empty()) return ask;
  std::string row;
  if (screen.cursorRow() == screen.rows()) {
    // Parked on the empty row below the form: whatever the query left there goes.
    row =
        "\x1b"
        "7\r\x1b[K\x1b"
        "8";
  } else if (screen.cursorRow() >= 0 && screen.cursorRow() < screen.rows()) {
    row =
        "\x1b"
        "7\r\x1b[K" +
        screen.drawn()[static_cast<std::size_t>(screen.cursorRow())] +
        "\x1b"
        "8";
  }
  // ESC 7 saves the cursor and ESC 8 brings it back, so text left by the query does not move it,
  // and `row` then repairs the row it started on.
  return "\x1b"
         "7\x1b[?7l" +
         ask +
         "\x1b[?7h\x1b"
         "8" +
         row;
}

bool Pictures::onReply(const TerminalReply& reply) {
  const bool settled = probe_.onReply(reply);
  // A cell size the terminal reports itself replaces the one worked out from the window.
  if (probe_.cell().known()) cell_ = probe_.cell();
  return settled;
}

bool Pictures::step(std::chrono::nanoseconds budget) {
  if (!job_) return false;
  Result<bool> done = job_->decoder->advance(budget);
  // Not finished within the budget: the job stays for the next slice. Success and failure both end
  // it and return true, since either changes what the next prepare() gives.
  if (done && !*done) return false;
  if (done) {
    cache_.put(job_->key, job_->decoder->take());
  } else {
    cache_.put(job_->key, fail(done.error()));
  }
  job_.reset();
  return true;
}

std::string Pictures::beforeUpdate(std::vector<std::string>& lines, int cols,
                                   const Screen& screen) {
  next_.clear();
  for (std::size_t r = 0; r < lines.size(); ++r) {
    std::string& line = lines[r];
    for (std::size_t at; (at = line.find(kMarkStart)) != std::string::npos;) {
      const std::size_t end = line.find(kMarkEnd, at);
      if (end == std::string::npos) {
        line.erase(at);
        break;
      }
      const std::string number = line.substr(at + kMarkStart.size(), end - at - kMarkStart.size());
      // The mark is removed before its number is read, so the search moves on even when the number
      // turns out to be unusable.
      line.erase(at, end + kMarkEnd.size() - at);
      std::size_t index = 0;
      try {
        index = std::stoul(number);
      } catch (...) {
        continue;
      }
      if (index >= frame_.size() || !frame_[index].mark) continue;
      const Mark& m = *frame_[index].mark;
      // With the mark gone, `at` is where the picture begins in the line, and the width of the
      // text before it is the column. At column 70, a picture 12 columns wide is left out of an 80
      // column window.
      const int col = displayWidth(std::string_view(line).substr(0, at));
      // Only wholly within the form's rows and the window's columns.
      if (col + m.cols > cols || r + static_cast<std::size_t>(m.rows) > lines.size()) continue;
      next_.push_back({m.key, static_cast<int>(r), col, m.cols, m.rows});
    }
  }
  std::string out;
  for (const Placed& p : placed_) {
    // Position and size are part of the comparison, so a picture that moved is erased at its old
    // place and drawn anew by afterUpdate().
    if (std::find(next_.begin(), next_.end(), p) == next_.end()) out += eraseAt(screen, p);
  }
  std::erase_if(placed_, [&](const Placed& p) {
    return std::find(next_.begin(), next_.end(), p) == next_.end();
  });
  return out;
}

// Needs beforeUpdate() first for each frame: next_ is used up here, and a second call would forget
// what is on the screen. `screen` must already stand as the text update left it, since the moves
// start from its cursor row.
std::string Pictures::afterUpdate(const Screen& screen, bool rowsRewritten) {
  std::string out;
  for (const Placed& p : next_) {
    const bool there = std::find(placed_.begin(), placed_.end(), p) != placed_.end();
    if (there && !rowsRewritten) continue;
    out += drawAt(screen, p);
  }
  placed_ = std::move(next_);
  next_.clear();
  return out;
}

std::string Pictures::clear(const Screen& screen) {
  std::string out;
  // Erasing comes before the tables are emptied: for kitty it looks up the ids, and an empty table
  // would hand out new ones.
  for (const Placed& p : placed_) out += eraseAt(screen, p);
  placed_.clear();
  for (std::uint32_t id : transmitted_) out += kittyDelete(id);
  transmitted_.clear();
  kittyIds_.clear();
  return out;
}

namespace {

// Saves the cursor, moves to `row` (counted from the form's first) and `col` from where the
// screen left it, without a line feed that could scroll.
std::string goTo(const Screen& screen, int row, int col) {
  std::string out =
      "\x1b"
      "7";
  // From row 5 to row 2 this moves up 3. A distance of 0 writes nothing, because terminals take a
  // count of 0 as 1; columns count from 1.
  const int d = row - screen.cursorRow();
  if (d > 0) out += fmt::format("\x1b[{}B", d);
  if (d < 0) out += fmt::format("\x1b[{}A", -d);
  return out + fmt::format("\x1b[{}G", col + 1);
}

constexpr std::string_view kBack =
    "\x1b"
    "8";

}  // namespace

// Kitty removes a picture by its id, wherever the cursor is; the other kinds are overwritten with
// blanks. The id stays in transmitted_, so placing the picture again does not send its pixels
// again.
std::string Pictures::eraseAt(const Screen& screen, const Placed& p) {
  const std::optional<PictureKind> kind = probe_.kind();
  if (kind == PictureKind::Kitty) return kittyUnplace(kittyId(p.key));
  return goTo(screen, p.row, p.col) + blankCells(p.cols, p.rows) + std::string(kBack);
}

std::string Pictures::drawAt(const Screen& screen, const Placed& p) {
  const Result<image::Rgba>* hit = cache_.find(p.key);
  if (hit == nullptr || !*hit) return "";
  const image::Rgba& img = **hit;
  const std::optional<PictureKind> kind = probe_.kind();
  std::string payload;
  if (kind == PictureKind::Kitty) {
    const std::uint32_t id = kittyId(p.key);
    if (std::find(transmitted_.begin(), transmitted_.end(), id) == transmitted_.end()) {
      payload += kittyTransmit(img, id);
      transmitted_.push_back(id);
    }
    payload += kittyPlace(id, p.cols, p.rows);
  } else if (kind == PictureKind::Sixel) {
    const PixelSize size =
        fitWithin({img.width, img.height}, {p.cols * cell_.width, p.rows * cell_.height});
    // Whole bands of six again: a height of 80 becomes 78, and 4 becomes 6, so that at least one
    // band is drawn.
    PixelSize banded = size;
    banded.height = std::max(6, size.height - size.height % 6);
    payload = sixelPicture(scaled(img, banded));
  } else if (kind == PictureKind::Iterm) {
    // This protocol is sent the bytes of the file rather than the decoded pixels, read up to 1 MiB
    // at a time. A failed read draws nothing.
    auto file = image::ImageFile::open(p.key.path, image::kMaxFileBytes);
    if (!file) return "";
    std::string bytes;
    for (;;) {
      auto done = file->readSome(bytes, 1 << 20);
      if (!done) return "";
      if (*done) break;
    }
    payload = itermPicture(bytes, p.cols, p.rows);
  } else {
    return "";
  }
  // The cursor returns to where the text update left it, so the row the screen remembers stays
  // true.
  return goTo(screen, p.row, p.col) + payload + std::string(kBack);
}

}  // namespace keyloom::tui
