// SPDX-License-Identifier: MIT
// Small bitmaps for the colour-conversion suites, and the cube index worked out from the
// level boundaries (not from the formula the codec uses).
#pragma once

#include <cstdint>
#include <vector>

#include "picture/Bitmap.h"

namespace kestrune::test {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A pf32bit bitmap of width x height from row-major colours; fourth bytes 0x5A.
inline void Fill32(TBitmap& bitmap, int width, int height, const std::vector<Rgb>& pixels) {
  bitmap.Allocate32(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const Rgb& c = pixels[static_cast<size_t>(y * width + x)];
      row[4 * x] = c.b;
      row[4 * x + 1] = c.g;
      row[4 * x + 2] = c.r;
      row[4 * x + 3] = 0x5A;
    }
  }
}

// A pf24bit bitmap likewise.
inline void Fill24(TBitmap& bitmap, int width, int height, const std::vector<Rgb>& pixels) {
  Fill32(bitmap, width, height, pixels);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
}

// The cube level of a channel: the first values of levels 1 to 5 are 48, 99, 150, 201, 252.
inline int CubeLevel(int c) {
  int level = 0;
  for (int start : {48, 99, 150, 201, 252})
    if (c >= start) ++level;
  return level;
}

inline int CubeIndex(Rgb c) {
  return 36 * CubeLevel(c.r) + 6 * CubeLevel(c.g) + CubeLevel(c.b);
}

// A deterministic spread of colours (a small linear congruential generator).
inline std::vector<Rgb> NoiseColors(size_t count, uint32_t seed) {
  std::vector<Rgb> colors(count);
  for (Rgb& c : colors) {
    seed = seed * 1664525u + 1013904223u;
    c = {static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16),
         static_cast<uint8_t>(seed >> 8)};
  }
  return colors;
}

}  // namespace kestrune::test
