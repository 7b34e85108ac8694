#pragma once

// The pictures of a session's forms: which way this terminal shows them (asked once, when a
// picture is first wanted), the decoding in slices between events, the last few results, and
// the pictures drawn through a protocol, which live outside the text: marks in the frame's lines
// say where they go, and they are drawn after the text and removed before it changes.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "tui/drawing/picture.h"
#include "tui/drawing/picture_probe.h"
#include "tui/drawing/picture_source.h"
#include "tui/terminal/reply_filter.h"

namespace keyloom::tui {

class Screen;

class Pictures final : public PictureSource {
 public:
  explicit Pictures(PictureEnvironment env);
  ~Pictures() override;

  void prepare(const std::vector<PictureBox>& boxes) override;
  std::vector<std::string> box(const std::string& path, int cols, int rows) const override;
  bool showsPictures() const override { return probe_.kind() != PictureKind::Text; }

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

  // Takes the marks out of a frame's `lines` (drawn `cols` wide) and gives the bytes that remove
  // the protocol pictures going away, sent before the text changes.
  std::string beforeUpdate(std::vector<std::string>& lines, int cols, const Screen& screen);
  // The bytes that draw the frame's protocol pictures after its text; `rowsRewritten` says the
  // text update may have covered the ones already shown.
  std::string afterUpdate(const Screen& screen, bool rowsRewritten);
  // Removes every protocol picture, before the form's rows are erased.
  std::string clear(const Screen& screen);

  std::optional<PictureKind> kind() const { return probe_.kind(); }

 private:
  struct Mark {
    image::Key key;
    int cols = 0, rows = 0;
  };
  struct Placed {
    image::Key key;
    int row = 0, col = 0, cols = 0, rows = 0;
    bool operator==(const Placed&) const = default;
  };
  struct Job {
    image::Key key;
    std::unique_ptr<image::Decoder> decoder;
  };
  // A box of the next frame, made ready: its lines, and where a protocol draws over them.
  struct Prepared {
    PictureBox box;
    std::vector<std::string> lines;
    std::optional<Mark> mark;
  };
  image::Box pixelBox(PictureKind kind, int cols, int rows) const;
  // The box as it stands now; `index` is its place in the frame, which its mark names.
  Prepared prepared(const PictureBox& box, std::size_t index);
  void shown(Prepared& p, const image::Rgba& img, const image::Key& key, PictureKind kind,
             std::size_t index) const;
  std::string drawAt(const Screen& screen, const Placed& p);
  std::string eraseAt(const Screen& screen, const Placed& p);
  std::uint32_t kittyId(const image::Key& key);

  PictureEnvironment env_;
  PictureProbe probe_;
  CellPixels cell_ = kDefaultCell;
  bool wanted_ = false;
  image::Cache cache_{8};
  std::unique_ptr<Job> job_;
  std::vector<Prepared> frame_;  // the boxes of the frame being made
  std::vector<Placed> next_;     // found in it
  std::vector<Placed> placed_;   // on the screen
  std::vector<std::pair<image::Key, std::uint32_t>> kittyIds_;
  std::vector<std::uint32_t> transmitted_;
  std::uint32_t nextKittyId_ = 1000;
};

}  // namespace keyloom::tui
