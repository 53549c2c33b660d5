// SPDX-License-Identifier: MIT
// The octree colour quantizer: palettes from a picture's own colours.
#include <gtest/gtest.h>

#include <vector>

#include "GifColorFixtures.h"
#include "gif/GIFColorQuantizer.h"
#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSystemPalettes.h"

namespace kestrune {
namespace {

using test::Fill24;
using test::Rgb;

std::vector<Rgb> PaletteColors(const TPalette& palette) {
  std::vector<Rgb> colors;
  for (const TPaletteEntry& e : palette.Entries()) colors.push_back({e.peRed, e.peGreen, e.peBlue});
  return colors;
}

std::vector<Rgb> Quantize(const std::vector<Rgb>& pixels, int count, bool system = false) {
  TBitmap bitmap;
  Fill24(bitmap, static_cast<int>(pixels.size()), 1, pixels);
  return PaletteColors(*CreateQuantizedPalette(bitmap, count, 8, system));
}

TEST(GifOctree, PalettesOfSmallPictures) {
  const Rgb black{0, 0, 0};
  struct Case {
    const char* what;
    std::vector<Rgb> pixels;
    int count;
    std::vector<Rgb> palette;
  } cases[] = {
      {"one colour, one leaf; the rest black",
       {{9, 8, 7}, {9, 8, 7}},
       4,
       {{9, 8, 7}, black, black, black}},
      {"budget 1 folds to the root: truncated average",
       {{10, 20, 30}, {11, 21, 31}, {200, 0, 0}},
       1,
       {{73, 13, 20}}},
      {"averages truncate", {{0, 0, 0}, {1, 1, 1}}, 1, {black}},
      {"lowest bits apart stay apart within budget",
       {{1, 0, 0}, {0, 0, 0}},
       2,
       {{0, 0, 0}, {1, 0, 0}}},
      {"tree order, not order of appearance",
       {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}},
       3,
       {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}},
      // Over budget, the deepest inner node folds first: the two near-blacks merge (their
      // average truncates to black), white stays.
      {"deepest node folds first",
       {{0, 0, 0}, {255, 255, 255}, {1, 0, 0}},
       2,
       {{0, 0, 0}, {255, 255, 255}}},
      // (8, 0, 0) and (9, 0, 0) part at level 7, (16, 0, 0) at level 4: level 7 folds.
      {"folded sums count every pixel",
       {{8, 0, 0}, {9, 0, 0}, {9, 0, 0}, {16, 0, 0}},
       2,
       {{8, 0, 0}, {16, 0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Quantize(c.pixels, c.count), c.palette) << c.what;
}

TEST(GifOctree, SystemColoursFrameTheQuantizedOnes) {
  const std::vector<Rgb> palette = Quantize({{9, 8, 7}, {9, 8, 7}}, 2, true);
  ASSERT_EQ(palette.size(), 256u);
  const std::vector<Rgb> system = PaletteColors(*CreateSystemPalette20());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(palette[static_cast<size_t>(i)], system[static_cast<size_t>(i)]);
    EXPECT_EQ(palette[static_cast<size_t>(246 + i)], system[static_cast<size_t>(10 + i)]);
  }
  EXPECT_EQ(palette[10], (Rgb{9, 8, 7}));
  EXPECT_EQ(palette[11], (Rgb{0, 0, 0}));
}

// Many colours: the tree never holds more leaves than the budget, and every pixel's colour
// lies within its leaf's cube, so the palette spans the picture.
TEST(GifOctree, NoisyPictureStaysWithinBudget) {
  const auto pixels = test::NoiseColors(20000, 7);
  for (int budget : {1, 2, 16, 236, 256}) {
    TColorQuantizer quantizer(budget, 8);
    for (const Rgb& c : pixels) {
      quantizer.AddColor(c.r, c.g, c.b);
      ASSERT_LE(quantizer.LeafTotal(), budget);
    }
    TRGBQuad table[256];
    EXPECT_EQ(quantizer.EmitColors(table), quantizer.LeafTotal());
    EXPECT_GE(quantizer.LeafTotal(), budget == 1 ? 1 : budget / 2) << budget;
  }
}

TEST(GifOctree, ColourCountOutsideOneTo256IsRefused) {
  TBitmap bitmap;
  Fill24(bitmap, 1, 1, {{1, 2, 3}});
  for (int count : {0, 257, 512}) {
    try {
      CreateQuantizedPalette(bitmap, count, 8, false);
      FAIL() << count;
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), gif::kInvalidReductionBitCountText);
    }
  }
}

// More than 2^31 / 255 pixels of white in one leaf: the sums must not wrap.
TEST(GifOctree, LargePicturesAverageCorrectly) {
  TColorQuantizer quantizer(1, 8);
  for (int i = 0; i < 8'500'000; ++i) quantizer.AddColor(255, 254, 253);
  quantizer.AddColor(0, 0, 0);
  TRGBQuad table[256];
  ASSERT_EQ(quantizer.EmitColors(table), 1);
  EXPECT_EQ(table[0], (TRGBQuad{252, 253, 254, 0}));  // blue, green, red: each truncated
}

}  // namespace
}  // namespace kestrune
