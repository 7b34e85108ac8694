#include "image/image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "image/codec.h"
#include "image/file.h"
#include "image/gif.h"
#include "image/jpeg.h"
#include "image/libraries.h"
#include "image/png.h"
#include "image/svg.h"

namespace keyloom::image {

namespace {

// The file is read in slices of this size, one per step.
constexpr std::size_t kReadPerStep = std::size_t{1} << 20;
// Enough of the start to know each format by.
constexpr std::size_t kSignatureBytes = 8;

const char* formatName(Format format) {
  switch (format) {
    case Format::Png:
      return "PNG";
    case Format::Jpeg:
      return "JPEG";
    case Format::Gif:
      return "GIF";
    case Format::Svg:
      return "SVG";
    case Format::Unknown:
      break;
  }
  return "image";
}

// Only ASCII letters change, so the result does not depend on the locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

Format formatOf(std::string_view name) {
  // The last dot of the whole text counts: "a.png.txt" is Unknown, and so is "icons.d/logo", whose
  // part from the dot is ".d/logo".
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return Format::Unknown;
  const std::string ext = lower(name.substr(dot));
  if (ext == ".png") return Format::Png;
  if (ext == ".jpg" || ext == ".jpeg") return Format::Jpeg;
  if (ext == ".gif") return Format::Gif;
  if (ext == ".svg") return Format::Svg;
  return Format::Unknown;
}

// Fills the same fields as Decoder::open(), so an unchanged file gives an equal key. The path
// stays as given, even for a link.
Result<Key> keyOf(const std::string& path, Box box) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(Error::fromErrno("", errno));
  Key key;
  key.path = path;
  key.size = st.st_size;
  // Seconds and nanoseconds in one number: 5 s and 7 ns give 5000000007.
  key.mtimeNs = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  key.device = st.st_dev;
  key.inode = st.st_ino;
  key.box = box;
  return key;
}

std::string sizeRefusal(std::uint64_t width, std::uint64_t height) {
  // The sides are tested first, which keeps the product far from overflowing 64 bits. 4096 by 4096
  // just passes; 65535 by 257 has sides that fit but too many pixels. A side of 0 is not refused
  // here.
  if (width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels) return {};
  return std::to_string(width) + "\u00d7" + std::to_string(height) + " is too large";
}

struct Decoder::State {
  Key key;
  Format format = Format::Unknown;
  std::optional<ImageFile> file;  // until it is read whole
  std::string bytes;
  bool checked = false;  // the first bytes were compared with the format's signature
  std::unique_ptr<Codec> codec;
  std::optional<Result<bool>> final;  // the answer once complete or failed
  Rgba picture;

  // A bounded piece of work.
  Result<bool> step() {
    if (file) {
      auto whole = file->readSome(bytes, kReadPerStep);
      if (!whole) return fail(whole.error());
      if (*whole) file.reset();
      if (!checked && (bytes.size() >= kSignatureBytes || !file)) {
        if (auto known = check(); !known) return fail(known.error());
      }
      return false;
    }
    if (!checked) {
      if (auto known = check(); !known) return fail(known.error());
    }
    if (!codec) {
      if (auto ready = loadLibrary(format); !ready) return fail(ready.error());
      switch (format) {
        case Format::Png:
          codec = pngCodec(bytes, key.box);
          break;
        case Format::Jpeg:
          codec = jpegCodec(bytes, key.box);
          break;
        case Format::Gif:
          codec = gifCodec(bytes, key.box);
          break;
        case Format::Svg:
          codec = svgCodec(bytes, key.box);
          break;
        default:
          return fail("not an image file");
      }
    }
    auto done = codec->step();
    if (done && *done) {
      picture = codec->take();
      codec.reset();
      bytes = std::string();
    }
    return done;
  }

