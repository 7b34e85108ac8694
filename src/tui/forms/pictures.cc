/*
 * Supplies the cells that stand for pictures in a form, decodes the images in slices and builds
 * the escape sequences that draw over those cells. prepare() rebuilds ready_ from a frame's
 * placements, and cells() answers from it while fields draw. made() starts a decoding job that
 * step() advances until the result lands in cache_, where the next prepare() finds it. Around a
 * screen update, beforeUpdate() comes first and afterUpdate() second, with next_ carrying the
 * wanted pictures between them.
 */
#include "tui/forms/pictures.h"

#include <fmt/format.h>
#include <sys/ioctl.h>

#include <algorithm>

#include "tui/drawing/screen.h"

namespace keyloom::tui {
namespace {

// Not cut to the box: the aside has the room.
PictureCells noPreview(const Error& e) {
  std::string why = e.message();
  if (why.starts_with(": ")) why.erase(0, 2);
  return {{"no preview: " + why}};
}

}  // namespace

// Members initialise in declaration order, so env_ has to be declared ahead of probe_; otherwise
// it would copy an already moved-from env.
Pictures::Pictures(PictureEnvironment env) : env_(env), probe_(std::move(env)) {}
Pictures::~Pictures() = default;

// Null until the probe knows the kind, so callers check for it. Once made, the protocol is kept.
PictureProtocol* Pictures::protocol() {
  if (!protocol_ && probe_.kind()) protocol_ = protocolFor(*probe_.kind());
  return protocol_.get();
}

PictureCells Pictures::cells(const PictureBox& box) const {
  for (const Ready& r : ready_) {
    if (r.box == box) return r.cells;
  }
  // Not made ready yet: room, as while a picture decodes.
  if (box.cols <= 0 || box.rows <= 0 || probe_.kind() == PictureKind::Text) return {};
  return {blankLines(box.cols, box.rows)};
}

// Returns true when some placement was laid out with cells other than the ones now ready, so that
// frame is out of date. The new list is built aside because made() looks in the old ready_ for
// cells to reuse. Boxes no longer placed drop out.
bool Pictures::prepare(const std::vector<PicturePlacement>& placed) {
  std::vector<Ready> ready;
  bool changed = false;
  for (const PicturePlacement& p : placed) {
    auto same = [&](const Ready& r) { return r.box == p.box; };
    if (std::find_if(ready.begin(), ready.end(), same) == ready.end()) ready.push_back(made(p.box));
    changed |= std::find_if(ready.begin(), ready.end(), same)->cells != p.cells;
  }
  ready_ = std::move(ready);
  return changed;
}

Pictures::Ready Pictures::made(const PictureBox& b) {
  Ready r{b, {}, std::nullopt};
  if (b.cols <= 0 || b.rows <= 0) return r;
  if (!probe_.kind()) {
    // Room kept while the terminal is asked.
    wanted_ = true;
    r.cells = {blankLines(b.cols, b.rows)};
    return r;
  }
  PictureProtocol* way = protocol();
  if (way == nullptr) return r;
  auto key = image::keyOf(b.path, way->pixels(b.cols, b.rows, cell_));
  if (!key) {
    r.cells = noPreview(key.error());
    return r;
  }
  // Failures are cached as well, so a picture that cannot be decoded is not tried again on each
  // frame.
  if (const Result<image::Rgba>* hit = cache_.find(*key)) {
    if (!*hit) {
      r.cells = noPreview(hit->error());
      return r;
    }
    // What the last frame showed of the same result is not made again.
    auto before = std::find_if(ready_.begin(), ready_.end(), [&](const Ready& last) {
      return last.box == b && last.key == *key;
    });
    r.cells = before != ready_.end() ? before->cells : way->cells(**hit, b.cols, b.rows, cell_);
    // Set only when there is a decoded image; beforeUpdate() passes over entries without a key.
    r.key = *key;
    return r;
  }
  // A job already working on this key goes on, keeping its progress from frame to frame.
  if (!job_ || !(job_->key == *key)) {
    auto decoder = image::Decoder::open(b.path, key->box);
    if (!decoder) {
      cache_.put(*key, fail(decoder.error()));
      r.cells = noPreview(decoder.error());
      return r;
    }
    job_ = std::make_unique<Job>(Job{*key, std::move(*decoder)});
  }
  r.cells = {blankLines(b.cols, b.rows)};
  return r;
}

std::string Pictures::queries(int out, const Screen& screen) {
  if (!wanted_ || probe_.kind() || probe_.asking()) return "";
  struct winsize ws {};
  bool cellKnown = false;
  // Pixel sizes of 0 mean the terminal does not report them, and the probe is then told the cell
  // is unknown. 1920 pixels over 240 columns make a cell 8 wide.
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
  // Autowrap is off during the query, so anything the terminal prints of it stays on one row,
  // which `row` then repairs. The literals are split after \x1b because a following digit would be
  // read as part of the hex escape.
  return "\x1b"
         "7\x1b[?7l" +
         ask +
         "\x1b[?7h\x1b"
         "8" +
         row;
}

bool Pictures::onReply(const TerminalReply& reply) {
  const bool settled = probe_.onReply(reply);
  if (probe_.cell().known()) cell_ = probe_.cell();
  return settled;
}

// True means a result, image or error, has just reached the cache; false means there is no job or
// it needs more time.
bool Pictures::step(std::chrono::nanoseconds budget) {
  if (!job_) return false;
  Result<bool> done = job_->decoder->advance(budget);
  if (done && !*done) return false;
  if (done) {
    cache_.put(job_->key, job_->decoder->take());
  } else {
    cache_.put(job_->key, fail(done.error()));
  }
  job_.reset();
  return true;
}

// Erases what is on screen but no longer wanted at the same key, place and size. It must run
// before the rows are rewritten, while `screen` still tells where the cursor is.
std::string Pictures::beforeUpdate(const Frame& frame, int cols, const Screen& screen) {
  next_.clear();
  for (const PicturePlacement& p : frame.pictures) {
    if (!p.cells.drawnOver()) continue;
    auto r = std::find_if(ready_.begin(), ready_.end(),
                          [&](const Ready& ready) { return ready.box == p.box; });
    // Drawn only over the cells the frame keeps for it.
    if (r == ready_.end() || !r->key || r->cells != p.cells) continue;
    const int pc = p.cells.drawnCols;
    const int pr = p.cells.drawnRows;
    // Only wholly within the form's rows and the window's columns.
    if (p.row < 0 || p.col < 0 || p.col + pc > cols ||
        p.row + pr > static_cast<int>(frame.lines.size())) {
      continue;
    }
    next_.push_back({*r->key, p.row, p.col, pc, pr});
  }
  std::string out;
  for (const Placed& p : placed_) {
    if (std::find(next_.begin(), next_.end(), p) == next_.end()) out += eraseAt(screen, p);
  }
  std::erase_if(placed_, [&](const Placed& p) {
    return std::find(next_.begin(), next_.end(), p) == next_.end();
  });
  return out;
}

// Pictures that stayed are drawn again only if their rows were rewritten. Call it once per
// beforeUpdate(): it empties next_, so a second call would leave placed_ empty and later erases
// would miss what is shown.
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
  for (const Placed& p : placed_) out += eraseAt(screen, p);
  placed_.clear();
  // Uses protocol_ directly, so ending never creates a protocol just to close it.
  if (protocol_) out += protocol_->end();
  return out;
}

