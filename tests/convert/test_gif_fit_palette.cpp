// SPDX-License-Identifier: MIT
// The colours of a fitted GIF: the source palette kept where it holds the shrunk picture
// closer, an octree palette with diffusion where the source has too few colours.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "convert/GifFitPalette.h"
#include "gif/GIFColorReduction.h"
#include "gif/GIFSettings.h"

namespace kestrune {
namespace {

// A 32-bit picture whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
template <typename TColour>
void Fill(TBitmap& bitmap, int width, int height, TColour colour) {
  bitmap.Allocate32(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = bitmap.ScanLine(y) + 4 * x;
      p[0] = c & 0xFF, p[1] = c >> 8 & 0xFF, p[2] = c >> 16 & 0xFF, p[3] = 0xFF;
    }
}

std::set<int> IndicesUsed(const TBitmap& indexed) {
  std::set<int> used;
  for (int y = 0; y < indexed.Height(); ++y)
    for (int x = 0; x < indexed.Width(); ++x) used.insert(indexed.ScanLine(y)[x]);
  return used;
}

TEST(GifFitPalette, KeepsAFullPaletteAndGivesFewColoursTheirInBetweens) {
  // A smooth photo-like picture whose source palette is a fine 256-colour ramp of its hues,
  // and a black-and-white drawing shrunk to greys, whose source palette has two colours.
  std::vector<TPaletteEntry> ramp;
  for (int i = 0; i < 256; ++i)
    ramp.push_back(
        {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 0});
  TBitmap photo;
  Fill(photo, 64, 48, [](int x, int y) {
    const uint32_t i = static_cast<uint32_t>((x * 4 + y) % 256);
    return i << 16 | (255 - i) << 8 | i / 2;
  });
  TBitmap drawing;
  Fill(drawing, 64, 48, [](int x, int) {
    const uint32_t grey = static_cast<uint32_t>(x * 4);  // the shrunk edge: every grey
    return grey << 16 | grey << 8 | grey;
  });

  const TPalette ramp_palette(ramp);
  const std::unique_ptr<TBitmap> kept = ReduceFittedGif(photo, &ramp_palette);
  ASSERT_EQ(kept->PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(kept->ColorTable().size(), ramp.size());
  for (size_t i = 0; i < ramp.size(); ++i)
    EXPECT_EQ(kept->ColorTable()[i].rgbRed, ramp[i].peRed) << i;

  const TPalette two_colours({{0, 0, 0, 0}, {255, 255, 255, 0}});
  const std::unique_ptr<TBitmap> octree = ReduceFittedGif(drawing, &two_colours);
  EXPECT_GT(IndicesUsed(*octree).size(), 8u);  // greys of its own, not two colours
  TBitmap copy;
  copy.Assign(drawing);
  const std::unique_ptr<TBitmap> expected =
      ReduceBitmapColors(copy, ReduceOctree, DitherFloydSteinberg, 8, nullptr);
  ASSERT_EQ(octree->ColorTable().size(), expected->ColorTable().size());
  for (int y = 0; y < drawing.Height(); ++y)
    ASSERT_EQ(std::vector<uint8_t>(octree->ScanLine(y), octree->ScanLine(y) + 64),
              std::vector<uint8_t>(expected->ScanLine(y), expected->ScanLine(y) + 64))
        << y;

  // No source palette: the octree.
  EXPECT_EQ(ReduceFittedGif(drawing, nullptr)->ColorTable().size(), expected->ColorTable().size());
}

}  // namespace
}  // namespace kestrune
