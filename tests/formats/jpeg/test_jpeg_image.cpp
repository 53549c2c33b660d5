// SPDX-License-Identifier: MIT
// TJPEGImage against libjpeg-turbo's own tools: what djpeg decodes, we decode to the same
// pixels; what cjpeg encodes from the same pixels, we encode to the same bytes.
#include <jerror.h>

#include <cstdio>
#include <cstring>

#include "JpegTestSupport.h"
#include "formats/jpeg/JPEGImage.h"
#include "formats/jpeg/JpegLibrary.h"
#include "platform/Display.h"

namespace kestrune {
namespace {

using test::TPnm;

// Writes the synthetic picture with cjpeg and the given options.
std::string MakeJpeg(const test::TempDir& dir, const std::string& name, int width, int height,
                     const std::string& options) {
  std::string path = dir / name;
  test::Cjpeg(test::SyntheticPicture(width, height), options, path);
  return path;
}

class ScreenDepth {
 public:
  explicit ScreenDepth(bool paletted) : before_(ScreenIsPaletted()) {
    SetScreenIsPaletted(paletted);
  }
  ~ScreenDepth() { SetScreenIsPaletted(before_); }

 private:
  bool before_;
};

TEST(JPEGImage, StartValues) {
  TJPEGImage jpeg;
  EXPECT_EQ(jpeg.CompressionQuality(), 90);
  EXPECT_FALSE(jpeg.Grayscale());
  EXPECT_EQ(jpeg.Performance(), TJPEGPerformance::jpBestQuality);
  EXPECT_EQ(jpeg.PixelFormat(), TJPEGPixelFormat::jf24Bit);
  EXPECT_FALSE(jpeg.ProgressiveDisplay());
  EXPECT_FALSE(jpeg.ProgressiveEncoding());
  EXPECT_EQ(jpeg.Scale(), TJPEGScale::jsFullSize);
  EXPECT_TRUE(jpeg.Smoothing());
  ScreenDepth paletted(true);
  EXPECT_EQ(TJPEGImage().PixelFormat(), TJPEGPixelFormat::jf8Bit);
}

TEST(JPEGImage, LoadReadsHeaderFacts) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  struct Case {
    const char* options;
    bool grayscale, progressive;
  } cases[] = {{"", false, false}, {"-grayscale", true, false}, {"-progressive", false, true}};
  for (const Case& c : cases) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(MakeJpeg(dir, "a.jpg", 30, 50, c.options));
    EXPECT_EQ(jpeg.Width(), 30) << c.options;
    EXPECT_EQ(jpeg.Height(), 50) << c.options;
    EXPECT_EQ(jpeg.FileIsGrayscale(), c.grayscale) << c.options;
    EXPECT_EQ(jpeg.FileIsProgressive(), c.progressive) << c.options;
    EXPECT_EQ(jpeg.ProgressiveEncoding(), c.progressive) << c.options;
  }
}

TEST(JPEGImage, EmptyFileIsZeroByZero) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "empty.jpg", {});
  TJPEGImage jpeg;
  jpeg.LoadFromFile(dir / "empty.jpg");
  EXPECT_EQ(jpeg.Width(), 0);
  EXPECT_EQ(jpeg.Height(), 0);
  EXPECT_TRUE(jpeg.Bitmap().Empty());
}

// Not a JPEG at all, or cut before the frame header: the header read at load time fails.
TEST(JPEGImage, UnreadableHeadersRaiseAtLoad) {
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  const std::vector<uint8_t> soi_only = {0xFF, 0xD8};
  const std::vector<uint8_t> soi_eoi = {0xFF, 0xD8, 0xFF, 0xD9};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
  } cases[] = {{"PNG signature", png, JERR_NO_SOI},
               {"start marker only", soi_only, JERR_NO_IMAGE},
               {"start and end only", soi_eoi, JERR_NO_IMAGE}};
  test::TempDir dir;
  for (const Case& c : cases) {
    test::WriteFileBytes(dir / "x.jpg", c.bytes);
    TJPEGImage jpeg;
    try {
      jpeg.LoadFromFile(dir / "x.jpg");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EJPEG& error) {
      EXPECT_EQ(error.MessageCode(), c.code) << c.what;
      EXPECT_EQ(error.Message(), "JPEG エラー #" + std::to_string(c.code)) << c.what;
    }
  }
}

