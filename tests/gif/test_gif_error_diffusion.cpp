// SPDX-License-Identifier: MIT
// The wide-kernel error-diffusing ditherers: where each one carries a pixel's error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GifColorFixtures.h"
#include "gif/GIFColorLookup.h"
#include "gif/GIFErrorDiffusion.h"
#include "gif/GIFSettings.h"

namespace kestrune {
namespace {

// Chooses the colour it is given, so no error arises, except for a pixel whose green is 255:
// that one gets red 0, so its whole red value becomes error. Records the red it was asked
// for at every column it visits.
class TRecordingLookup : public TColorLookup {
 public:
  TRecordingLookup() : TColorLookup(nullptr) { ColorCount = 256; }
  uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red, uint8_t& out_green,
                   uint8_t& out_blue) override {
    reds.push_back(red);
    out_red = green == 255 ? 0 : red;
    out_green = green;
    out_blue = blue;
    return red;
  }
  std::vector<int> reds;
};

// Walks a picture as colour reduction does and returns the red values the lookup was asked
// for, laid out by position.
std::vector<std::vector<int>> Walk(TDitherEngine& ditherer, TRecordingLookup& lookup,
                                   const std::vector<std::vector<test::Rgb>>& picture) {
  const int width = static_cast<int>(picture[0].size());
  std::vector<std::vector<int>> seen(picture.size(), std::vector<int>(picture[0].size(), -1));
  uint8_t r, g, b;
  for (size_t y = 0; y < picture.size(); ++y) {
    for (int x = ditherer.CurrentColumn; x >= 0 && x < width; x = ditherer.CurrentColumn) {
      const test::Rgb& c = picture[y][static_cast<size_t>(x)];
      ditherer.DitherPixel(c.r, c.g, c.b, r, g, b);
      seen[y][static_cast<size_t>(x)] = lookup.reds.back();
    }
    ditherer.AdvanceRow();
  }
  return seen;
}

// A 7 x 4 black picture with one marked pixel at (3, 0) whose red, `unit` x divisor, all
// becomes error: each neighbour then sees exactly weight x unit.
TEST(GifErrorDiffusion, EachKernelSpreadsItsWeights) {
  struct Case {
    int kind;
    int unit;
    std::vector<std::vector<int>> weights;  // rows 1 to 3, columns 0 to 6; row 0 ahead only
  } cases[] = {
      {DitherStucki,
       5,
       {{0, 0, 0, 0, 8, 4, 0},
        {0, 2, 4, 8, 4, 2, 0},
        {0, 1, 2, 4, 2, 1, 0},
        {0, 0, 0, 0, 0, 0, 0}}},
      {DitherSierra,
       7,
       {{0, 0, 0, 0, 5, 3, 0},
        {0, 2, 4, 5, 4, 2, 0},
        {0, 0, 2, 3, 2, 0, 0},
        {0, 0, 0, 0, 0, 0, 0}}},
      {DitherJarvis,
       5,
       {{0, 0, 0, 0, 7, 5, 0},
        {0, 3, 5, 7, 5, 3, 0},
        {0, 1, 3, 5, 3, 1, 0},
        {0, 0, 0, 0, 0, 0, 0}}},
      {DitherStevensonArce,
       1,
       {{0, 0, 0, 0, 0, 32, 0},
        {12, 0, 26, 0, 30, 0, 16},
        {0, 12, 0, 26, 0, 12, 0},
        {5, 0, 12, 0, 12, 0, 5}}},
      {DitherBurkes,
       7,
       {{0, 0, 0, 0, 8, 4, 0},
        {0, 2, 4, 8, 4, 2, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0}}},
  };
  const int divisors[] = {0, 16, 42, 32, 48, 200, 32};
  for (const Case& c : cases) {
    std::vector<std::vector<test::Rgb>> picture(4, std::vector<test::Rgb>(7));
    picture[0][3] = {static_cast<uint8_t>(c.unit * divisors[c.kind]), 255, 0};
    TRecordingLookup lookup;
    auto ditherer = CreateDitherer(c.kind, 7, &lookup);
    const auto seen = Walk(*ditherer, lookup, picture);
    std::vector<std::vector<int>> expected = c.weights;
    for (auto& row : expected)
      for (int& w : row) w *= c.unit;
    expected[0][3] = c.unit * divisors[c.kind];  // the marked pixel itself
    EXPECT_EQ(seen, expected) << "dither kind " << c.kind;
  }
}

// Row 1 is walked right to left: the error carried ahead goes to the left there.
TEST(GifErrorDiffusion, OddRowsCarryErrorLeftwards) {
  std::vector<std::vector<test::Rgb>> picture(3, std::vector<test::Rgb>(7));
  picture[1][3] = {224, 255, 0};  // 7 x 32
  TRecordingLookup lookup;
  TBurkesDitherer ditherer(7, &lookup);
  const auto seen = Walk(ditherer, lookup, picture);
  const std::vector<std::vector<int>> expected = {
      {0, 0, 0, 0, 0, 0, 0}, {0, 28, 56, 224, 0, 0, 0}, {0, 14, 28, 56, 28, 14, 0}};
  EXPECT_EQ(seen, expected);
}

// Shares are rounded (+ divisor / 2, truncating toward zero) and the result clamped.
TEST(GifErrorDiffusion, RoundingAndClamping) {
  struct Case {
    int marked_red;  // the error, all of it red
    int next_red;    // the pixel just ahead, weight 8 / 32
    int expected;
  } cases[] = {
      {80, 250, 255},  // 250 + 20 clamps to 255
      {81, 0, 20},     // 8 x 81 = 648; (648 + 16) / 32 = 20
      {82, 0, 21},     // (656 + 16) / 32 = 21
  };
  for (const Case& c : cases) {
    std::vector<std::vector<test::Rgb>> picture(1, std::vector<test::Rgb>(3));
    picture[0][0] = {static_cast<uint8_t>(c.marked_red), 255, 0};
    picture[0][1] = {static_cast<uint8_t>(c.next_red), 0, 0};
    TRecordingLookup lookup;
    TBurkesDitherer ditherer(3, &lookup);
    EXPECT_EQ(Walk(ditherer, lookup, picture)[0][1], c.expected) << c.marked_red;
  }
  // A negative error: the lookup overshoots 175 to 255, and the pixel of 5 just ahead gets
  // a share of (8 x -80 + 16) / 32 = -19 and is looked up as 0.
  class TWhiteLookup : public TColorLookup {
   public:
    TWhiteLookup() : TColorLookup(nullptr) { ColorCount = 1; }
    std::vector<int> reds;
    uint8_t MapColor(uint8_t red, uint8_t, uint8_t, uint8_t& r, uint8_t& g, uint8_t& b) override {
      reds.push_back(red);
      r = red == 175 ? 255 : red;  // 175 - 255 = -80 of error
      g = b = 0;
      return 0;
    }
  } white;
  TBurkesDitherer ditherer(2, &white);
  uint8_t r, g, b;
  ditherer.DitherPixel(175, 0, 0, r, g, b);
  ditherer.DitherPixel(5, 0, 0, r, g, b);
  EXPECT_EQ(white.reds, (std::vector<int>{175, 0}));
}

// Pictures made of cube colours come out unchanged on the cube with every kernel, and one
// pixel wide pictures keep all spreading inside the buffers.
TEST(GifErrorDiffusion, CubeColoursHaveNoErrorAndNarrowPicturesAreSafe) {
  for (int kind = DitherNone; kind <= DitherBurkes; ++kind) {
    for (int width : {1, 2, 9}) {
      TNetscapeColorLookup cube;
      auto ditherer = CreateDitherer(kind, width, &cube);
      uint8_t r, g, b;
      for (int y = 0; y < 5; ++y) {
        for (int x = ditherer->CurrentColumn; x >= 0 && x < width; x = ditherer->CurrentColumn) {
          const int level = (x + y) % 6;
          const auto v = static_cast<uint8_t>(51 * level);
          ASSERT_EQ(ditherer->DitherPixel(v, v, v, r, g, b), 43 * level) << kind;
        }
        ditherer->AdvanceRow();
      }
      // Noise on a narrow picture: only ASan has something to say here.
      auto noisy = CreateDitherer(kind, width, &cube);
      const auto colors = test::NoiseColors(static_cast<size_t>(width) * 6, 3);
      size_t i = 0;
      for (int y = 0; y < 6; ++y) {
        for (int x = noisy->CurrentColumn; x >= 0 && x < width; x = noisy->CurrentColumn, ++i)
          noisy->DitherPixel(colors[i].r, colors[i].g, colors[i].b, r, g, b);
        noisy->AdvanceRow();
      }
    }
  }
  TNetscapeColorLookup cube;
  EXPECT_EQ(CreateDitherer(7, 4, &cube), nullptr);
}

// Mid grey on black and white: about half the pixels come out white with every kernel.
TEST(GifErrorDiffusion, MidGreyOnBlackAndWhiteIsHalfWhite) {
  for (int kind = DitherFloydSteinberg; kind <= DitherBurkes; ++kind) {
    TMonochromeLookup mono;
    const int width = 64, height = 64;
    auto ditherer = CreateDitherer(kind, width, &mono);
    int white = 0;
    uint8_t r, g, b;
    for (int y = 0; y < height; ++y) {
      for (int x = ditherer->CurrentColumn; x >= 0 && x < width; x = ditherer->CurrentColumn)
        white += ditherer->DitherPixel(128, 128, 128, r, g, b);
      ditherer->AdvanceRow();
    }
    EXPECT_NEAR(white, width * height / 2, width * height / 20) << "dither kind " << kind;
  }
}

}  // namespace
}  // namespace kestrune
