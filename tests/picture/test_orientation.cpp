// SPDX-License-Identifier: MIT
// The eight orientations: what each EXIF value does to a small numbered picture, and
// composition (the transforms themselves: test_transform.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "picture/Orientation.h"
#include "picture/ShownPicture.h"
#include "picture/Transform.h"

namespace kestrune {
namespace {

using TRows = std::vector<std::vector<uint32_t>>;

std::unique_ptr<TBitmap> Picture(const TRows& rows) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Allocate32(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    std::copy(rows[y].begin(), rows[y].end(),
              reinterpret_cast<uint32_t*>(bitmap->ScanLine(static_cast<int>(y))));
  return bitmap;
}

TRows RowsOf(const TBitmap& bitmap) {
  TRows rows(static_cast<size_t>(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y));
    rows[static_cast<size_t>(y)].assign(row, row + bitmap.Width());
  }
  return rows;
}

// A width x height picture whose pixels tell where they came from (the fourth byte too).
std::unique_ptr<TBitmap> Numbered(int width, int height) {
  TRows rows(static_cast<size_t>(height), std::vector<uint32_t>(static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = 0xA0000000u | uint32_t(y) << 12 | x;
  return Picture(rows);
}

TRows Transformed(const TBitmap& source, TOrientation orientation) {
  std::unique_ptr<TBitmap> out;
  TransformBitmap(&source, out, orientation);
  return RowsOf(*out);
}

// The 2 x 3 picture 1 2 / 3 4 / 5 6 as each EXIF orientation shows it.
TEST(Orientation, EachExifValueOnASmallPicture) {
  const auto source = Picture({{1, 2}, {3, 4}, {5, 6}});
  const TRows expected[8] = {
      {{1, 2}, {3, 4}, {5, 6}},  // 1 as stored
      {{2, 1}, {4, 3}, {6, 5}},  // 2 mirrored left to right
      {{6, 5}, {4, 3}, {2, 1}},  // 3 half turn
      {{5, 6}, {3, 4}, {1, 2}},  // 4 mirrored top to bottom
      {{1, 3, 5}, {2, 4, 6}},    // 5 transposed
      {{5, 3, 1}, {6, 4, 2}},    // 6 clockwise
      {{6, 4, 2}, {5, 3, 1}},    // 7 transversed
      {{2, 4, 6}, {1, 3, 5}},    // 8 counter-clockwise
  };
  for (int value = 1; value <= 8; ++value)
    EXPECT_EQ(Transformed(*source, OrientationFromExif(value)), expected[value - 1])
        << "orientation " << value;
  EXPECT_EQ(OrientationFromExif(0), OrientationFromExif(1));
  EXPECT_EQ(OrientationFromExif(9), OrientationFromExif(1));
  EXPECT_EQ(QuarterTurn(true), OrientationFromExif(6));
  EXPECT_EQ(QuarterTurn(false), OrientationFromExif(8));
}

// Then(a, b) moves every pixel as a followed by b, for all 64 pairs.
TEST(Orientation, ThenComposes) {
  const auto source = Numbered(5, 3);
  for (int a = 1; a <= 8; ++a)
    for (int b = 1; b <= 8; ++b) {
      std::unique_ptr<TBitmap> first;
      TransformBitmap(source.get(), first, OrientationFromExif(a));
      EXPECT_EQ(Transformed(*first, OrientationFromExif(b)),
                Transformed(*source, Then(OrientationFromExif(a), OrientationFromExif(b))))
          << a << " then " << b;
    }
}

// The picture as shown: orientations 5 to 8 show it on its side, so its sizes swap and a
// wide stored picture is a portrait one; the others keep them. A square is never portrait,
// and a value outside 1 to 8 counts as 1.
TEST(Orientation, PictureAsShown) {
  for (int orientation = 0; orientation <= 9; ++orientation) {
    SCOPED_TRACE(orientation);
    const bool side = orientation >= 5 && orientation <= 8;
    const TShownPicture wide = AsShown(640, 480, orientation);
    EXPECT_EQ(wide.Width, side ? 480 : 640);
    EXPECT_EQ(wide.Height, side ? 640 : 480);
    EXPECT_EQ(wide.Portrait(), side);
    EXPECT_EQ(wide.Upright, OrientationFromExif(orientation));
    EXPECT_EQ(wide.AsStored(), orientation < 2 || orientation > 8);
    EXPECT_FALSE(AsShown(50, 50, orientation).Portrait());
  }
  // Sizes past an int's range, as a PNG header may hold them, keep their order.
  EXPECT_TRUE(AsShown(0xFFFFFFFEu, 0xFFFFFFFFu).Portrait());
  EXPECT_FALSE(AsShown(0xFFFFFFFEu, 0xFFFFFFFFu, 6).Portrait());
}

}  // namespace
}  // namespace kestrune