// Colour files decode to 24 bits exactly as djpeg's float DCT decodes them, whatever the
// sampling or scan structure.
TEST(JPEGImage, ColourDecodeMatchesDjpeg) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  for (const char* options :
       {"-sample 2x2", "-sample 1x1", "-sample 2x1 -restart 1", "-progressive"}) {
    std::string path = MakeJpeg(dir, "c.jpg", 37, 61, options);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    const TBitmap& bitmap = jpeg.Bitmap();
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit) << options;
    EXPECT_EQ(test::FromBitmap(bitmap), test::Djpeg(path, "-dct float")) << options;
  }
}

// Grey files, and colour files on a paletted screen, come out as 8-bit pictures of at most
// 236 colours, quantized and dithered as the library does it for djpeg -colors 236.
TEST(JPEGImage, QuantizedDecodeMatchesDjpeg) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  struct Case {
    const char* options;
    bool paletted;
  } cases[] = {{"-grayscale", false}, {"", true}, {"-grayscale", true}};
  for (const Case& c : cases) {
    ScreenDepth depth(c.paletted);
    std::string path = MakeJpeg(dir, "g.jpg", 40, 64, c.options);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    const TBitmap& bitmap = jpeg.Bitmap();
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit) << c.options;
    EXPECT_LE(bitmap.ColorTable().size(), 236u) << c.options;
    TPnm expected = test::Djpeg(path, "-dct float -colors 236");
    if (expected.channels == 1) {
      EXPECT_EQ(bitmap.ColorTable().size(), 236u);  // grey: all 236 levels
      expected = test::GreyToRgb(expected);
    }
    EXPECT_EQ(test::FromBitmap(bitmap), expected) << c.options;
  }
}

// Data that ends early is filled in by the library, with no error and no message.
TEST(JPEGImage, TruncatedDataDecodesLikeDjpeg) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  for (const char* options : {"", "-progressive"}) {
    std::vector<uint8_t> bytes = test::ReadFileBytes(MakeJpeg(dir, "t.jpg", 64, 96, options));
    bytes.resize(bytes.size() / 2);
    test::WriteFileBytes(dir / "cut.jpg", bytes);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(dir / "cut.jpg");
    EXPECT_EQ(test::FromBitmap(jpeg.Bitmap()), test::Djpeg(dir / "cut.jpg", "-dct float"))
        << options;
  }
}

