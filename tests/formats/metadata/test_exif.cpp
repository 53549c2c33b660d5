// SPDX-License-Identifier: MIT
// TExif: the orientation read, the in-place edits (orientation, pixel size, thumbnail) in both
// byte orders, and damaged or hostile TIFF structures, which must read as absent and never
// be read or written outside the data (ASan watches).
#include <gtest/gtest.h>

#include <random>

#include "ExifTestSupport.h"
#include "formats/metadata/Exif.h"
#include "formats/metadata/ExifDates.h"

namespace kestrune {
namespace {

using test::Ascii;
using test::Long;
using test::Short;
using test::TTiff;

constexpr uint16_t kOrientation = 0x0112;

TTiff Camera(bool big_endian, uint16_t orientation = 6) {
  TTiff tiff;
  tiff.big_endian = big_endian;
  tiff.ifd0 = {Ascii(0x010F, "Kestrune Camera"), Short(0x0100, 480), Long(0x0101, 640),
               Short(kOrientation, orientation)};
  tiff.exif = {Ascii(0x9003, "2024:05:06 07:08:09"), Short(0xA002, 480), Long(0xA003, 640)};
  return tiff;
}

// The forms exiftool and ImageMagick read: the first Orientation tag, its first value in any
// integer type and count, or one digit of text. Each form that reads is reset to 1 (every
// value of every such tag, in its own type), in place: the reset block is the block built
// with 1s. Forms that do not read are left as they are.
TEST(Exif, OrientationInEveryFormItIsWritten) {
  auto field = [](uint16_t type, uint32_t count, std::vector<uint8_t> value, int unit) {
    return test::TTiffField{kOrientation, type, count, std::move(value), unit};
  };
  struct Case {
    const char* what;
    std::vector<test::TTiffField> fields;
    int expected;
    std::vector<test::TTiffField> reset;  // empty: the block stays as it is
  } cases[] = {
      {"short 6", {Short(kOrientation, 6)}, 6, {Short(kOrientation, 1)}},
      {"short 8", {Short(kOrientation, 8)}, 8, {Short(kOrientation, 1)}},
      {"long 3", {Long(kOrientation, 3)}, 3, {Long(kOrientation, 1)}},
      {"byte 6", {field(1, 1, {6}, 1)}, 6, {field(1, 1, {1}, 1)}},
      {"signed byte 6", {field(6, 1, {6}, 1)}, 6, {field(6, 1, {1}, 1)}},
      {"undefined 6", {field(7, 1, {6}, 1)}, 6, {field(7, 1, {1}, 1)}},
      {"signed short 6", {field(8, 1, {6, 0}, 2)}, 6, {field(8, 1, {1, 0}, 2)}},
      {"signed long 5", {field(9, 1, {5, 0, 0, 0}, 4)}, 5, {field(9, 1, {1, 0, 0, 0}, 4)}},
      {"two shorts", {field(3, 2, {6, 0, 3, 0}, 2)}, 6, {field(3, 2, {1, 0, 1, 0}, 2)}},
      {"two bytes", {field(1, 2, {8, 3}, 1)}, 8, {field(1, 2, {1, 1}, 1)}},
      {"three shorts (past the entry)",
       {field(3, 3, {7, 0, 2, 0, 2, 0}, 2)},
       7,
       {field(3, 3, {1, 0, 1, 0, 1, 0}, 2)}},
      {"text", {Ascii(kOrientation, "6")}, 6, {Ascii(kOrientation, "1")}},
      {"twice: the first counts",
       {Short(kOrientation, 6), Short(kOrientation, 3)},
       6,
       {Short(kOrientation, 1), Short(kOrientation, 1)}},
      {"twice, the first not one of the eight",
       {Short(kOrientation, 9), Short(kOrientation, 3)},
       1,
       {Short(kOrientation, 1), Short(kOrientation, 1)}},
      {"0 is not an orientation", {Short(kOrientation, 0)}, 1, {Short(kOrientation, 1)}},
      {"9 is not one", {Short(kOrientation, 9)}, 1, {Short(kOrientation, 1)}},
      {"negative", {field(8, 1, {0xFA, 0xFF}, 2)}, 1, {}},
      {"text of two characters", {Ascii(kOrientation, "6x")}, 1, {}},
      {"text with a space", {Ascii(kOrientation, " 6")}, 1, {}},
      {"no values", {field(3, 0, {}, 2)}, 1, {}},
      {"rational", {field(5, 1, {6, 0, 0, 0, 1, 0, 0, 0}, 4)}, 1, {}},
      {"absent", {Short(0x0131, 6)}, 1, {}},
  };
  for (bool big_endian : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (big_endian ? " (big-endian)" : ""));
      TTiff tiff;
      tiff.big_endian = big_endian;
      tiff.ifd0 = {Ascii(0x010F, "Make")};
      tiff.ifd0.insert(tiff.ifd0.end(), c.fields.begin(), c.fields.end());
      TExif exif(tiff.Build());
      EXPECT_EQ(exif.Orientation(), c.expected);
      exif.ResetOrientation();
      if (!c.reset.empty())
        tiff.ifd0.resize(1), tiff.ifd0.insert(tiff.ifd0.end(), c.reset.begin(), c.reset.end());
      EXPECT_EQ(exif.Bytes(), tiff.Build());
    }
}

// The edits change values where they stand: the result is exactly the block built with the
// new values. A size a SHORT cannot hold leaves the SHORT tags alone.
TEST(Exif, EditsChangeValuesInPlace) {
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    TExif exif(Camera(big_endian).Build());
    exif.ResetOrientation();
    exif.SetPixelSize(640, 480);
    TTiff expected = Camera(big_endian, 1);
    expected.ifd0[1] = Short(0x0100, 640);
    expected.ifd0[2] = Long(0x0101, 480);
    expected.exif[1] = Short(0xA002, 640);
    expected.exif[2] = Long(0xA003, 480);
    EXPECT_EQ(exif.Bytes(), expected.Build());
    EXPECT_EQ(TExif(exif.Bytes()).Orientation(), 1);

    exif.SetPixelSize(70000, 70001);
    expected.ifd0[2] = Long(0x0101, 70001);
    expected.exif[2] = Long(0xA003, 70001);
    EXPECT_EQ(exif.Bytes(), expected.Build());
  }
  // Without the tags nothing changes.
  TTiff bare;
  bare.ifd0 = {Ascii(0x010F, "Make")};
  TExif exif(bare.Build());
  exif.ResetOrientation();
  exif.SetPixelSize(1, 2);
  exif.RemoveThumbnail();
  EXPECT_EQ(exif.Bytes(), bare.Build());
}

