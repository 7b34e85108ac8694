#include "image/image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace keyloom::image {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

Format formatOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return Format::Unknown;
  const std::string ext = lower(name.substr(dot));
  if (ext == ".png") return Format::Png;
  if (ext == ".jpg" || ext == ".jpeg") return Format::Jpeg;
  if (ext == ".gif") return Format::Gif;
  if (ext == ".svg") return Format::Svg;
  return Format::Unknown;
}

Result<Key> keyOf(const std::string& path, Box box) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(Error::fromErrno("", errno));
  Key key;
  key.path = path;
  key.size = st.st_size;
  key.mtimeNs = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  key.device = st.st_dev;
  key.inode = st.st_ino;
  key.box = box;
  return key;
}

struct Decoder::State {
  Key key;
};

Decoder::Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Decoder::~Decoder() = default;

Result<std::unique_ptr<Decoder>> Decoder::open(const std::string& path, Box box) {
  auto state = std::make_unique<State>();
  state->key.path = path;
  state->key.box = box;
  return std::unique_ptr<Decoder>(new Decoder(std::move(state)));
}

std::unique_ptr<Decoder> Decoder::fromBytes(std::string, Format, Box box) {
  auto state = std::make_unique<State>();
  state->key.box = box;
  return std::unique_ptr<Decoder>(new Decoder(std::move(state)));
}

Result<bool> Decoder::advance(std::chrono::nanoseconds) {
  return fail("pictures are not shown yet");
}

Rgba Decoder::take() {
  return {};
}

const Key& Decoder::key() const {
  return state_->key;
}

Result<Rgba> decodeFile(const std::string& path, Box box) {
  auto decoder = Decoder::open(path, box);
  if (!decoder) return fail(decoder.error());
  for (;;) {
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
  std::rotate(it, it + 1, entries_.end());
  return &entries_.back().second;
}

void Cache::put(Key key, Result<Rgba> result) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const auto& entry) { return entry.first == key; });
  if (it != entries_.end()) entries_.erase(it);
  if (capacity_ == 0) return;
  while (entries_.size() >= capacity_) entries_.erase(entries_.begin());
  entries_.emplace_back(std::move(key), std::move(result));
}

}  // namespace keyloom::image
