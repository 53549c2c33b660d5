// The one cap on picture size, checked before any pixel buffer is allocated: readers refuse
// a header that asks for more, so a hostile file cannot make Kestrune allocate without bound.
#pragma once

#include <cstdint>

namespace kestrune {

// 2^27 pixels: 512 MiB at 32 bits per pixel, room for a 100-megapixel photo.
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 27;

// True when a width x height picture stays within kMaxBitmapPixels (both non-negative).
inline bool PixelCountAllowed(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && (width == 0 || height <= kMaxBitmapPixels / width);
}

// Raises EOutOfMemory when the picture would exceed the cap.
void CheckPixelCount(int64_t width, int64_t height);

}  // namespace kestrune
