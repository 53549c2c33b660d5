// SPDX-License-Identifier: MIT
#include <cstring>
#include <random>

#include "TestSupport.h"
#include "picture/RotateBitmap.h"
#include "platform/Exceptions.h"

namespace kestrune {
namespace {

// Fills a 32-bit bitmap with each pixel's 1-based row-major index, y * width + x + 1, ORed with
// fourth shifted into the top byte; in a 2 x 3 bitmap pixel (1, 2) holds 2 * 2 + 1 + 1 = 6.
std::unique_ptr<TBitmap> Numbered(int width, int height, uint32_t fourth = 0) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Allocate32(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = static_cast<uint32_t>(y * width + x + 1) | fourth << 24;
  }
  return bitmap;
}

// Copies only Width() values from each scan line, so comparisons see pixels alone and never any
// row padding.
std::vector<std::vector<uint32_t>> Rows(const TBitmap& bitmap) {
  std::vector<std::vector<uint32_t>> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y));
    rows.emplace_back(row, row + bitmap.Width());
  }
  return rows;
}

TEST(RotateBitmap, TwoByThreeBothWays) {
  auto source = Numbered(2, 3);
  std::unique_ptr<TBitmap> turned;
  RotateBitmap(source.get(), turned, true);
  ASSERT_EQ(turned->Width(), 3);
  ASSERT_EQ(turned->Height(), 2);
  // Source rows are {1,2}, {3,4}, {5,6}; clockwise, the first turned row reads source column 0
  // from the bottom up, giving 5, 3, 1.
  EXPECT_EQ(Rows(*turned), (std::vector<std::vector<uint32_t>>{{5, 3, 1}, {6, 4, 2}}));
  // The same destination pointer is passed again and receives the new counterclockwise result,
  // whose first row is the last source column read top down.
  RotateBitmap(source.get(), turned, false);
  EXPECT_EQ(Rows(*turned), (std::vector<std::vector<uint32_t>>{{2, 4, 6}, {1, 3, 5}}));
}

TEST(RotateBitmap, NullSourceLeavesDestination) {
  auto kept = Numbered(1, 2);
  TBitmap* before = kept.get();
  // A null source returns without replacing or freeing the destination bitmap.
  RotateBitmap(nullptr, kept, true);
  EXPECT_EQ(kept.get(), before);
}

TEST(RotateBitmap, RefusesSourceNotIn32Bits) {
  TBitmap source;
  source.SetPixelFormat(TPixelFormat::pf24bit);
  // A 24-bit source is set up directly, bypassing Allocate32, so the rotation must reject it by
  // format.
  source.SetSize(2, 3);
  std::unique_ptr<TBitmap> turned;
  try {
    RotateBitmap(&source, turned, true);
    FAIL() << "turned";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), "回転できるのは 32 ビットのビットマップだけです");
  }
}

// Every size around the 4 x 4 blocks and 64 x 64 tiles of the fast path matches the pixel
// mapping, and a turn back gives the source exactly, fourth bytes included.
TEST(RotateBitmap, MatchesMappingAtEverySizeAndRoundTrips) {
  // A fixed seed makes every failing size repeat on each run.
  std::mt19937 random(7);
  const int sizes[] = {1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 67, 130};
  for (int w : sizes)
    for (int h : {1, 3, 4, 9, 64, 69}) {
      TBitmap source;
      source.Allocate32(w, h);
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(source.ScanLine(y));
        for (int x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(random());
      }
      for (bool clockwise : {true, false}) {
        std::unique_ptr<TBitmap> turned;
        RotateBitmap(&source, turned, clockwise);
        ASSERT_EQ(turned->Width(), h);
        ASSERT_EQ(turned->Height(), w);
        for (int y = 0; y < w; ++y)
          for (int x = 0; x < h; ++x) {
            // Turned pixel (x, y) comes from source column sc and row sr; for 2 x 3 clockwise, (0,
            // 0) maps to column 0, row 2, which holds 5.
            int sc = clockwise ? y : w - 1 - y, sr = clockwise ? h - 1 - x : x;
            uint32_t expected = reinterpret_cast<const uint32_t*>(source.ScanLine(sr))[sc];
            ASSERT_EQ(reinterpret_cast<const uint32_t*>(turned->ScanLine(y))[x], expected)
                << w << "x" << h << (clockwise ? " cw" : " ccw") << " at " << x << "," << y;
          }
        std::unique_ptr<TBitmap> back;
        // Turning the other way must restore every pixel, top bytes included.
        RotateBitmap(turned.get(), back, !clockwise);
        ASSERT_EQ(Rows(*back), Rows(source));
      }
    }
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// Pictures big enough for the streaming stores (and one whose height defeats their
// alignment) against the plain pixel mapping.
TEST(RotateBitmap, LargePicturesMatchTheMapping) {
  for (auto [w, h] : {std::pair{1448, 1452}, std::pair{1447, 1453}})
    for (bool clockwise : {true, false}) {
      std::vector<uint32_t> src(size_t(w) * h), dst(size_t(w) * h);
      // Scrambled values make a misplaced pixel very unlikely to match by chance.
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u);
      // Strides are counted in pixels: the source row holds w of them, the destination row h.
      RotatePixels32(src.data(), w, h, size_t(w), dst.data(), size_t(h), clockwise);
      size_t wrong = 0;
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          // Source pixel (r, c) lands at row c, column h - 1 - r clockwise, or at row w - 1 - c,
          // column r counterclockwise.
          size_t at = clockwise ? size_t(c) * h + (h - 1 - r) : size_t(w - 1 - c) * h + r;
          wrong += dst[at] != src[size_t(r) * w + c];
        }
      EXPECT_EQ(wrong, 0u) << w << "x" << h << (clockwise ? " cw" : " ccw");
    }
}

}  // namespace
}  // namespace kestrune
