// SPDX-License-Identifier: MIT
// The pixel transforms of a 32-bit picture against a memcpy of the same bytes, in the same
// run: the quarter turns of a 3024 x 4032 picture and of smaller ones, and the other
// orientations (EXIF 2 to 8) that the JPEG and PNG auto-orient roads apply. The ratio counter
// (transform time / copy time) is the figure to watch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "picture/Transform.h"
#include "platform/PixelMemory.h"

namespace kestrune {
namespace {

struct TPicture {
  int width, height;
  TPixelMemory source, target;
  TPicture(int w, int h)
      : width(w),
        height(h),
        source(AllocatePixelMemory(size_t(w) * h * 4)),
        target(AllocatePixelMemory(size_t(w) * h * 4)) {
    auto* p = reinterpret_cast<uint32_t*>(source.get());
    for (size_t i = 0; i < size_t(w) * h; ++i) p[i] = static_cast<uint32_t>(i * 2654435761u);
    std::memset(target.get(), 0, size_t(w) * h * 4);  // both buffers touched before timing
  }
};

double SecondsOf(auto&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: width, height, EXIF orientation (6: clockwise, 8: counter-clockwise).
void BM_TransformVersusMemcpy(benchmark::State& state) {
  TPicture picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const TOrientation o = OrientationFromExif(static_cast<int>(state.range(2)));
  const size_t bytes = size_t(picture.width) * picture.height * 4;
  const size_t out_stride = size_t(o.transpose ? picture.height : picture.width);
  double turn = 0, copy = 0;
  for (auto _ : state) {
    turn += SecondsOf([&] {
      TransformRows32(reinterpret_cast<const uint32_t*>(picture.source.get()),
                      size_t(picture.width), picture.width, picture.height, 0, picture.height, o,
                      reinterpret_cast<uint32_t*>(picture.target.get()), out_stride);
    });
    benchmark::DoNotOptimize(picture.target.get());
    copy += SecondsOf([&] { std::memcpy(picture.target.get(), picture.source.get(), bytes); });
    benchmark::ClobberMemory();
  }
  state.counters["turn_ms"] = turn * 1000 / double(state.iterations());
  state.counters["memcpy_ms"] = copy * 1000 / double(state.iterations());
  state.counters["ratio"] = turn / copy;
}

BENCHMARK(BM_TransformVersusMemcpy)
    ->Args({3024, 4032, 6})
    ->Args({3024, 4032, 8})
    ->Args({1536, 2048, 6})
    ->Args({480, 640, 6})
    ->Args({3024, 4032, 2})
    ->Args({3024, 4032, 3})
    ->Args({3024, 4032, 4})
    ->Args({3024, 4032, 5})
    ->Args({3024, 4032, 7})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