// The strips the job turns hold the same picture as the bitmap form.
TEST(JPEGImage, StripsMatchBitmap) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  for (bool paletted : {false, true}) {
    ScreenDepth depth(paletted);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(MakeJpeg(dir, "s.jpg", 21, 50, ""));
    TPnm strips{21, 50, 3, {}};
    int next_row = 0;
    jpeg.DecodeStrips(16,
                      [&](const uint32_t* pixels, size_t stride, int width, int first, int rows) {
                        ASSERT_EQ(first, next_row);
                        ASSERT_EQ(width, 21);
                        for (int y = 0; y < rows; ++y)
                          for (int x = 0; x < width; ++x) {
                            uint32_t p = pixels[stride * y + x];
                            strips.samples.insert(strips.samples.end(),
                                                  {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
                          }
                        next_row += rows;
                      });
    EXPECT_EQ(next_row, 50);
    EXPECT_EQ(strips, test::FromBitmap(jpeg.Bitmap())) << (paletted ? "8-bit" : "24-bit");
  }
}

// Adobe-written CMYK files (inverted ink values) decode to the colours ImageMagick shows,
// within what its integer DCT differs from our floating-point one.
TEST(JPEGImage, CmykDecodesToRgb) {
  KESTRUNE_REQUIRE_CORPUS();
  if (test::ImageMagick().empty()) GTEST_SKIP() << "ImageMagick not installed; skipping";
  test::TempDir dir;
  for (const char* name : {"jpg-cmyk-1.jpg", "jpg-cmyk-2.jpg"}) {
    std::string path = test::CorpusDir() + "/jpeg/jpeg-decoder/reftest/mozilla/" + name;
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    TPnm ours = test::FromBitmap(jpeg.Bitmap());
    ASSERT_EQ(0, test::RunCommand(test::ImageMagick() + " " + test::ShellQuote(path) +
                                  " -colorspace sRGB -depth 8 " +
                                  test::ShellQuote("ppm:" + (dir / "im.ppm"))));
    TPnm theirs = test::ReadPnm(dir / "im.ppm");
    ASSERT_EQ(ours.samples.size(), theirs.samples.size()) << name;
    int worst = 0;
    for (size_t i = 0; i < ours.samples.size(); ++i)
      worst = std::max(worst, std::abs(ours.samples[i] - theirs.samples[i]));
    EXPECT_LE(worst, 4) << name;
  }
}

// Writes the picture as a four-component Adobe file of the given colour space, with ink
// values stored inverted as Adobe software stores them: stored C, M, Y = red, green, blue of
// the picture and stored K = 255 (no black).
void WriteAdobeJpeg(const TPnm& picture, J_COLOR_SPACE space, const std::string& path) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, space);  // writes the Adobe marker: transform 0 or 2
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 4);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = &picture.samples[(static_cast<size_t>(y) * picture.width + x) * 3];
      row[4 * x] = p[0], row[4 * x + 1] = p[1], row[4 * x + 2] = p[2], row[4 * x + 3] = 255;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

// CMYK and YCCK (which the library turns into CMYK) both come back as the picture's colours.
TEST(JPEGImage, AdobeCmykAndYcckDecodeToTheirColours) {
  test::TempDir dir;
  const TPnm picture = test::SyntheticPicture(40, 64, false);
  for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
    WriteAdobeJpeg(picture, space, dir / "ink.jpg");
    TJPEGImage jpeg;
    jpeg.LoadFromFile(dir / "ink.jpg");
    EXPECT_GE(test::Psnr(test::FromBitmap(jpeg.Bitmap()), picture), 40.0)
        << (space == JCS_CMYK ? "CMYK" : "YCCK");
  }
}

// A frame over the pixel cap is refused before any pixel memory is taken; its header still
// loads (a landscape one is only copied by the job).
TEST(JPEGImage, HugeFrameRefusedBeforeDecoding) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  std::vector<uint8_t> bytes = test::ReadFileBytes(MakeJpeg(dir, "h.jpg", 16, 16, ""));
  for (size_t i = 0; i + 8 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // SOF0: height then width, big-endian
      bytes[i + 5] = 0xFF, bytes[i + 6] = 0x00;      // 65280 rows
      bytes[i + 7] = 0x80, bytes[i + 8] = 0x00;      // 32768 columns
      break;
    }
  test::WriteFileBytes(dir / "huge.jpg", bytes);
  TJPEGImage jpeg;
  jpeg.LoadFromFile(dir / "huge.jpg");
  EXPECT_EQ(jpeg.Width(), 32768);
  EXPECT_EQ(jpeg.Height(), 65280);
  EXPECT_THROW(jpeg.DIBNeeded(), EOutOfMemory);
  EXPECT_THROW(jpeg.DecodeStrips(16, [](const uint32_t*, size_t, int, int, int) {}), EOutOfMemory);
}

