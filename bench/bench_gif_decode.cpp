// SPDX-License-Identifier: MIT
// Decoding throughput of Kestrune's GIF reader against giflib's DGifSlurp, in the same run,
// on generated photo-like 256-colour pictures (1536 x 2048 and 3024 x 4032). The pictures are
// encoded once, in memory, by giflib; both decoders read the same bytes from memory.
//
// MP/s is megapixels per CPU second of the benchmark thread (Google Benchmark's rate), which
// stays comparable when the machine's cores are shared; wall times are printed beside it.
//
// With KESTRUNE_BENCH_GIF=FILE both decoders also read that file (the *File benchmarks; they
// report an error when it is unset or unreadable).
//
//   build/bench/bench_gif_decode --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "gif/GIFImage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Smooth light and shade with sensor-like noise, mapped onto a 6-7-6 colour cube of 252
// colours: about as compressible as a photograph reduced to 256 colours.
Bytes PhotoRaster(int width, int height) {
  Bytes raster(static_cast<size_t>(width) * static_cast<size_t>(height));
  std::mt19937 random(42);
  std::normal_distribution<float> noise(0.0f, 6.0f);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / width, v = static_cast<float>(y) / height;
      auto channel = [&](float phase) {
        float c = 128 + 90 * std::sin(6.0f * u + phase) * std::cos(4.0f * v - phase) +
                  30 * std::sin(40.0f * u * v + phase) + noise(random);
        return std::clamp(c, 0.0f, 255.0f);
      };
      const int r = static_cast<int>(channel(0.0f) * 5.99f / 255);
      const int g = static_cast<int>(channel(1.3f) * 6.99f / 255);
      const int b = static_cast<int>(channel(2.6f) * 5.99f / 255);
      raster[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((r * 7 + g) * 6 + b);
    }
  }
  return raster;
}

int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

Bytes EncodeWithGiflib(int width, int height) {
  const Bytes raster = PhotoRaster(width, height);
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 252; ++i)
    colors[i] = {static_cast<GifByteType>(i / 42 * 51), static_cast<GifByteType>(i / 6 % 7 * 42),
                 static_cast<GifByteType>(i % 6 * 51)};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  for (int y = 0; y < height; ++y)
    EGifPutLine(gif, const_cast<GifPixelType*>(raster.data()) + static_cast<size_t>(y) * width,
                width);
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return out;
}

const Bytes& Picture(int width, int height) {
  static std::map<std::pair<int, int>, Bytes> cache;
  auto& bytes = cache[{width, height}];
  if (bytes.empty()) bytes = EncodeWithGiflib(width, height);
  return bytes;
}

// The bytes of $KESTRUNE_BENCH_GIF; empty when unset or unreadable.
const Bytes& FileBytes() {
  static const Bytes bytes = [] {
    const char* path = std::getenv("KESTRUNE_BENCH_GIF");
    if (!path) return Bytes();
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

struct MemoryInput {
  const Bytes* bytes;
  size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* data, int length) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(length), in->bytes->size() - in->position);
  std::memcpy(data, in->bytes->data() + in->position, n);
  in->position += n;
  return static_cast<int>(n);
}

void SetCounters(benchmark::State& state, int width, int height, size_t bytes) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(width) * height / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void KestruneDecode(benchmark::State& state, const Bytes& bytes) {
  for (auto _ : state) {
    kestrune::TMemoryStream stream(bytes);
    kestrune::TGIFImage image;
    image.LoadFromStream(stream);
    benchmark::DoNotOptimize(image.Frame(0)->Raster.get());
  }
}

void GiflibDecode(benchmark::State& state, const Bytes& bytes) {
  for (auto _ : state) {
    MemoryInput input{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    DGifCloseFile(gif, &error);
  }
}

void BM_KestruneGifDecode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const Bytes& bytes = Picture(width, height);
  KestruneDecode(state, bytes);
  SetCounters(state, width, height, bytes.size());
}

void BM_GiflibDGifSlurp(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const Bytes& bytes = Picture(width, height);
  GiflibDecode(state, bytes);
  SetCounters(state, width, height, bytes.size());
}

// The logical screen's size from the file's header, for the rate.
void FileBenchmark(benchmark::State& state, void (*decode)(benchmark::State&, const Bytes&)) {
  const Bytes& bytes = FileBytes();
  if (bytes.size() < 10) {
    state.SkipWithError("KESTRUNE_BENCH_GIF names no readable GIF");
    return;
  }
  decode(state, bytes);
  SetCounters(state, bytes[6] | bytes[7] << 8, bytes[8] | bytes[9] << 8, bytes.size());
}

void BM_KestruneGifDecodeFile(benchmark::State& state) {
  FileBenchmark(state, KestruneDecode);
}

void BM_GiflibDGifSlurpFile(benchmark::State& state) {
  FileBenchmark(state, GiflibDecode);
}

BENCHMARK(BM_KestruneGifDecode)
    ->Args({1536, 2048})
    ->Args({3024, 4032})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibDGifSlurp)
    ->Args({1536, 2048})
    ->Args({3024, 4032})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_KestruneGifDecodeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibDGifSlurpFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
