// SPDX-License-Identifier: MIT
// Reading and writing BMP files: hand-built files for each rule, the BMP suite checked
// against ImageMagick's decoding, and the exact bytes of the written 32-bit form.
#include <cstring>
#include <iostream>

#include "TestSupport.h"
#include "formats/bmp/BmpReader.h"
#include "formats/bmp/BmpWriter.h"
#include "picture/Bitmap.h"
#include "platform/Exceptions.h"

// The files below are described with designated initializers that name only what differs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrune {
namespace {

using test::CorpusDir;
using test::CorpusFiles;

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BMP with a 40-byte info header. `extra` goes between the header and the colour table
// (bit-field masks); pixel data follows the colour table directly unless `offset` is given.
struct BmpLayout {
  int32_t width = 2, height = 2;
  uint16_t planes = 1, bits = 24;
  uint32_t compression = 0, image_size = 0, colors_used = 0;
  std::vector<uint8_t> extra, table, pixels;
  uint32_t offset = 0;
};

std::vector<uint8_t> MakeBmp(const BmpLayout& s) {
  std::vector<uint8_t> b = {'B', 'M'};
  uint32_t data_at = 54 + static_cast<uint32_t>(s.extra.size() + s.table.size());
  Put32(b, data_at + static_cast<uint32_t>(s.pixels.size()));
  Put32(b, 0);
  Put32(b, s.offset ? s.offset : data_at);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(s.width));
  Put32(b, static_cast<uint32_t>(s.height));
  Put16(b, s.planes);
  Put16(b, s.bits);
  Put32(b, s.compression);
  Put32(b, s.image_size);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, s.colors_used);
  Put32(b, 0);
  b.insert(b.end(), s.extra.begin(), s.extra.end());
  b.insert(b.end(), s.table.begin(), s.table.end());
  if (s.offset > b.size()) b.resize(s.offset, 0xEE);
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

void Load(TBitmap& bitmap, const std::vector<uint8_t>& bytes, TWarningHandler warnings = {}) {
  TMemoryStream stream(bytes);
  ReadBmp(stream, bitmap, std::move(warnings));
}

uint32_t Pixel(const TBitmap& bitmap, int x, int y) {
  return reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y))[x];
}

// Palette of four colours in blue, green, red, reserved order.
const std::vector<uint8_t> kTable4 = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

TEST(BmpReader, ErrorsOfTheHeaders) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool read_error;  // else the invalid-bitmap error
  };
  BmpLayout planes;
  planes.planes = 2;
  BmpLayout depth2;
  depth2.bits = 2;
  BmpLayout rle_top_down;
  rle_top_down.bits = 8, rle_top_down.compression = 1, rle_top_down.height = -2;
  rle_top_down.colors_used = 4, rle_top_down.table = kTable4;
  BmpLayout huge_table;
  huge_table.bits = 8, huge_table.colors_used = 305402420;
  BmpLayout negative_width;
  negative_width.width = -2;
  std::vector<uint8_t> ten_bytes = MakeBmp({});
  ten_bytes.resize(10);
  std::vector<uint8_t> cut_table = MakeBmp({.bits = 8, .colors_used = 4, .table = kTable4});
  cut_table.resize(54 + 6);
  std::vector<uint8_t> not_bm = MakeBmp({});
  not_bm[1] = 'A';
  const Case cases[] = {
      {"10-byte file", ten_bytes, true},
      {"file ends in the colour table", cut_table, true},
      {"absurd colours-used field", MakeBmp(huge_table), true},
      {"no BM signature", not_bm, false},
      {"planes not 1", MakeBmp(planes), false},
      {"2 bits per pixel", MakeBmp(depth2), false},
      {"run-length top-down", MakeBmp(rle_top_down), false},
      {"negative width", MakeBmp(negative_width), false},
  };
  for (const Case& c : cases) {
    TBitmap bitmap;
    try {
      Load(bitmap, c.bytes);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const EReadError& e) {
      EXPECT_TRUE(c.read_error) << c.what;
      EXPECT_EQ(e.Message(), "ストリームからの読み込みエラー");
    } catch (const EInvalidGraphic& e) {
      EXPECT_FALSE(c.read_error) << c.what;
      EXPECT_EQ(e.Message(), "ビットマップイメージが不正です");
    }
  }
}

