// SPDX-License-Identifier: MIT
#include "convert/GifFitPalette.h"

#include <cstdint>

#include "gif/GIFColorReduction.h"
#include "gif/GIFSettings.h"

namespace kestrune {

namespace {

// The sum of squared channel differences between the 32-bit picture and its 8-bit form.
uint64_t SquaredError(const TBitmap& picture, const TBitmap& indexed) {
  const std::vector<TRGBQuad>& table = indexed.ColorTable();
  uint64_t sum = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* pixel = picture.ScanLine(y);
    const uint8_t* index = indexed.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x, pixel += 4) {
      if (index[x] >= table.size()) return UINT64_MAX;
      const TRGBQuad& colour = table[index[x]];
      const int db = pixel[0] - colour.rgbBlue, dg = pixel[1] - colour.rgbGreen,
                dr = pixel[2] - colour.rgbRed;
      sum += static_cast<uint64_t>(db * db + dg * dg + dr * dr);
    }
  }
  return sum;
}

// The 8-bit form of `picture` by `method` (the reduction works on a copy: it changes its
// source's pixel form).
std::unique_ptr<TBitmap> Reduced(const TBitmap& picture, int method, int dither,
                                 const TPalette* palette) {
  TBitmap copy;
  copy.Assign(picture);
  return ReduceBitmapColors(copy, method, dither, kDefaultReductionBitCount, palette);
}

}  // namespace

std::unique_ptr<TBitmap> ReduceFittedGif(const TBitmap& picture, const TPalette* source_palette) {
  std::unique_ptr<TBitmap> octree = Reduced(picture, ReduceOctree, DitherFloydSteinberg, nullptr);
  if (!source_palette || source_palette->Count() == 0) return octree;
  std::unique_ptr<TBitmap> kept = Reduced(picture, ReduceGivenPalette, DitherNone, source_palette);
  if (!kept || kept->Empty() || SquaredError(picture, *kept) >= SquaredError(picture, *octree))
    return octree;
  return kept;
}

}  // namespace kestrune