// The size checkpoint before decoding: Huffman data must spend at least one bit on every
// block (the least a first DC or sequential scan can), so a header whose data cannot hold
// its picture is refused before the library allocates anything for it. Arithmetic-coded
// data can describe a flat block in far less than a bit and is judged by memory alone.
TEST(JPEGImage, DataThatCannotHoldThePictureIsRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool refused;
  } cases[] = {
      {"progressive 8192 x 16384, no data at all",
       test::THandJpeg(8192, 16384, 3, true).DcScan(0).End(), true},
      {"sequential 4096 x 4096, no data at all",
       test::THandJpeg(4096, 4096, 1, false).DcScan(0).End(), true},
      {"progressive 2048 x 2048, a tenth of its DC scan",
       test::THandJpeg(2048, 2048, 1, true).DcScan(0.1).End(), true},
      {"progressive 2048 x 2048, its whole DC scan (a bit a block)",
       test::THandJpeg(2048, 2048, 1, true).DcScan().End(), false},
      {"sequential 2048 x 2048 colour, its whole scan",
       test::THandJpeg(2048, 2048, 3, false).DcScan().End(), false},
      {"progressive 1000 x 1000, no data (within the slack)",
       test::THandJpeg(1000, 1000, 1, true).DcScan(0).End(), false},
      {"arithmetic progressive 2048 x 2048, no data",
       test::THandJpeg(2048, 2048, 1, true, true).DcScan(0).End(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream stream(c.bytes);
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);  // the header alone is fine either way
    if (c.refused) {
      try {
        jpeg.DIBNeeded();
        ADD_FAILURE() << "decoded";
      } catch (const EJPEG& error) {
        EXPECT_EQ(error.MessageCode(), JERR_INPUT_EOF);
      }
    } else {
      EXPECT_EQ(jpeg.Bitmap().Width(), jpeg.Width());
    }
  }
}

// Every scan is a pass over its blocks, data or not: past kJpegMaxScans scans decoding stops
// with the JPEG error instead of going on for minutes.
TEST(JPEGImage, ScansPastTheLimitStop) {
  for (int scans : {kJpegMaxScans, kJpegMaxScans + 1}) {
    SCOPED_TRACE(scans);
    TMemoryStream stream(test::THandJpeg(64, 64, 1, true).DcScan().EmptyAcScans(scans - 1).End());
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    if (scans <= kJpegMaxScans) {
      EXPECT_EQ(jpeg.Bitmap().Height(), 64);
      continue;
    }
    try {
      jpeg.DIBNeeded();
      ADD_FAILURE() << "decoded";
    } catch (const EJPEG& error) {
      EXPECT_EQ(error.MessageCode(), JERR_BAD_SCAN_SCRIPT);
    }
  }
}

// A progressive file keeps the coefficients of the whole picture while it decodes: four
// components at full resolution need 8 bytes a pixel, past the working-memory budget of a
// picture this large, so it is refused before they are allocated.
TEST(JPEGImage, CoefficientsPastTheWorkingBudgetAreRefused) {
  TMemoryStream stream(test::THandJpeg(8192, 8192, 4, true).DcScan().End());
  TJPEGImage jpeg;
  jpeg.LoadFromStream(stream);
  EXPECT_THROW(jpeg.DIBNeeded(), EOutOfMemory);
}

// The library's warnings go to the handler, each once, after the decode; an intact file
// gives none, and without a handler they are dropped.
TEST(JPEGImage, WarningsReachTheHandler) {
  const std::vector<uint8_t> whole = test::THandJpeg(64, 64, 3, false).DcScan().End();
  std::vector<uint8_t> cut = whole;
  cut.resize(cut.size() - 20);  // the last blocks and the end marker are missing
  for (const auto& [bytes, expected] :
       {std::pair{whole, std::vector<std::string>{}},
        std::pair{cut,
                  std::vector<std::string>{"Premature end of JPEG file",
                                           "Corrupt JPEG data: premature end of data segment"}}}) {
    std::vector<std::string> warnings;
    TMemoryStream stream(bytes);
    TJPEGImage jpeg;
    jpeg.WarningHandler = [&](const void* sender, int severity, const TWarning& warning) {
      EXPECT_EQ(sender, &jpeg);
      EXPECT_EQ(severity, kWarningSeverity);
      EXPECT_EQ(warning.Id, TWarningId::LibraryText);
      warnings.push_back(warning.Text);
    };
    jpeg.LoadFromStream(stream);
    jpeg.DIBNeeded();
    EXPECT_EQ(warnings, expected);
    TMemoryStream again(bytes);
    TJPEGImage silent;
    silent.LoadFromStream(again);
    EXPECT_EQ(silent.Bitmap().Width(), 64);
  }
}