TEST(BmpReader, EmptyFileIsZeroByZero) {
  TBitmap bitmap;
  bitmap.SetSize(3, 3);
  Load(bitmap, {});
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
}

// A header promising a picture far larger than the file holds is refused before the
// pixel buffer is allocated (a 3000000 x 2000000 header would otherwise ask for terabytes).
TEST(BmpReader, RefusesPicturesFarLargerThanTheFile) {
  // Run-length data paints at most 255 pixels for every two bytes: 64 KiB of it cannot
  // make 4096 x 4096 pixels.
  for (auto [w, h, bits, compression, data] :
       {std::tuple{3000000, 2000000, 24, 0, 64}, std::tuple{20000, 20000, 24, 0, 64},
        std::tuple{20000, 20000, 8, 1, 64}, std::tuple{4096, 4096, 8, 1, 65536}}) {
    TBitmap bitmap;
    BmpLayout s{.width = w,
                .height = h,
                .bits = static_cast<uint16_t>(bits),
                .compression = static_cast<uint32_t>(compression),
                .pixels = std::vector<uint8_t>(static_cast<size_t>(data))};
    if (bits == 8) s.table = std::vector<uint8_t>(1024);
    EXPECT_THROW(Load(bitmap, MakeBmp(s)), EInvalidGraphic) << w << "x" << h;
  }
}