  // A file whose start is not its format's is refused before the rest is read. A name without
  // a known extension is taken for what its bytes say.
  Status check() {
    checked = true;
    // SVG is text: what rsvg-convert makes of it says whether it is one.
    if (format == Format::Svg) return {};
    if (format == Format::Unknown) {
      format = looksLikePng(bytes)    ? Format::Png
               : looksLikeJpeg(bytes) ? Format::Jpeg
               : looksLikeGif(bytes)  ? Format::Gif
                                      : Format::Unknown;
      if (format == Format::Unknown) return fail("not an image file");
      return {};
    }
    const bool fits = format == Format::Png    ? looksLikePng(bytes)
                      : format == Format::Jpeg ? looksLikeJpeg(bytes)
                                               : looksLikeGif(bytes);
    if (!fits) return fail(std::string("not a ") + formatName(format) + " file");
    return {};
  }
};

Decoder::Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because State is only declared in the header, and deleting it needs the full type.
Decoder::~Decoder() = default;

Result<std::unique_ptr<Decoder>> Decoder::open(const std::string& path, Box box) {
  auto state = std::make_unique<State>();
  state->key.path = path;
  state->key.box = box;
  state->format = formatOf(path);
  auto file = ImageFile::open(path, kMaxFileBytes);
  if (!file) return fail(file.error());
  const struct stat& st = file->status();
  state->key.size = st.st_size;
  state->key.mtimeNs = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  state->key.device = st.st_dev;
  state->key.inode = st.st_ino;
  state->bytes.reserve(static_cast<std::size_t>(st.st_size));
  state->file.emplace(std::move(*file));
  return std::unique_ptr<Decoder>(new Decoder(std::move(state)));
}

// With no file set, step() goes straight to the check and the codec. The key holds only the box;
// its other fields stay empty or 0.
std::unique_ptr<Decoder> Decoder::fromBytes(std::string bytes, Format format, Box box) {
  auto state = std::make_unique<State>();
  state->key.box = box;
  state->format = format;
  state->bytes = std::move(bytes);
  return std::unique_ptr<Decoder>(new Decoder(std::move(state)));
}

Result<bool> Decoder::advance(std::chrono::nanoseconds budget) {
  State& s = *state_;
  // Once finished, no step runs again; the answer stays true even after take() has moved the
  // picture out.
  if (s.final) return *s.final;
  const auto until = std::chrono::steady_clock::now() + budget;
  for (;;) {
    // The clock is read only after a step, so a budget of 0 still makes progress, and a call may
    // overrun by up to one step.
    auto done = s.step();
    if (!done || *done) {
      s.final = done;
      if (!done) {
        // Nothing more is needed of the file.
        s.file.reset();
        s.codec.reset();
        s.bytes = std::string();
      }
      return done;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

Rgba Decoder::take() {
  return std::move(state_->picture);
}

const Key& Decoder::key() const {
  return state_->key;
}

Result<Rgba> decodeFile(const std::string& path, Box box) {
  auto decoder = Decoder::open(path, box);
  if (!decoder) return fail(decoder.error());
  for (;;) {
    // The budget only sets how often the loop comes round; it is no limit on the whole decode.
    auto done = (*decoder)->advance(std::chrono::seconds(1));
    if (!done) return fail(done.error());
    if (*done) return (*decoder)->take();
  }
}

Result<Rgba> decodeBytes(std::string bytes, Format format, Box box) {
  auto decoder = Decoder::fromBytes(std::move(bytes), format, box);
  for (;;) {
    auto done = decoder->advance(std::chrono::seconds(1));
    if (!done) return fail(done.error());
    if (*done) return decoder->take();
  }
}

const Result<Rgba>* Cache::find(const Key& key) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const auto& entry) { return entry.first == key; });
  if (it == entries_.end()) return nullptr;
  // Moves the hit to the end and keeps the others in order: with A B C, finding A leaves B C A.
  // The pointer is into the vector, so a later find() or put() may make it point at something else
  // or nothing.
  std::rotate(it, it + 1, entries_.end());
  return &entries_.back().second;
}

namespace {

std::size_t pixelBytes(const Result<Rgba>& result) {
  return result ? result->pixels.size() : 0;
}

}  // namespace

void Cache::erase(std::vector<std::pair<Key, Result<Rgba>>>::iterator it) {
  held_ -= pixelBytes(it->second);
  entries_.erase(it);
}

void Cache::put(Key key, Result<Rgba> result) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const auto& entry) { return entry.first == key; });
  if (it != entries_.end()) erase(it);
  if (capacity_ == 0) return;
  while (entries_.size() >= capacity_) erase(entries_.begin());
  held_ += pixelBytes(result);
  entries_.emplace_back(std::move(key), std::move(result));
  while (held_ > pixelBytes_ && entries_.size() > 1) erase(entries_.begin());
}

}  // namespace keyloom::image
