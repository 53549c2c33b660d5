// SPDX-License-Identifier: MIT
// The ".png" branch with --auto-orient: a PNG's eXIf orientation is applied before the turn,
// and the portrait test looks at the picture as shown. Files are built here: a picture
// stored so that its tag shows it as intended, the eXIf chunk put after IHDR.
#include <gtest/gtest.h>

#include "ExifTestSupport.h"
#include "JobTestSupport.h"
#include "PngTestSupport.h"
#include "convert/ConvertFile.h"
#include "formats/png/PngWriter.h"
#include "picture/Transform.h"

namespace kestrune {
namespace {

using test::png::FromBitmap;

struct TOptions : test::FakeSettings {
  bool orient = true, lossless = false;
  TOptionValues Options() override {
    TOptionValues options;
    options.AutoOrient = orient;
    options.Lossless = lossless;
    return options;
  }
};

// A picture of distinct opaque pixels.
std::unique_ptr<TBitmap> Picture(int width, int height) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(0xFF000000u | uint32_t(x * 37) << 16 | uint32_t(y * 23) << 8 | (x ^ y));
  auto bitmap = std::make_unique<TBitmap>();
  test::png::Fill(*bitmap, width, height, pixels);
  return bitmap;
}

// The EXIF data of `value`, after the "Exif\0\0" header some writers put first when `header`.
std::vector<uint8_t> ExifOf(int value, bool header) {
  test::TTiff tiff;
  tiff.big_endian = true;
  tiff.ifd0 = {test::Short(0x0112, static_cast<uint16_t>(value))};
  std::vector<uint8_t> out;
  if (header) out = {'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> tiff_bytes = tiff.Build();
  out.insert(out.end(), tiff_bytes.begin(), tiff_bytes.end());
  return out;
}

// `shown` stored so that orientation `value` shows it as it is, as a PNG tagged so.
void StoreOriented(const std::string& path, const TBitmap& shown, int value, bool header) {
  const int inverse = value == 6 ? 8 : value == 8 ? 6 : value;
  std::unique_ptr<TBitmap> stored;
  TransformBitmap(&shown, stored, OrientationFromExif(inverse));
  WritePng(*stored, path);
  std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  const std::vector<uint8_t> chunk = test::png::Chunk("eXIf", ExifOf(value, header));
  bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
  test::WriteFileBytes(path, bytes);
}

// Every orientation, on the default and the lossless road and in both directions, comes out
// as the picture shown upright, then turned.
TEST(PngAutoOrient, EveryOrientationComesOutUprightAndTurned) {
  const std::unique_ptr<TBitmap> picture = Picture(5, 7);
  const TBitmap& shown = *picture;
  for (int value = 1; value <= 8; ++value)
    for (bool lossless : {false, true})
      for (int direction : {0, 1}) {
        SCOPED_TRACE("orientation " + std::to_string(value) + (lossless ? ", lossless" : "") +
                     (direction ? ", counter-clockwise" : ""));
        test::TempDir dir;
        StoreOriented(dir / "p.png", shown, value, value == 7);
        TOptions settings;
        settings.lossless = lossless;
        settings.direction = direction;
        test::FakeLog log;
        ConvertFile(dir / "p.png", settings, log);
        EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (p.png)"});
        TBitmap written;
        test::png::ReadFile(dir / "p_PSP.png", written);
        std::unique_ptr<TBitmap> expected;
        TransformBitmap(&shown, expected, QuarterTurn(direction == 0));
        EXPECT_EQ(test::png::FirstDifference(FromBitmap(written), FromBitmap(*expected)), "");
      }
}

// Only with the switch is the tag looked at: a portrait file shown as landscape is copied as
// it is, a landscape file shown as portrait is turned; a tag that cannot be read is 1.
TEST(PngAutoOrient, OnlyPicturesShownAsPortraitAreTurned) {
  // A copy that the switch would have turned says so (`hint`), and only that one.
  struct Case {
    int width, height, value;
    bool orient;
    const char* line;
    bool hint = false;
  } cases[] = {
      {5, 7, 6, true, "コピーのみ (p.png)"},        {5, 7, 5, true, "コピーのみ (p.png)"},
      {5, 7, 3, true, "変換完了 (p.png)"},          {7, 5, 8, true, "変換完了 (p.png)"},
      {5, 7, 6, false, "変換完了 (p.png)"},         {7, 5, 6, false, "コピーのみ (p.png)", true},
      {7, 5, 5, false, "コピーのみ (p.png)", true}, {7, 5, 2, false, "コピーのみ (p.png)"},
      {5, 5, 8, false, "コピーのみ (p.png)"},       {5, 7, 9, true, "変換完了 (p.png)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " stored, " +
                 std::to_string(c.value) + (c.orient ? ", --auto-orient" : ""));
    test::TempDir dir;
    WritePng(*Picture(c.width, c.height), dir / "p.png");
    std::vector<uint8_t> bytes = test::ReadFileBytes(dir / "p.png");
    const std::vector<uint8_t> chunk = test::png::Chunk("eXIf", ExifOf(c.value, false));
    bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
    test::WriteFileBytes(dir / "p.png", bytes);
    TOptions settings;
    settings.orient = c.orient;
    test::FakeLog log;
    ConvertFile(dir / "p.png", settings, log);
    EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(log.warnings, c.hint ? std::vector<TWarning>{test::W(TWarningId::PortraitByExif)}
                                   : std::vector<TWarning>{});
    if (std::string(c.line).rfind("コピーのみ", 0) == 0) {
      EXPECT_EQ(test::ReadFileBytes(dir / "p_PSP.png"), bytes);
    }
  }
}

// The eXIf chunk's orientation is read as a JPEG's EXIF is, in the forms exiftool reads: a
// stored portrait that the tag shows on its side (6) is copied, one it shows upright is
// turned.
TEST(PngAutoOrient, OrientationIsReadInEveryFormExiftoolReads) {
  struct Case {
    const char* what;
    std::vector<test::TTiffField> fields;
    const char* line;
  } cases[] = {
      {"byte", {{0x0112, 1, 1, {6}, 1}}, "コピーのみ (p.png)"},
      {"signed short", {{0x0112, 8, 1, {6, 0}, 2}}, "コピーのみ (p.png)"},
      {"two values", {{0x0112, 3, 2, {6, 0, 1, 0}, 2}}, "コピーのみ (p.png)"},
      {"twice: the first counts",
       {test::Short(0x0112, 6), test::Short(0x0112, 1)},
       "コピーのみ (p.png)"},
      {"twice: the first counts (1 first)",
       {test::Short(0x0112, 1), test::Short(0x0112, 6)},
       "変換完了 (p.png)"},
      {"text", {test::Ascii(0x0112, "6")}, "コピーのみ (p.png)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    WritePng(*Picture(5, 7), dir / "p.png");
    std::vector<uint8_t> bytes = test::ReadFileBytes(dir / "p.png");
    test::TTiff tiff;
    tiff.ifd0 = c.fields;
    const std::vector<uint8_t> chunk = test::png::Chunk("eXIf", tiff.Build());
    bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
    test::WriteFileBytes(dir / "p.png", bytes);
    TOptions settings;
    test::FakeLog log;
    ConvertFile(dir / "p.png", settings, log);
    EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
  }
}

// Damaged chunk walks never read past the data: an eXIf chunk whose length runs past the
// end, or one after IDAT, is no orientation, and the picture is turned as stored.
TEST(PngAutoOrient, TagsThatCannotBeReachedAreIgnored) {
  for (bool after_data : {false, true}) {
    SCOPED_TRACE(after_data ? "eXIf after IDAT" : "eXIf length past the end");
    test::TempDir dir;
    WritePng(*Picture(7, 5), dir / "p.png");
    std::vector<uint8_t> bytes = test::ReadFileBytes(dir / "p.png");
    std::vector<uint8_t> chunk = test::png::Chunk("eXIf", ExifOf(6, false));
    if (after_data) {
      bytes.insert(bytes.end() - 12, chunk.begin(), chunk.end());  // before IEND
    } else {
      chunk[0] = 0x7F;  // a length of about two gigabytes
      bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
    }
    test::WriteFileBytes(dir / "p.png", bytes);
    TOptions settings;
    test::FakeLog log;
    ConvertFile(dir / "p.png", settings, log);
    EXPECT_EQ(log.lines, std::vector<std::string>{"コピーのみ (p.png)"});
  }
}

}  // namespace
}  // namespace kestrune