TEST(BmpReader, BottomUpTopDownAndShortData) {
  // 2 x 2, 24 bits: bottom row red, green; top row blue, black. Rows padded to 8 bytes.
  const std::vector<uint8_t> bottom = {0, 0, 255, 0, 255, 0, 0, 0};
  const std::vector<uint8_t> top = {255, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> bottom_up = bottom;
  bottom_up.insert(bottom_up.end(), top.begin(), top.end());
  std::vector<uint8_t> top_down = top;
  top_down.insert(top_down.end(), bottom.begin(), bottom.end());

  TBitmap a, b, c;
  Load(a, MakeBmp({.pixels = bottom_up}));
  Load(b, MakeBmp({.height = -2, .pixels = top_down}));
  Load(c, MakeBmp({.pixels = bottom}));  // only the bottom row present
  for (TBitmap* bitmap : {&a, &b, &c}) bitmap->SetPixelFormat(TPixelFormat::pf32bit);
  for (TBitmap* bitmap : {&a, &b}) {
    EXPECT_EQ(Pixel(*bitmap, 0, 0), kBlue);
    EXPECT_EQ(Pixel(*bitmap, 1, 0), kBlack);
    EXPECT_EQ(Pixel(*bitmap, 0, 1), kRed);
    EXPECT_EQ(Pixel(*bitmap, 1, 1), kGreen);
  }
  EXPECT_EQ(Pixel(c, 0, 1), kRed);
  EXPECT_EQ(Pixel(c, 0, 0), kBlack);  // the missing top row reads as zero
}

// Short pixel data reads as zero and is reported once, with the rows that are there; a
// complete file reports nothing.
TEST(BmpReader, ShortPixelDataIsReported) {
  const std::vector<uint8_t> row = {0, 0, 255, 0, 255, 0, 0, 0};  // 2 x 24 bits, padded
  // RLE8 4 x 3: one row of 4 red and its line end, then the data stops.
  const std::vector<uint8_t> rle_cut = {4, 1, 0, 0};
  const std::vector<uint8_t> rle_whole = {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1};
  auto Rle8 = [](const std::vector<uint8_t>& data) {
    return BmpLayout{.width = 4,
                     .height = 3,
                     .bits = 8,
                     .compression = 1,
                     .colors_used = 4,
                     .table = kTable4,
                     .pixels = data};
  };
  struct Case {
    const char* what;
    BmpLayout layout;
    std::vector<TWarning> warnings;
  } cases[] = {
      {"plain, one of two rows",
       {.pixels = row},
       {TWarning{TWarningId::BmpPixelDataEndsEarly, {1, 2}, {}}}},
      {"plain, a row and a half",
       {.pixels = {0, 0, 255, 0, 255, 0, 0, 0, 1, 2, 3}},
       {TWarning{TWarningId::BmpPixelDataEndsEarly, {1, 2}, {}}}},
      {"plain, whole", {.pixels = {0, 0, 255, 0, 255, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}}, {}},
      {"run-length, cut after a row",
       Rle8(rle_cut),
       {TWarning{TWarningId::BmpRunLengthEndsEarly, {1, 3}, {}}}},
      {"run-length, whole", Rle8(rle_whole), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TWarning> warnings;
    TBitmap bitmap;
    Load(bitmap, MakeBmp(c.layout), [&](const void* sender, int severity, const TWarning& warning) {
      EXPECT_EQ(sender, &bitmap);
      EXPECT_EQ(severity, kWarningSeverity);
      warnings.push_back(warning);
    });
    EXPECT_EQ(warnings, c.warnings);
  }
}

// Headers of 108 (V4) and 124 (V5) bytes carry their own colour masks: with bit fields and
// masks of zero (the standard layout) nothing more is read after the header, so a 1 x 2
// picture whose file ends with its pixels loads.
TEST(BmpReader, LongHeadersWithZeroMasksReadNoMoreMasks) {
  for (uint32_t header_size : {108u, 124u}) {
    SCOPED_TRACE(header_size);
    std::vector<uint8_t> b = {'B', 'M'};
    Put32(b, 14 + header_size + 8);  // file size
    Put32(b, 0);
    Put32(b, 14 + header_size);  // pixel data offset
    Put32(b, header_size);
    Put32(b, 1);                    // width
    Put32(b, 2);                    // height (bottom-up)
    Put16(b, 1);                    // planes
    Put16(b, 32);                   // bits per pixel
    Put32(b, 3);                    // BI_BITFIELDS
    Put32(b, 8);                    // image size
    b.resize(14 + header_size, 0);  // resolutions, colours, masks (all zero) and the rest
    for (uint8_t v : {1, 2, 3, 0, 4, 5, 6, 0}) b.push_back(v);  // bottom pixel, top pixel
    TBitmap bitmap;
    Load(bitmap, b);
    ASSERT_EQ(bitmap.Width(), 1);
    ASSERT_EQ(bitmap.Height(), 2);
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(Pixel(bitmap, 0, 0), 0x060504u);
    EXPECT_EQ(Pixel(bitmap, 0, 1), 0x030201u);
  }
}

TEST(BmpReader, PixelOffsetGapIsHonoured) {
  // 1 x 1, 8 bits, index 2 (green), stored 16 bytes after the colour table.
  BmpLayout s{.width = 1,
              .height = 1,
              .bits = 8,
              .colors_used = 4,
              .table = kTable4,
              .pixels = {2, 0, 0, 0}};
  s.offset = 54 + 16 + 16;
  TBitmap bitmap;
  Load(bitmap, MakeBmp(s));
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Pixel(bitmap, 0, 0), kGreen);
}

TEST(BmpReader, RunLengthModes) {
  // RLE8, 4 x 3 bottom-up: row 0 = run of 4 red, end of line; row 1 = absolute 3 pixels
  // (blue, green, red, one pad byte), end of line; row 2: delta (+1, +0), one green, end.
  const std::vector<uint8_t> rle8 = {4, 1, 0, 0, 0, 3, 3, 2, 1, 0, 0, 0, 0, 2, 1, 0, 1, 2, 0, 1};
  TBitmap bitmap;
  Load(bitmap, MakeBmp({.width = 4,
                        .height = 3,
                        .bits = 8,
                        .compression = 1,
                        .colors_used = 4,
                        .table = kTable4,
                        .pixels = rle8}));
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Pixel(bitmap, 3, 2), kRed);
  EXPECT_EQ(Pixel(bitmap, 0, 1), kBlue);
  EXPECT_EQ(Pixel(bitmap, 2, 1), kRed);
  EXPECT_EQ(Pixel(bitmap, 3, 1), kBlack);  // left out by the end of line
  EXPECT_EQ(Pixel(bitmap, 1, 0), kGreen);
  EXPECT_EQ(Pixel(bitmap, 0, 0), kBlack);  // skipped by the delta

  // RLE4, 5 x 1: absolute run of 5 nibbles 1 2 3 1 2 (3 bytes, padded to 4), end.
  const std::vector<uint8_t> rle4 = {0, 5, 0x12, 0x31, 0x20, 0, 0, 1};
  TBitmap four;
  Load(four, MakeBmp({.width = 5,
                      .height = 1,
                      .bits = 4,
                      .compression = 2,
                      .colors_used = 4,
                      .table = kTable4,
                      .pixels = rle4}));
  four.SetPixelFormat(TPixelFormat::pf32bit);
  const uint32_t expected[] = {kRed, kGreen, kBlue, kRed, kGreen};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(four, x, 0), expected[x]) << x;
}