// Encoding is cjpeg's float-DCT baseline encoding of the same pixels, byte for byte, for
// every bitmap form the encoder is handed; quality 0 is taken as 1.
TEST(JPEGImage, CompressMatchesCjpeg) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  const TPnm picture = test::SyntheticPicture(45, 30);
  TBitmap bitmap32;
  bitmap32.Allocate32(45, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 45; ++x) {
      const uint8_t* p = &picture.samples[(y * 45 + x) * 3];
      uint8_t* q = bitmap32.ScanLine(y) + 4 * x;
      q[0] = p[2], q[1] = p[1], q[2] = p[0],
      q[3] = static_cast<uint8_t>(x * 7);  // fourth byte ignored
    }
  TBitmap bitmap24;
  bitmap24.Assign(bitmap32);
  bitmap24.SetPixelFormat(TPixelFormat::pf24bit);

  for (int quality : {0, 1, 55, 100}) {
    test::Cjpeg(picture,
                "-dct float -baseline -quality " + std::to_string(quality == 0 ? 1 : quality),
                dir / "cjpeg.jpg");
    const std::vector<uint8_t> expected = test::ReadFileBytes(dir / "cjpeg.jpg");
    for (const TBitmap* bitmap : {&bitmap32, &bitmap24}) {
      TJPEGImage jpeg;
      jpeg.Assign(*bitmap);
      jpeg.SetCompressionQuality(quality);
      jpeg.SaveToFile(dir / "ours.jpg");
      EXPECT_EQ(test::ReadFileBytes(dir / "ours.jpg"), expected)
          << "quality " << quality << ", " << bitmap->BitsPerPixel() << " bits";
    }
  }
}

TEST(JPEGImage, CompressOfNothingGivesNoData) {
  TJPEGImage jpeg;
  jpeg.Compress();
  EXPECT_EQ(jpeg.DataSize(), 0u);
  TBitmap empty;
  jpeg.Assign(empty);
  jpeg.Compress();
  EXPECT_EQ(jpeg.DataSize(), 0u);
}

// Saving a loaded image writes the loaded bytes unchanged.
TEST(JPEGImage, SaveAfterLoadWritesTheSameBytes) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  std::string path = MakeJpeg(dir, "l.jpg", 20, 10, "-progressive");
  TJPEGImage jpeg;
  jpeg.LoadFromFile(path);
  jpeg.SaveToFile(dir / "copy.jpg");
  EXPECT_EQ(test::ReadFileBytes(dir / "copy.jpg"), test::ReadFileBytes(path));
}

// Every JPEG of the corpus either decodes or raises EJPEG (EOutOfMemory for frames over the
// cap); ASan watches for anything worse.
TEST(JPEGImage, CorpusDecodesOrRaises) {
  KESTRUNE_REQUIRE_CORPUS();
  int decoded = 0, refused = 0;
  for (const std::string& path : test::CorpusFiles("jpeg", {".jpg", ".jpeg"})) {
    try {
      TJPEGImage jpeg;
      jpeg.LoadFromFile(path);
      jpeg.DIBNeeded();
      ++decoded;
    } catch (const EJPEG&) {
      ++refused;
    } catch (const EOutOfMemory&) {
      ++refused;
    }
  }
  EXPECT_GT(decoded, 100);
  EXPECT_GT(refused, 10);
}

}  // namespace
}  // namespace kestrune
