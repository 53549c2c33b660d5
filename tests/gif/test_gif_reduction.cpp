// SPDX-License-Identifier: MIT
// Colour reduction: every method's palette and lookup, dithering, and the empty results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GifColorFixtures.h"
#include "gif/GIFColorReduction.h"
#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSettings.h"
#include "gif/GIFSystemPalettes.h"

namespace kestrune {
namespace {

using test::Fill24;
using test::Fill32;
using test::Rgb;

// Flattens the 8-bit indices of every row, top to bottom and left to right, into one vector,
// reading one byte per pixel.
std::vector<int> Indices(const TBitmap& bitmap) {
  std::vector<int> indices;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) indices.push_back(bitmap.ScanLine(y)[x]);
  return indices;
}

// Reads a colour table entry and reorders its fields into red, green, blue so it compares directly
// with the fixture's Rgb values.
Rgb TableColor(const TBitmap& bitmap, int index) {
  const TRGBQuad& q = bitmap.ColorTable()[static_cast<size_t>(index)];
  return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

TEST(GifReduction, DefaultsMapOntoTheCube) {
  TBitmap source;
  // With cube levels of 51, 47 falls to level 0 and 48 rises to level 1, so (47, 48, 255) becomes
  // 36*0 + 6*1 + 5 = 11. Mid grey (128 on each channel) becomes 36*2 + 6*2 + 2 = 86.
  Fill32(source, 5, 1, {{47, 48, 255}, {0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {3, 99, 201}});
  auto reduced = ReduceBitmapColors(source, ReduceCube216, DitherNone, 8, nullptr);
  ASSERT_EQ(reduced->PixelFormat(), TPixelFormat::pf8bit);
  // The last pixel (3, 99, 201) takes levels 0, 2 and 4, written out as 0 + 12 + 4 to show the
  // red, green and blue terms.
  EXPECT_EQ(Indices(*reduced), (std::vector<int>{11, 0, 215, 86, 0 + 12 + 4}));
  EXPECT_EQ(TableColor(*reduced, 11), (Rgb{0, 51, 255}));
  ASSERT_EQ(reduced->ColorTable().size(), 256u);
  // Only 216 entries hold cube colours; entries 216 to 255 of the 256-entry table stay black.
  for (int i = 216; i < 256; ++i) EXPECT_EQ(TableColor(*reduced, i), (Rgb{0, 0, 0}));
  // The source is 24-bit now, its colours unchanged.
  ASSERT_EQ(source.PixelFormat(), TPixelFormat::pf24bit);
  // The reduction converted the source in place. Its bytes are stored blue, green, red, so bytes 0
  // to 2 hold the first pixel reversed and bytes 12 to 14 hold the fifth pixel (4 pixels × 3 bytes
  // in).
  const uint8_t* row = source.ScanLine(0);
  EXPECT_EQ((std::vector<int>{row[0], row[1], row[2], row[12], row[13], row[14]}),
            (std::vector<int>{255, 48, 47, 201, 99, 3}));
}

// A 32-bit source of several rows, at widths with and without row padding, reduces to the
// same indices as its 24-bit form and is left exactly as a 24-bit conversion makes it.
TEST(GifReduction, CubeFrom32BitsMatchesTheCubeFrom24Bits) {
  // The widths mix rows whose 24-bit length is already a multiple of four bytes (width 4) with
  // rows that need padding (widths 1, 2, 3, 5, 7, 33).
  for (int width : {1, 2, 3, 4, 5, 7, 33}) {
    const int height = 4;
    std::vector<Rgb> pixels;
    // The uint8_t casts wrap each product modulo 256, which gives every pixel a different,
    // scattered colour.
    for (int i = 0; i < width * height; ++i)
      pixels.push_back({static_cast<uint8_t>(37 * i + 11), static_cast<uint8_t>(91 * i + 5),
                        static_cast<uint8_t>(53 * i + 200)});
    TBitmap source32, source24;
    Fill32(source32, width, height, pixels);
    Fill24(source24, width, height, pixels);
    auto from32 = ReduceBitmapColors(source32, ReduceCube216, DitherNone, 8, nullptr);
    auto from24 = ReduceBitmapColors(source24, ReduceCube216, DitherNone, 8, nullptr);
    EXPECT_EQ(Indices(*from32), Indices(*from24)) << width;
    ASSERT_EQ(source32.PixelFormat(), TPixelFormat::pf24bit) << width;
    // Equal strides plus a memcmp over the full RowBytes show that the in-place conversion wrote
    // the padding bytes the same way a direct 24-bit fill does.
    ASSERT_EQ(source32.RowBytes(), source24.RowBytes()) << width;
    for (int y = 0; y < height; ++y)
      EXPECT_EQ(0, std::memcmp(source32.ScanLine(y), source24.ScanLine(y), source24.RowBytes()))
          << width << " row " << y;
  }
}

// One small picture through every palette-building method, without dithering.
TEST(GifReduction, EachMethodsPaletteAndLookup) {
  // The pair 128 and 127 straddles the black/white threshold. The last two pixels are coloured, to
  // show how each method treats hue.
  const std::vector<Rgb> pixels = {{0, 0, 0},       {255, 255, 255}, {128, 128, 128},
                                   {127, 127, 127}, {100, 100, 100}, {200, 200, 200},
                                   {130, 2, 1},     {51, 102, 153}};
  // One row of expectations per method. An empty vector skips that whole kind of check.
  struct Case {
    int method;
    int bit_count;
    std::vector<Rgb> table_start;  // the first entries of the colour table
    std::vector<int> indices;      // -1: not checked
    std::vector<Rgb> chosen;       // the colours of the indices; (1, 1, 1): not checked
  } cases[] = {
      {ReduceSystem20, 8, {{0, 0, 0}, {128, 0, 0}}, {0, 19, 12, 12, 12, 7, 1, -1}, {}},
      {ReduceFourGrey,
       8,
       {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}},
       {0, 3, 1, 1, 1, 2, 0, -1},
       {}},
      {ReduceBlackWhite, 8, {{0, 0, 0}, {255, 255, 255}}, {0, 1, 1, 0, 0, 1, 0, 0}, {}},
      {ReduceGreyRamp, 8, {{0, 0, 0}, {1, 1, 1}}, {0, 255, 128, 127, 100, 200, 40, 92}, {}},
      {ReduceCube216, 8, {{0, 0, 0}, {0, 0, 51}}, {0, 215, 86, 86, 86, 129, 72, 51}, {}},
      {ReduceHalftone,
       8,
       {{0, 0, 0}, {128, 0, 0}},
       {},
       {{0, 0, 0},
        {255, 255, 255},
        {1, 1, 1},
        {1, 1, 1},
        {102, 102, 102},
        {204, 204, 204},
        {128, 0, 0},
        {51, 102, 153}}},
      // Eight colours, eight leaves: every pixel finds its own colour.
      {ReduceOctree, 3, {}, {}, pixels},
  };
  // Each case starts from a fresh 24-bit source, because a reduction converts its source in place.
  for (const Case& c : cases) {
    TBitmap source;
    Fill24(source, 8, 1, pixels);
    auto reduced = ReduceBitmapColors(source, c.method, DitherNone, c.bit_count, nullptr);
    // The table has 256 entries even for the 3-bit octree and for methods with fewer colours.
    ASSERT_EQ(reduced->ColorTable().size(), 256u) << c.method;
    for (size_t i = 0; i < c.table_start.size(); ++i)
      EXPECT_EQ(TableColor(*reduced, static_cast<int>(i)), c.table_start[i]) << c.method;
    // For the grey ramp, the coloured pixels land on 40 and 92 rather than their channel means of
    // 44 and 102, so it weights the channels. The cube gives 200 index 129 (level 3, 153) rather
    // than level 4, so it does not round to the nearest level.
    const std::vector<int> got = Indices(*reduced);
    for (size_t i = 0; i < c.indices.size(); ++i) {
      if (c.indices[i] >= 0) {
        EXPECT_EQ(got[i], c.indices[i]) << c.method << " pixel " << i;
      }
    }
    // The chosen colours are checked through the table, because for halftone and octree only the
    // colour is fixed, not the index.
    for (size_t i = 0; i < c.chosen.size(); ++i) {
      if (c.chosen[i] != Rgb{1, 1, 1}) {
        EXPECT_EQ(TableColor(*reduced, got[i]), c.chosen[i]) << c.method << " pixel " << i;
      }
    }
  }
}

// With system colours, black sits at entry 0 and white at entry 255. The two picture colours get
// indices 10 and 11.
TEST(GifReduction, OctreeWithSystemColoursAndGivenPalettes) {
  TBitmap source;
  Fill24(source, 2, 1, {{9, 8, 7}, {200, 100, 0}});
  auto reduced = ReduceBitmapColors(source, ReduceOctreeSystem, DitherNone, 8, nullptr);
  EXPECT_EQ(TableColor(*reduced, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(TableColor(*reduced, 255), (Rgb{255, 255, 255}));
  EXPECT_EQ(Indices(*reduced), (std::vector<int>{10, 11}));

  // Both pixel colours appear exactly in the given palette, at entries 2 and 1. Entries past the
  // three given ones read as black.
  TPaletteHandle given = CreatePalette({{1, 1, 1, 0}, {200, 100, 0, 0}, {9, 8, 7, 0}});
  reduced = ReduceBitmapColors(source, ReduceGivenPalette, DitherNone, 8, given.get());
  EXPECT_EQ(Indices(*reduced), (std::vector<int>{2, 1}));
  EXPECT_EQ(TableColor(*reduced, 3), (Rgb{0, 0, 0}));
}

// What gives an empty bitmap, and what is refused.
TEST(GifReduction, EmptyResultsAndRefusedBitCounts) {
  // Unknown method numbers (10, 12, 255), a given-palette reduction with a null palette, and
  // unknown dither kinds (7, 200) all give an empty bitmap rather than raising.
  struct Case {
    int method, dither_kind, bit_count;
  } empty_cases[] = {
      {10, DitherNone, 8},   {12, DitherNone, 8},
      {255, DitherNone, 8},  {ReduceGivenPalette, DitherNone, 8},  // no palette given
      {ReduceCube216, 7, 8}, {ReduceFourGrey, 200, 8},
  };
  for (const Case& c : empty_cases) {
    TBitmap source;
    Fill32(source, 2, 2, std::vector<Rgb>(4, Rgb{1, 2, 3}));
    auto reduced = ReduceBitmapColors(source, c.method, c.dither_kind, c.bit_count, nullptr);
    EXPECT_TRUE(reduced->Empty()) << c.method << "/" << c.dither_kind;
  }
  // For the octree, bit counts above 8 or below zero raise with the bit-count message.
  for (int bit_count : {9, 32, -1}) {
    TBitmap source;
    Fill32(source, 2, 2, std::vector<Rgb>(4, Rgb{1, 2, 3}));
    try {
      ReduceBitmapColors(source, ReduceOctree, DitherNone, bit_count, nullptr);
      FAIL() << bit_count;
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), gif::kInvalidReductionBitCountText);
    }
  }
  // The bit count matters to the octree only: the cube does not look at it.
  TBitmap source;
  // With bit count 9 the cube still maps pure white to its last entry, 215.
  Fill32(source, 1, 1, {{255, 255, 255}});
  EXPECT_EQ(Indices(*ReduceBitmapColors(source, ReduceCube216, DitherNone, 9, nullptr)),
            (std::vector<int>{215}));
}

// Unlike the palette methods, no reduction returns a 24-bit copy and leaves the source at 32 bits.
// Byte 5 is the second pixel's red (3 + 2 in blue-green-red order).
TEST(GifReduction, NoReductionCopiesAt24Bits) {
  TBitmap source;
  Fill32(source, 2, 1, {{1, 2, 3}, {4, 5, 6}});
  auto copy = ReduceBitmapColors(source, ReduceNone, DitherNone, 8, nullptr);
  EXPECT_EQ(copy->PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(copy->ScanLine(0)[5], 4);
  EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf32bit);
}

// Dithered reductions: cube colours stay exact with every kernel; a smooth ramp on the cube
// dithers to colours whose row average stays close to the source.
TEST(GifReduction, DitheredReductions) {
  // Every cube pixel uses levels that are multiples of 51 on all channels, so each quantisation
  // error is zero. The ramp's red rises by 4 per column, from 0 to 252.
  std::vector<Rgb> cube_pixels, ramp;
  for (int i = 0; i < 64; ++i) {
    const auto level = static_cast<uint8_t>(51 * (i % 6));
    cube_pixels.push_back({level, static_cast<uint8_t>(51 * (i / 6 % 6)), level});
  }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ramp.push_back({static_cast<uint8_t>(4 * x), 90, 90});
  // Steps through every dither kind from Floyd–Steinberg to Burkes, relying on their values being
  // consecutive.
  for (int kind = DitherFloydSteinberg; kind <= DitherBurkes; ++kind) {
    TBitmap cubes;
    Fill32(cubes, 8, 8, cube_pixels);
    auto reduced = ReduceBitmapColors(cubes, ReduceCube216, kind, 8, nullptr);
    const std::vector<int> got = Indices(*reduced);
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], test::CubeIndex(cube_pixels[i])) << "kind " << kind;

    TBitmap ramp_bitmap;
    Fill32(ramp_bitmap, 64, 32, ramp);
    reduced = ReduceBitmapColors(ramp_bitmap, ReduceCube216, kind, 8, nullptr);
    // Both sums run over 64 × 32 = 2048 pixels. The source mean of red is 4 × 31.5 = 126.
    long sum = 0, want = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) {
        sum += TableColor(*reduced, reduced->ScanLine(y)[x]).r;
        want += 4 * x;
      }
    // Without diffusion the ramp would average 104.4 against 126.
    EXPECT_NEAR(static_cast<double>(sum) / 2048, static_cast<double>(want) / 2048, 3.0)
        << "kind " << kind;
  }
}

}  // namespace
}  // namespace kestrune