TEST(BmpReader, SixteenBitsWidenByBitReplication) {
  // 5-6-5 masks: red 10110 -> 10110101, green 000001 -> 00000100, blue 11111 -> 255.
  const uint16_t pixel = 0b10110'000001'11111;
  std::vector<uint8_t> extra;
  Put32(extra, 0xF800), Put32(extra, 0x07E0), Put32(extra, 0x001F);
  TBitmap bitmap;
  Load(bitmap,
       MakeBmp({.width = 1,
                .height = 1,
                .bits = 16,
                .compression = 3,
                .extra = extra,
                .pixels = {static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8), 0, 0}}));
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Pixel(bitmap, 0, 0), 0xB504FFu);
}

TEST(BmpReader, ThirtyTwoBitFourthBytesSurvive) {
  TBitmap bitmap;
  Load(bitmap, MakeBmp({.width = 1, .height = 1, .bits = 32, .pixels = {1, 2, 3, 0x80}}));
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Pixel(bitmap, 0, 0), 0x80030201u);
}

TEST(BmpWriter, ExactThirtyTwoBitForm) {
  TBitmap bitmap;
  bitmap.Allocate32(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      reinterpret_cast<uint32_t*>(bitmap.ScanLine(y))[x] = static_cast<uint32_t>(y << 16 | x);
  TMemoryStream out;
  WriteBmp(bitmap, out);
  const std::vector<uint8_t>& b = out.Bytes();
  ASSERT_EQ(b.size(), 54u + 4 * 300 * 200);
  std::vector<uint8_t> expected = {'B', 'M'};
  Put32(expected, 54 + 4 * 300 * 200), Put32(expected, 0), Put32(expected, 54), Put32(expected, 40);
  Put32(expected, 300), Put32(expected, 200), Put16(expected, 1), Put16(expected, 32);
  Put32(expected, 0), Put32(expected, 4 * 300 * 200);
  for (int i = 0; i < 4; ++i) Put32(expected, 0);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 54), expected);
  uint32_t first;  // the first stored pixel is the bottom row's left-most
  std::memcpy(&first, b.data() + 54, 4);
  EXPECT_EQ(first, 199u << 16);

  TBitmap back;
  Load(back, b);
  EXPECT_EQ(back.Width(), 300);
  EXPECT_EQ(back.Height(), 200);
  EXPECT_EQ(Pixel(back, 17, 123), static_cast<uint32_t>(123 << 16 | 17));
}

// ---- The BMP suite

