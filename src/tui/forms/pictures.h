#pragma once

// The pictures of a session's forms: which way this terminal shows them (asked once, when a
// picture is first wanted), the decoding in slices between events, the last few results, and
// the pictures a protocol draws over the cells, which live outside the text: a frame places
// them beside its lines, and they are drawn after the text and removed before it changes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "tui/drawing/frame.h"
#include "tui/drawing/picture.h"
#include "tui/drawing/picture_probe.h"
#include "tui/drawing/picture_protocol.h"
#include "tui/drawing/picture_source.h"
#include "tui/terminal/reply_filter.h"

namespace keyloom::tui {

class Screen;

class Pictures final : public PictureSource {
 public:
  explicit Pictures(PictureEnvironment env);
  ~Pictures() override;

  PictureCells cells(const PictureBox& box) const override;
  bool showsPictures() const override { return probe_.kind() != PictureKind::Text; }

  // Makes the boxes a frame placed ready: the terminal is asked how it shows pictures (once,
  // after the frame), a decoding is started, or a picture met before taken from the last
  // results; the boxes of frames before are forgotten. True when a box now holds other cells
  // than the frame was drawn with, so that it is to be drawn again.
  bool prepare(const std::vector<PicturePlacement>& placed);

  // The queries, once, after a frame that wanted a picture while the way was not known. `out`
  // is asked for its cell size in pixels first. A terminal that does not know the kitty query
  // may show it as text: it goes out with wrapping off and the row the cursor is on is written
  // again after it.
  std::string queries(int out, const Screen& screen);
  bool asking() const { return probe_.asking(); }
  // Whether a reply changed what a frame shows.
  bool onReply(const TerminalReply& reply);
  // The terminal has not answered within kAnswerWait: settles on what is known.
  void answerTimeout() { probe_.timeout(); }
  static constexpr std::chrono::milliseconds kAnswerWait{1000};

  // A picture is being decoded; `step` does a slice of it and says whether it finished.
  bool busy() const { return job_ != nullptr; }
  bool step(std::chrono::nanoseconds budget);
  static constexpr std::chrono::milliseconds kSlice{4};

  // The bytes that remove the protocol pictures `frame` (drawn `cols` wide) no longer shows,
  // sent before its text changes.
  std::string beforeUpdate(const Frame& frame, int cols, const Screen& screen);
  // The bytes that draw the frame's protocol pictures after its text; `rowsRewritten` says the
  // text update may have covered the ones already shown.
  std::string afterUpdate(const Screen& screen, bool rowsRewritten);
  // Removes every protocol picture, before the form's rows are erased.
  std::string clear(const Screen& screen);

  std::optional<PictureKind> kind() const { return probe_.kind(); }

 private:
  // A protocol picture on the screen, or to be: the decoded result's key, and its cells.
  struct Placed {
    image::Key key;
    int row = 0, col = 0, cols = 0, rows = 0;
    bool operator==(const Placed&) const = default;
  };
  struct Job {
    image::Key key;
    std::unique_ptr<image::Decoder> decoder;
  };
  // A box of the last frame made ready: what it holds, and the result drawn over it.
  struct Ready {
    PictureBox box;
    PictureCells cells;
    std::optional<image::Key> key;
  };
  Ready made(const PictureBox& box);
  PictureProtocol* protocol();
  std::string drawAt(const Screen& screen, const Placed& p);
  std::string eraseAt(const Screen& screen, const Placed& p);

  PictureEnvironment env_;
  PictureProbe probe_;
  std::unique_ptr<PictureProtocol> protocol_;  // for the kind, once known
  CellPixels cell_ = kDefaultCell;
  bool wanted_ = false;
  image::Cache cache_{8};
  std::unique_ptr<Job> job_;
  std::vector<Ready> ready_;    // the boxes of the last frame made ready
  std::vector<Placed> next_;    // of the frame being drawn
  std::vector<Placed> placed_;  // on the screen
};

}  // namespace keyloom::tui
