// SPDX-License-Identifier: MIT
// The PNG write of a turned picture under each compression setting considered, on a
// photo-like picture (smooth light with sensor noise) and a drawing (letters of a few shapes
// on white), 1536 x 2048. Each run reports the output size as the "bytes" counter.
//
//   build/bench/bench_png_write --benchmark_counters_tabular=true
//
// Set KESTRUNE_BENCH_PNG to a PNG file to measure on that picture instead of the drawing.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formats/png/PngReader.h"
#include "formats/png/PngWriter.h"

namespace kestrune {
namespace {

// Both generated pictures are 1536 x 2048; a picture read from KESTRUNE_BENCH_PNG keeps its own
// size.
constexpr int kWidth = 1536, kHeight = 2048;

// A linear congruential step that updates `state` in place and returns bits 16 and up, so 0 to
// 65535; from state 1 it returns 16838.
uint32_t Next(uint32_t& state) {
  return (state = state * 1103515245 + 12345) >> 16;
}

// Built on the first call and never freed, so every benchmark reuses the same pixels. Channel 0
// rises with y, channel 1 with x + y and channel 2 with x; noise of -6 to 6 is added and clamped,
// so at x = 1535, 255 + 6 stays 255.
const TBitmap& Photo() {
  static TBitmap* photo = [] {
    auto* bitmap = new TBitmap;
    bitmap->Allocate32(kWidth, kHeight);
    uint32_t noise = 1;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* p = bitmap->ScanLine(y);
      for (int x = 0; x < kWidth; ++x, p += 4) {
        const int base[3] = {128 + y / 32, 64 + (x + y) / 24, x / 6};
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<uint8_t>(
              std::clamp(base[c] + static_cast<int>(Next(noise) % 13) - 6, 0, 255));
        p[3] = 0xFF;
      }
    }
    return bitmap;
  }();
  return *photo;
}

const TBitmap& Drawing() {
  static TBitmap* drawing = [] {
    auto* bitmap = new TBitmap;
    // With the variable set, the file's picture replaces the drawing, and the generated letters
    // are skipped.
    if (const char* path = std::getenv("KESTRUNE_BENCH_PNG")) {
      TFileStream in(path);
      ReadPng(in, *bitmap);
      return bitmap;
    }
    bitmap->Allocate32(kWidth, kHeight);
    uint32_t state = 5;
    // One shape number, 0 to 5, for each 8 x 12 cell.
    std::vector<int> letters(static_cast<size_t>(kWidth / 8) * (kHeight / 12));
    for (int& letter : letters) letter = static_cast<int>(Next(state) % 6);
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(bitmap->ScanLine(y));
      for (int x = 0; x < kWidth; ++x) {
        const int letter = letters[static_cast<size_t>(y / 12 * (kWidth / 8) + x / 8)];
        // Ink lies only in the top-left 6 x 9 of a cell, which leaves gaps between letters. Within
        // that area a pixel is ink when column + 2 * row + shape divides by shape + 3; for shape
        // 0, (0,0) and (1,1) are ink and (1,0) is not.
        const bool ink =
            x % 8 < 6 && y % 12 < 9 && (x % 8 + 2 * (y % 12) + letter) % (letter + 3) == 0;
        row[x] = ink ? 0xFF202080 : 0xFFFFFFFF;
      }
    }
    return bitmap;
  }();
  return *drawing;
}

// Each iteration writes into a fresh memory stream. The size from the last iteration becomes the
// "bytes" counter.
void Write(benchmark::State& state, const TBitmap& picture, const TPngCompression* setting) {
  size_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream out;
    WritePng(picture, out, {}, setting);
    bytes = out.Bytes().size();
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

struct TNamedSetting {
  const char* name;
  TPngCompression setting;
};

// Each setting is a zlib level, a zlib strategy and a libpng filter mask.
const TNamedSetting kSettings[] = {
    {"libpng_default_6_filtered_all", {6, Z_FILTERED, PNG_ALL_FILTERS}},
    {"vips_default_6_none", {6, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE}},
    {"level1_none", {1, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE}},
    {"level1_all", {1, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS}},
    {"level1_up", {1, Z_DEFAULT_STRATEGY, PNG_FILTER_UP}},
    {"level1_paeth", {1, Z_DEFAULT_STRATEGY, PNG_FILTER_PAETH}},
    {"rle_all", {6, Z_RLE, PNG_ALL_FILTERS}},
    {"rle_sub", {6, Z_RLE, PNG_FILTER_SUB}},
    {"rle_up", {6, Z_RLE, PNG_FILTER_UP}},
    {"rle_avg", {6, Z_RLE, PNG_FILTER_AVG}},
    {"rle_paeth", {6, Z_RLE, PNG_FILTER_PAETH}},
    {"huffman_paeth", {6, Z_HUFFMAN_ONLY, PNG_FILTER_PAETH}},
};

// Runs at static initialization, before main, to register every picture and setting pair, for
// example "PngWrite/photo/rle_up". The picture getter is called inside the benchmark, so pictures
// are built on first use, not at registration.
[[maybe_unused]] const bool kRegistered = [] {
  for (const auto& [picture_name, picture] :
       {std::pair{"photo", &Photo}, std::pair{"drawing", &Drawing}}) {
    for (const TNamedSetting& named : kSettings)
      benchmark::RegisterBenchmark(
          (std::string("PngWrite/") + picture_name + "/" + named.name).c_str(),
          [picture, &named](benchmark::State& state) { Write(state, picture(), &named.setting); })
          ->Unit(benchmark::kMillisecond);
    // One more benchmark per picture passes no setting, under the name "chosen".
    benchmark::RegisterBenchmark(
        (std::string("PngWrite/") + picture_name + "/chosen").c_str(),
        [picture](benchmark::State& state) { Write(state, picture(), nullptr); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