// The thumbnail at the data's tail (the usual layout) is cut off with IFD1; elsewhere IFD1
// and the thumbnail are zeroed and everything behind them stays readable.
TEST(Exif, ThumbnailIsRemoved) {
  const std::vector<uint8_t> jpeg_bytes(300, 0xAB);
  for (bool big_endian : {false, true})
    for (bool thumbnail_first : {false, true}) {
      SCOPED_TRACE(std::string(big_endian ? "big-endian" : "little-endian") +
                   (thumbnail_first ? ", thumbnail first" : ", thumbnail last"));
      TTiff tiff = Camera(big_endian);
      tiff.thumbnail_first = thumbnail_first;
      tiff.ifd1 = {Short(0x0103, 6), Short(kOrientation, 6)};
      tiff.thumbnail = jpeg_bytes;
      const std::vector<uint8_t> original = tiff.Build();
      TExif exif(original);
      ASSERT_TRUE(exif.HasThumbnail());
      exif.RemoveThumbnail();
      EXPECT_FALSE(TExif(exif.Bytes()).HasThumbnail());
      TTiff without = Camera(big_endian);
      if (!thumbnail_first) {
        EXPECT_EQ(exif.Bytes(), without.Build());
        continue;
      }
      ASSERT_EQ(exif.Bytes().size(), original.size());
      EXPECT_EQ(std::search(exif.Bytes().begin(), exif.Bytes().end(), jpeg_bytes.begin(),
                            jpeg_bytes.begin() + 16),
                exif.Bytes().end());
      TExif edited(exif.Bytes());
      EXPECT_EQ(edited.Orientation(), 6);
      edited.SetPixelSize(640, 480);  // the Exif IFD behind the thumbnail is still found
      EXPECT_NE(edited.Bytes(), exif.Bytes());
    }
}