// ImageMagick's reading of a file as 0x00RRGGBB words, rows from the top.
bool DecodeWithImageMagick(const std::string& path, int& width, int& height,
                           std::vector<uint32_t>& out) {
  std::string size_text, raw;
  if (test::RunCommand(
          test::ImageMagick() + " " + test::ShellQuote(path) + "[0] -format '%w %h' info:",
          &size_text) != 0)
    return false;
  if (sscanf(size_text.c_str(), "%d %d", &width, &height) != 2) return false;
  if (test::RunCommand(test::ImageMagick() + " " + test::ShellQuote(path) + "[0] -depth 8 rgb:-",
                       &raw) != 0)
    return false;
  if (raw.size() != static_cast<size_t>(width) * height * 3) return false;
  out.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint32_t{static_cast<uint8_t>(raw[3 * i])} << 16 |
             uint32_t{static_cast<uint8_t>(raw[3 * i + 1])} << 8 |
             static_cast<uint8_t>(raw[3 * i + 2]);
  return true;
}

// Loads a file and compares its colours with ImageMagick's; returns a description of the
// first difference, or "" when they agree.
std::string CompareWithImageMagick(const std::string& path) {
  TBitmap bitmap;
  LoadBmpFile(path, bitmap);
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  int w = 0, h = 0;
  std::vector<uint32_t> expected;
  if (!DecodeWithImageMagick(path, w, h, expected)) return "ImageMagick cannot decode it";
  if (w != bitmap.Width() || h != bitmap.Height())
    return "size " + std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((Pixel(bitmap, x, y) & 0xFFFFFF) != expected[static_cast<size_t>(y) * w + x]) {
        char text[96];
        snprintf(text, sizeof text, "pixel %d,%d is %06X, ImageMagick %06X", x, y,
                 Pixel(bitmap, x, y) & 0xFFFFFF, expected[static_cast<size_t>(y) * w + x]);
        return text;
      }
  return "";
}

TEST(BmpSuite, GoodFilesMatchImageMagick) {
  KESTRUNE_REQUIRE_CORPUS();
  if (test::ImageMagick().empty()) GTEST_SKIP() << "convert-im6.q16 not installed";
  auto files = CorpusFiles("bmp/g", {".bmp"});
  for (const char* extra :
       {"bmp/q/pal8offs.bmp", "bmp/wuffs/hat.bmp", "bmp/wuffs/bricks-dither.bmp",
        "bmp/wuffs/hibiscus.regular.bmp", "bmp/libjpeg-turbo/shira_bird8.bmp"})
    files.push_back(CorpusDir() + "/" + std::string(extra));
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) EXPECT_EQ(CompareWithImageMagick(file), "") << file;
}

// Bad files either load or raise one of the reader's two errors; nothing else, no crash.
// Questionable files do one of the two as well; the outcome of each is printed.
TEST(BmpSuite, BadAndQuestionableFilesLoadOrRaiseTheirErrors) {
  KESTRUNE_REQUIRE_CORPUS();
  auto files = CorpusFiles("bmp/b", {".bmp"});
  auto questionable = CorpusFiles("bmp/q", {".bmp"});
  files.insert(files.end(), questionable.begin(), questionable.end());
  files.push_back(CorpusDir() + "/bmp/x/ba-bm.bmp");
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    std::string outcome;
    try {
      TBitmap bitmap;
      LoadBmpFile(file, bitmap);
      bitmap.SetPixelFormat(TPixelFormat::pf32bit);
      outcome = "loads " + std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height());
    } catch (const EInvalidGraphic& e) {
      outcome = e.Message();
    } catch (const EReadError& e) {
      outcome = e.Message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << file << ": unexpected error " << e.what();
    }
    std::cout << file.substr(CorpusDir().size() + 1) << ": " << outcome << "\n";
  }
}

TEST(BmpSuite, FakeAlphaFourthBytesSurvive) {
  KESTRUNE_REQUIRE_CORPUS();
  TBitmap bitmap;
  LoadBmpFile(CorpusDir() + "/bmp/q/rgb32fakealpha.bmp", bitmap);
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  bool any_nonzero = false;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) any_nonzero |= (Pixel(bitmap, x, y) >> 24) != 0;
  EXPECT_TRUE(any_nonzero);
}

}  // namespace
}  // namespace kestrune
