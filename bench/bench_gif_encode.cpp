// SPDX-License-Identifier: MIT
// GIF LZW encoding throughput: Kestrune's TLZWEncoder against giflib's EGifPutLine, on the
// same rasters in one run. Both write into a sink that only counts bytes, so the figures are
// the coders themselves. Rasters: photo-like pictures on the 216-colour cube (what the
// conversion job writes) and uniform random indexes (the table fills and clears constantly).
//
//   build/bench/bench_gif_encode --benchmark_counters_tabular=true
//
// With KESTRUNE_BENCH_GIF=FILE the first frame of that GIF is encoded as well (BM_*File), so
// the coders can be timed on the very raster a conversion writes (for instance an output of
// kestrune-cli).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "gif/GIFLZWEncoder.h"

namespace {

using kestrune::TLZWEncoder;

// Counts what is written and keeps nothing.
class CountingSink : public kestrune::TStream {
 public:
  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void*, size_t count) override {
    size_ += count;
    return count;
  }
  int64_t Seek(int64_t, kestrune::TSeekOrigin) override { return size_; }
  int64_t size_ = 0;
};

enum Kind { kPhoto = 0, kRandom = 1 };

// A photo-like picture (gradients, soft shapes, sensor noise) mapped onto the cube
// without dithering, as the conversion job maps the turned bitmap.
std::vector<uint8_t> MakeRaster(int width, int height, Kind kind) {
  std::vector<uint8_t> raster(static_cast<size_t>(width) * height);
  std::mt19937 rng(12345);
  if (kind == kRandom) {
    for (uint8_t& p : raster) p = static_cast<uint8_t>(rng() % 216);
    return raster;
  }
  std::normal_distribution<double> noise(0.0, 4.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const double sky = 1.0 - v;
      double r = 90 + 120 * sky + 40 * std::sin(9 * u + 3 * v) + noise(rng);
      double g = 110 + 100 * sky + 35 * std::sin(7 * v - 4 * u) + noise(rng);
      double b = 150 + 80 * sky - 60 * (std::hypot(u - 0.6, v - 0.7) < 0.2) + noise(rng);
      auto level = [](double c) { return std::clamp(static_cast<int>(std::lround(c / 51)), 0, 5); };
      raster[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(level(r) * 36 + level(g) * 6 + level(b));
    }
  }
  return raster;
}

const std::vector<uint8_t>& Raster(int width, int height, Kind kind) {
  static std::map<std::tuple<int, int, int>, std::vector<uint8_t>> cache;
  auto& raster = cache[{width, height, kind}];
  if (raster.empty()) raster = MakeRaster(width, height, kind);
  return raster;
}

void Report(benchmark::State& state, int width, int height, int64_t bytes) {
  const double pixels = static_cast<double>(width) * height;
  state.counters["Mpx/s"] = benchmark::Counter(
      pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["bytes/px"] = static_cast<double>(bytes) / pixels;
}

void BM_Kestrune(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto& raster = Raster(width, height, static_cast<Kind>(state.range(2)));
  int64_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    TLZWEncoder encoder;
    encoder.Encode(sink, 8, width, height, false, raster.data(), 256);
    bytes = sink.size_;
  }
  Report(state, width, height, bytes);
}

int CountBytes(GifFileType* gif, const GifByteType*, int count) {
  *static_cast<int64_t*>(gif->UserData) += count;
  return count;
}

void BM_Giflib(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto& raster = Raster(width, height, static_cast<Kind>(state.range(2)));
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  int64_t bytes = 0;
  for (auto _ : state) {
    int64_t written = 0;
    int error = 0;
    GifFileType* gif = EGifOpen(&written, CountBytes, &error);
    if (!gif || EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) != GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, width, height, false, map) != GIF_OK) {
      state.SkipWithError("giflib refused the frame");
      break;
    }
    auto* row = const_cast<GifPixelType*>(raster.data());
    for (int y = 0; y < height; ++y, row += width)
      if (EGifPutLine(gif, row, width) != GIF_OK) state.SkipWithError("EGifPutLine failed");
    EGifCloseFile(gif, &error);
    bytes = written;
  }
  GifFreeMapObject(map);
  Report(state, width, height, bytes);
}

// The first frame of $KESTRUNE_BENCH_GIF, read with giflib; empty when unset or unreadable.
struct TFileRaster {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

const TFileRaster& FileRaster() {
  static const TFileRaster raster = [] {
    TFileRaster r;
    const char* path = std::getenv("KESTRUNE_BENCH_GIF");
    int error = 0;
    GifFileType* gif = path ? DGifOpenFileName(path, &error) : nullptr;
    if (gif && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
      const SavedImage& frame = gif->SavedImages[0];
      r.width = frame.ImageDesc.Width;
      r.height = frame.ImageDesc.Height;
      r.pixels.assign(frame.RasterBits, frame.RasterBits + static_cast<size_t>(r.width) * r.height);
    }
    if (gif) DGifCloseFile(gif, &error);
    return r;
  }();
  return raster;
}

void BM_KestruneFile(benchmark::State& state) {
  const TFileRaster& raster = FileRaster();
  if (raster.pixels.empty()) {
    state.SkipWithError("KESTRUNE_BENCH_GIF names no readable GIF");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    TLZWEncoder encoder;
    encoder.Encode(sink, 8, raster.width, raster.height, false, raster.pixels.data(), 256);
    bytes = sink.size_;
  }
  Report(state, raster.width, raster.height, bytes);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "random"});
  for (int kind : {kPhoto, kRandom}) {
    b->Args({640, 480, kind});
    b->Args({1920, 1080, kind});
    b->Args({3024, 4032, kind});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Kestrune)->Apply(Sizes);
BENCHMARK(BM_Giflib)->Apply(Sizes);
BENCHMARK(BM_KestruneFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
