// SPDX-License-Identifier: MIT
// The job's GIF road after the turn: a 32-bit bitmap imported onto the 216-colour cube
// without dithering (ReductionMethod 6, DitherKind 0), for a 3024 x 4032 photo-sized picture.
// Also the reduction alone, and the octree and a dithered reduction for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "gif/GIFColorReduction.h"
#include "gif/GIFImage.h"
#include "gif/GIFSettings.h"

namespace kestrune {
namespace {

// A smooth photo-like picture with some noise, as the rotation hands it over.
void MakePicture(TBitmap& bitmap, int width, int height) {
  bitmap.Allocate32(width, height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      row[4 * x] = static_cast<uint8_t>((x * 255 / width + noise) & 0xFF);
      row[4 * x + 1] = static_cast<uint8_t>((y * 255 / height + noise) & 0xFF);
      row[4 * x + 2] = static_cast<uint8_t>(((x + y) * 127 / (width + height) + 64) & 0xFF);
      row[4 * x + 3] = 0;
    }
  }
}

void BM_ImportOntoCube(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  TBitmap source;
  for (auto _ : state) {
    state.PauseTiming();
    MakePicture(source, width, height);
    state.ResumeTiming();
    TGIFImage image;
    image.ImportBitmap(source);
    benchmark::DoNotOptimize(image.Frame(0)->Raster.get());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_ImportOntoCube)->Args({3024, 4032})->Args({640, 480})->Unit(benchmark::kMillisecond);

void BM_Reduce(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0)), kind = static_cast<int>(state.range(1));
  TBitmap source;
  MakePicture(source, 3024, 4032);
  source.SetPixelFormat(TPixelFormat::pf24bit);
  for (auto _ : state) {
    auto reduced = ReduceBitmapColors(source, method, kind, 8, nullptr);
    benchmark::DoNotOptimize(reduced->Bits());
  }
  state.SetItemsProcessed(state.iterations() * 3024 * 4032);
}
BENCHMARK(BM_Reduce)
    ->Args({ReduceCube216, DitherNone})
    ->Args({ReduceCube216, DitherFloydSteinberg})
    ->Args({ReduceCube216, DitherStucki})
    ->Args({ReduceOctree, DitherNone})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
