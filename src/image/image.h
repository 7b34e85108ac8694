#pragma once

// Pictures for the wizard's previews: a file is looked at, opened only when it is a regular file,
// and decoded with its format's own library to a box given in pixels. Decoding goes in slices
// (`Decoder::advance`) so that the event loop can go on between them. Nothing here knows of
// terminals.
//
// The way a loop uses it: `keyOf(path, box)` (no read) and `cache.find(key)` show a picture met
// before at once; otherwise `Decoder::open(path, box)`, then `advance(a few ms)` between events
// until it says true (`take()` the picture) or fails (show the text); `cache.put(decoder.key(),
// result)` keeps either.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace keyloom::image {

// Decoded pixels: 4 bytes per pixel (R, G, B, A), rows top to bottom.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The room a picture is fitted into, in pixels. A larger picture is scaled down to fit, its
// aspect kept; a smaller one keeps its size. Meant for a preview's few hundred pixels a side:
// scaling down keeps 16 bytes for each pixel of the result.
struct Box {
  int width = 0;
  int height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

enum class Format { Png, Jpeg, Gif, Svg, Unknown };

// By the name's extension, case aside: ".png", ".jpg" or ".jpeg", ".gif", ".svg".
Format formatOf(std::string_view name);

// No more of a file is read.
inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
// A picture with more pixels is refused before anything is decoded ("9000×9000 is too large").
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{4096} * 4096;
// Nor one with a longer side (the formats' own most, and what keeps a row's buffers small).
inline constexpr std::uint64_t kMaxSide = 65535;

// What identifies a decoded result: the file as it was opened, and the box.
struct Key {
  std::string path;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  Box box;
  friend bool operator==(const Key&, const Key&) = default;
};

// The key of the file as it stands now (a link is followed), or an error when it cannot be
// looked at. Costs one or two stat calls, no read.
Result<Key> keyOf(const std::string& path, Box box);

// Error messages are short texts meant to follow "no preview: ": "not a regular file", "not a
// PNG file" (and JPEG, GIF; "not an image file" for a name without a known extension whose
// bytes are none of them), "9000×9000 is too large", "larger than 16 MiB", "truncated PNG file",
// "damaged PNG file", "SVG needs rsvg-convert" (and the rest of image/svg.h), or the system's
// reason ("permission denied").
// A decoder may be moved to another thread, used by one thread at a time.
class Decoder {
 public:
  // Looks at the entry and opens it if it is a regular file, without blocking and without
  // following a link swapped in meanwhile; nothing is read yet. The format comes from the
  // name's extension.
  static Result<std::unique_ptr<Decoder>> open(const std::string& path, Box box);
  // Decodes bytes already in memory (tests, fuzzing).
  static std::unique_ptr<Decoder> fromBytes(std::string bytes, Format format, Box box);

  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Reads and decodes for about `budget`, at least one small step (a slice of the file, a
  // header, or rows of about 32768 of the picture's pixels; well under a millisecond): true
  // once the picture is complete, false while there is more to do, an error when the file
  // cannot be shown. Called again after completion or an error, it returns the same answer.
  Result<bool> advance(std::chrono::nanoseconds budget);
  // The picture, once `advance` said true (moved out: call once).
  Rgba take();
  // The file as opened (path, size, mtime, device, inode) and the box; from `fromBytes`, an
  // empty path.
  const Key& key() const;

  struct State;

 private:
  explicit Decoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The whole decode at once, for tests and benchmarks.
Result<Rgba> decodeFile(const std::string& path, Box box);
Result<Rgba> decodeBytes(std::string bytes, Format format, Box box);

// The last few results (pictures and errors alike), by key; the oldest is dropped first, when
// there are more than `capacity` or their pixels take more than `pixelBytes` (the newest is
// always kept). The bound in bytes keeps a few pictures drawn by the pixel (sixel, kitty: three
// 96×96 ones), where half-block pictures, a few KiB each, fill the count.
class Cache {
 public:
  static constexpr std::size_t kPixelBytes = std::size_t{128} << 10;
  explicit Cache(std::size_t capacity = 8, std::size_t pixelBytes = kPixelBytes)
      : capacity_(capacity), pixelBytes_(pixelBytes) {}
  // The result stored under `key`, or null; a hit becomes the newest. The pointer holds until
  // the next call.
  const Result<Rgba>* find(const Key& key);
  void put(Key key, Result<Rgba> result);
  std::size_t size() const { return entries_.size(); }

 private:
  void erase(std::vector<std::pair<Key, Result<Rgba>>>::iterator it);
  std::size_t capacity_;
  std::size_t pixelBytes_;
  std::size_t held_ = 0;                               // the pixels' bytes
  std::vector<std::pair<Key, Result<Rgba>>> entries_;  // oldest first
};

}  // namespace keyloom::image
