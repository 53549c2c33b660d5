// SPDX-License-Identifier: MIT
// The quarter turn of a 3024 x 4032 32-bit picture against a memcpy of the same bytes, in
// the same run. The ratio counter (turn time / copy time) is the figure to watch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "picture/RotateBitmap.h"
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

void BM_RotateVersusMemcpy(benchmark::State& state) {
  TPicture picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const size_t bytes = size_t(picture.width) * picture.height * 4;
  double turn = 0, copy = 0;
  for (auto _ : state) {
    turn += SecondsOf([&] {
      RotatePixels32(reinterpret_cast<const uint32_t*>(picture.source.get()), picture.width,
                     picture.height, size_t(picture.width),
                     reinterpret_cast<uint32_t*>(picture.target.get()), size_t(picture.height),
                     state.range(2) != 0);
    });
    benchmark::DoNotOptimize(picture.target.get());
    copy += SecondsOf([&] { std::memcpy(picture.target.get(), picture.source.get(), bytes); });
    benchmark::ClobberMemory();
  }
  state.counters["turn_ms"] = turn * 1000 / double(state.iterations());
  state.counters["memcpy_ms"] = copy * 1000 / double(state.iterations());
  state.counters["ratio"] = turn / copy;
}

BENCHMARK(BM_RotateVersusMemcpy)
    ->Args({3024, 4032, 1})
    ->Args({3024, 4032, 0})
    ->Args({1536, 2048, 1})
    ->Args({480, 640, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
