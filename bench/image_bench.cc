// Decoding a picture for a preview: a 96×96 icon and a 4000×3000 photograph, each from a file at
// the size of the preview's box, whole and in the slices the event loop takes between keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "image/image.h"
#include "support/image_files.h"
#include "support/temp_dir.h"

namespace {

namespace image = keyloom::image;
using keyloom::test::TempDir;

// A gradient with some grain: compresses about as a photograph does.
image::Rgba photograph(int width, int height) {
  image::Rgba picture = keyloom::test::gradientPicture(width, height);
  const image::Rgba grain = keyloom::test::noisePicture(width, height, 7);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    const int v = picture.pixels[i] + (grain.pixels[i] >> 3) - 16;
    picture.pixels[i] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
  }
  return picture;
}

struct Files {
  std::optional<TempDir> dir;
  std::string icon, photo;
  size_t iconBytes = 0, photoBytes = 0;
};

const Files& files() {
  static Files f = [] {
    Files made;
    made.dir.emplace(*TempDir::make());
    const std::string icon = keyloom::test::pngBytes(keyloom::test::gradientPicture(96, 96));
    const std::string photo = keyloom::test::jpegBytes(photograph(4000, 3000), {.quality = 90});
    (void)made.dir->write("icon.png", icon);
    (void)made.dir->write("photo.jpg", photo);
    made.icon = made.dir->file("icon.png");
    made.photo = made.dir->file("photo.jpg");
    made.iconBytes = icon.size();
    made.photoBytes = photo.size();
    return made;
  }();
  return f;
}

// The whole decode from the file: open, read, decode, scale.
void decodeWhole(benchmark::State& state, const std::string& path, size_t bytes) {
  const image::Box box{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  image::Rgba last;
  for (auto _ : state) {
    auto picture = image::decodeFile(path, box);
    if (!picture) {
      state.SkipWithError(picture.error().message().c_str());
      return;
    }
    last = std::move(*picture);
    benchmark::DoNotOptimize(last.pixels.data());
  }
  state.counters["file_KiB"] = static_cast<double>(bytes) / 1024;
  state.counters["out_w"] = last.width;
  state.counters["out_h"] = last.height;
}

void BM_DecodeIcon(benchmark::State& state) {
  decodeWhole(state, files().icon, files().iconBytes);
}
BENCHMARK(BM_DecodeIcon)
    ->ArgNames({"box_w", "box_h"})
    ->Args({160, 160})
    ->Args({48, 48})
    ->Unit(benchmark::kMicrosecond);

void BM_DecodePhoto(benchmark::State& state) {
  decodeWhole(state, files().photo, files().photoBytes);
}
// A preview box, a larger one, and the full size (no reduction while decoding) to compare.
BENCHMARK(BM_DecodePhoto)
    ->ArgNames({"box_w", "box_h"})
    ->Args({160, 160})
    ->Args({640, 640})
    ->Args({4000, 3000})
    ->Unit(benchmark::kMillisecond);

// The thread's CPU time: a busy machine's preemptions do not count.
double threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The same in the smallest slices: the CPU time of the longest one (what holds up the loop),
// and how many there are.
void BM_DecodePhotoInSlices(benchmark::State& state) {
  const image::Box box{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  double longest = 0;
  double slices = 0;
  for (auto _ : state) {
    auto decoder = image::Decoder::open(files().photo, box);
    if (!decoder) {
      state.SkipWithError(decoder.error().message().c_str());
      return;
    }
    slices = 0;
    for (;;) {
      const double start = threadCpuMicros();
      auto done = (*decoder)->advance(std::chrono::nanoseconds(0));
      longest = std::max(longest, threadCpuMicros() - start);
      ++slices;
      if (!done) {
        state.SkipWithError(done.error().message().c_str());
        return;
      }
      if (*done) break;
    }
    benchmark::DoNotOptimize((*decoder)->take().pixels.data());
  }
  state.counters["longest_slice_us"] = longest;
  state.counters["slices"] = slices;
}
BENCHMARK(BM_DecodePhotoInSlices)
    ->ArgNames({"box_w", "box_h"})
    ->Args({160, 160})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