// Damaged structures read as absent (or as far as they hold together), and nothing is
// written outside the data.
TEST(Exif, DamagedStructuresAreSafe) {
  const std::vector<uint8_t> good = Camera(false).Build();
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<ptrdiff_t>(at));
    return out;
  };
  TTiff looped = Camera(false);
  looped.ifd1 = {Short(0x0103, 6)};
  std::vector<uint8_t> loop = looped.Build();
  // IFD0's link (after its count and 5 entries) pointing back at IFD0 itself.
  const size_t link = 8 + 2 + 12 * 5;
  std::copy_n(std::vector<uint8_t>{8, 0, 0, 0}.begin(), 4, loop.begin() + link);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int orientation;
  } cases[] = {
      {"empty", {}, 1},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8), 1},
      {"bad byte order mark", patched(0, {'I', 'M'}), 1},
      {"IFD0 past the end", patched(4, {0xF0, 0xFF, 0, 0}), 1},
      {"IFD0 inside the header", patched(4, {2, 0, 0, 0}), 1},
      {"entry count past the end", patched(8, {0xFF, 0xFF}), 1},
      {"IFD1 is IFD0", loop, 6},
      {"Exif IFD is IFD0", patched(8 + 2 + 12 * 4 + 8, {8, 0, 0, 0}), 6},
      {"cut in the Exif IFD", std::vector<uint8_t>(good.begin(), good.end() - 30), 6},
  };
  for (const Case& c : cases) {
    TExif exif(c.bytes);
    EXPECT_EQ(exif.Orientation(), c.orientation) << c.what;
    exif.ResetOrientation();
    exif.SetPixelSize(1, 2);
    exif.RemoveThumbnail();
    EXPECT_LE(exif.Bytes().size(), c.bytes.size()) << c.what;
  }
}

// Blocks with random bytes changed or cut short: every operation stays within the data.
TEST(Exif, MutatedBlocksAreSafe) {
  std::mt19937 random(12345);
  for (bool big_endian : {false, true}) {
    TTiff tiff = Camera(big_endian);
    tiff.ifd1 = {Short(0x0103, 6)};
    tiff.thumbnail = std::vector<uint8_t>(40, 0xCD);
    const std::vector<uint8_t> good = tiff.Build();
    for (int round = 0; round < 3000; ++round) {
      std::vector<uint8_t> bytes = good;
      for (int k = 0; k < 1 + round % 4; ++k) bytes[random() % bytes.size()] = random() & 0xFF;
      if (round % 5 == 0) bytes.resize(random() % bytes.size());
      TExif exif(bytes);
      const int orientation = exif.Orientation();
      const std::vector<uint8_t> dates = DatesOnlyExif(exif);
      if (!dates.empty()) {
        ASSERT_EQ(TExif(dates).Orientation(), 1);
      }
      ASSERT_TRUE(orientation >= 1 && orientation <= 8);
      exif.ResetOrientation();
      exif.SetPixelSize(static_cast<uint32_t>(random()), static_cast<uint32_t>(random()));
      ASSERT_LE(exif.Text(0x9003).size(), 64u);
      exif.RemoveThumbnail();
      ASSERT_LE(exif.Bytes().size(), bytes.size());
    }
  }
}

}  // namespace
}  // namespace kestrune
