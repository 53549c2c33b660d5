// SPDX-License-Identifier: MIT
// The two 8-bit GIF turns on a loaded 3024 x 4032 (and a 1536 x 2048) 256-colour picture:
// the first frame's indices turned onto the 216-colour cube (the default road, on two
// threads from this size when the budget lends one) and every frame turned index for index
// (--lossless). Only the turn is timed, not reading or writing the file.
//
//   build/bench/bench_gif_turn --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "convert/GifCubeTurn.h"
#include "convert/GifLosslessTurn.h"
#include "gif/GIFImage.h"

namespace kestrune {
namespace {

// A 256-colour picture with noise in its indices, imported and written by Kestrune's own
// codec, then loaded as the job loads a file.
void LoadPicture(TGIFImage& image, int width, int height) {
  std::vector<TRGBQuad> colors(256);
  for (int i = 0; i < 256; ++i)
    colors[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                 static_cast<uint8_t>(i * 7), 0};
  const size_t row_bytes = RowBytesFor(width, 8);
  TPixelMemory pixels = AllocatePixelMemory(row_bytes * static_cast<size_t>(height));
  std::mt19937 random(1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.get()[row_bytes * y + x] = static_cast<uint8_t>((x / 8 + y / 8 + random() % 4) & 255);
  TBitmap bitmap;
  bitmap.Assign(width, height, TPixelFormat::pf8bit, std::move(pixels), colors);
  TGIFImage source;
  source.ImportBitmap(bitmap);
  TMemoryStream stream;
  source.SaveToStream(stream);
  TMemoryStream in(stream.Bytes());
  image.LoadFromStream(in);
}

void BM_GifCubeTurn(benchmark::State& state) {
  TGIFImage image;
  LoadPicture(image, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    std::unique_ptr<TBitmap> cube = TurnGifOntoCube(image, state.range(2) != 0);
    benchmark::DoNotOptimize(cube.get());
  }
}

void BM_GifLosslessTurn(benchmark::State& state) {
  TGIFImage image;
  LoadPicture(image, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    TurnGifLossless(image, state.range(2) != 0, nullptr);
    benchmark::DoNotOptimize(image.Frame(0)->Raster.get());
  }
}

BENCHMARK(BM_GifCubeTurn)
    ->Args({3024, 4032, 1})
    ->Args({3024, 4032, 0})
    ->Args({1536, 2048, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GifLosslessTurn)
    ->Args({3024, 4032, 1})
    ->Args({3024, 4032, 0})
    ->Args({1536, 2048, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