namespace {

// Saves the cursor, moves to `row` (counted from the form's first) and `col` from where the
// screen left it, without a line feed that could scroll.
std::string goTo(const Screen& screen, int row, int col) {
  std::string out =
      "\x1b"
      "7";
  // From cursor row 7 to row 2, d is -5 and the cursor goes up 5. No move is sent for 0, which
  // terminals take as 1.
  const int d = row - screen.cursorRow();
  if (d > 0) out += fmt::format("\x1b[{}B", d);
  if (d < 0) out += fmt::format("\x1b[{}A", -d);
  return out + fmt::format("\x1b[{}G", col + 1);
}

constexpr std::string_view kBack =
    "\x1b"
    "8";

}  // namespace

std::string Pictures::eraseAt(const Screen& screen, const Placed& p) {
  PictureProtocol* way = protocol();
  if (way == nullptr) return "";
  // A protocol that does not erase by cells needs no cursor position.
  if (!way->erasesCells()) return way->erase(p.key, p.cols, p.rows);
  return goTo(screen, p.row, p.col) + way->erase(p.key, p.cols, p.rows) + std::string(kBack);
}

std::string Pictures::drawAt(const Screen& screen, const Placed& p) {
  const Result<image::Rgba>* hit = cache_.find(p.key);
  PictureProtocol* way = protocol();
  if (hit == nullptr || !*hit || way == nullptr) return "";
  std::string payload = way->draw(p.key, **hit, p.cols, p.rows, cell_);
  if (payload.empty()) return "";
  return goTo(screen, p.row, p.col) + payload + std::string(kBack);
}

}  // namespace keyloom::tui
