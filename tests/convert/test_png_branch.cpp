// SPDX-License-Identifier: MIT
// The job's ".png" branch: portrait files (width < height by the full 4-byte sizes of the
// header) are decoded, turned and written as PNG; everything else takes the copy step;
// a damaged portrait file or an output that cannot be created raises an error and leaves
// no file behind.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "JobTestSupport.h"
#include "PngTestSupport.h"
#include "convert/ConvertFile.h"
#include "formats/png/PngError.h"
#include "formats/png/PngPortrait.h"
#include "formats/png/PngReader.h"
#include "formats/png/PngWriter.h"

namespace kestrune {
namespace {

using namespace test::png;
using test::FakeLog;
using test::FakeSettings;
using test::TempDir;

// A picture whose every pixel differs from its neighbours, with alpha when asked.
void Pattern(TBitmap& bitmap, int width, int height, bool with_alpha) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t alpha = with_alpha ? static_cast<uint32_t>(x * 7 + y) & 0xFF : 0xFF;
      pixels.push_back(alpha << 24 | static_cast<uint32_t>(x * 5) << 16 |
                       static_cast<uint32_t>(y * 3 & 0xFF) << 8 | static_cast<uint32_t>(x ^ y));
    }
  Fill(bitmap, width, height, pixels);
}

std::vector<std::string> Convert(const std::string& path, FakeSettings& settings) {
  FakeLog log;
  ConvertFile(path, settings, log);
  return log.lines;
}

TEST(PngBranch, TurnsPortraitAndCopiesTheRest) {
  struct Case {
    int width, height;
    bool alpha;
    int direction;
    bool turned;
  } cases[] = {
      {200, 300, false, 0, true},  {200, 300, true, 1, true},  {1, 2, false, 0, true},
      {300, 200, false, 0, false}, {300, 300, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TempDir dir;
    TBitmap picture;
    Pattern(picture, c.width, c.height, c.alpha);
    WritePng(picture, dir / "a.png");
    FakeSettings settings;
    settings.direction = c.direction;
    const auto lines = Convert(dir / "a.png", settings);
    ASSERT_TRUE(test::FileExists(dir / "a_PSP.png"));
    if (c.turned) {
      EXPECT_EQ(lines, std::vector<std::string>{"変換完了 (a.png)"});
      TBitmap out;
      ReadFile(dir / "a_PSP.png", out);
      EXPECT_EQ(FirstDifference(FromBitmap(out), Turned(FromBitmap(picture), c.direction == 0)),
                "");
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{"コピーのみ (a.png)"});
      EXPECT_EQ(test::ReadFileBytes(dir / "a_PSP.png"), test::ReadFileBytes(dir / "a.png"));
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.png", "a_PSP.png"}));
  }
}

// The header test on its own: what it answers for the first bytes of a file.
TEST(PngBranch, HeaderTestReadsFullSizesAndNeedsTwentyFourBytes) {
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  jpeg.resize(40, 0);
  std::vector<uint8_t> cut = HeaderOnlyPng(10, 20);
  cut.resize(23);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool answers;
    uint32_t width, height;
  } cases[] = {
      {"66036 x 1000", HeaderOnlyPng(66036, 1000), true, 66036, 1000},
      {"1000 x 66036", HeaderOnlyPng(1000, 66036), true, 1000, 66036},
      {"JPEG data", jpeg, false, 0, 0},
      {"signature only", std::vector<uint8_t>(kPngSignature, kPngSignature + 8), false, 0, 0},
      {"ends at offset 23", cut, false, 0, 0},
      {"empty", {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(c.bytes);
    uint32_t width = 0, height = 0;
    EXPECT_EQ(ReadPngHeaderSize(stream, width, height), c.answers);
    if (c.answers) {
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
    }
  }
}

// Files the header test turns away are copied byte for byte and never decoded: were they
// decoded, each of these would raise the PNG error.
TEST(PngBranch, CopiesWhatTheHeaderTestTurnsAway) {
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  jpeg.resize(300, 0x55);
  std::vector<uint8_t> cut = HeaderOnlyPng(10, 20);
  cut.resize(20);
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"66036 x 1000 (500 x 1000 modulo 65536)", HeaderOnlyPng(66036, 1000)},
      {"x.png holding JPEG data", jpeg},
      {"signature, cut before the sizes end", cut},
      {"300 x 300", HeaderOnlyPng(300, 300)},
      {"empty", {}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    test::WriteFileBytes(dir / "x.png", bytes);
    FakeSettings settings;
    settings.add_psp = 0;
    EXPECT_EQ(Convert(dir / "x.png", settings), std::vector<std::string>{"コピーのみ (x.png)"});
    EXPECT_EQ(test::ReadFileBytes(dir / "PSP_x.png"), bytes);
  }
}

// A .png that cannot be opened is the job's open error, as for every other format (a missing
// file is never taken for a failed copy).
TEST(PngBranch, AFileThatCannotBeOpenedIsAnError) {
  TempDir dir;
  FakeSettings settings;
  EXPECT_THROW(Convert(dir / "missing.png", settings), EFOpenError);
  ASSERT_EQ(::mkdir((dir / "folder.png").c_str(), 0755), 0);
  EXPECT_THROW(Convert(dir / "folder.png", settings), EFOpenError);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"folder.png"});
}

// A damaged portrait file raises "PNG エラー: " with libpng's text, logs nothing and leaves
// neither output nor temporary; an older output of the same name is kept.
TEST(PngBranch, DamagedPortraitRaisesThePngErrorAndWritesNothing) {
  TBitmap picture;
  Pattern(picture, 20, 30, false);
  TMemoryStream good;
  WritePng(picture, good);
  std::vector<uint8_t> bad_crc = good.Bytes();
  bad_crc[bad_crc.size() - 13] ^= 0x01;  // the last byte of the image data chunk's CRC
  std::vector<uint8_t> truncated = good.Bytes();
  truncated.resize(truncated.size() / 2);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"bad CRC", bad_crc, "PNG エラー: IDAT: CRC error"},
      {"cut in half", truncated, "PNG エラー: unexpected end of file"},
      {"1000 x 66036 header alone", HeaderOnlyPng(1000, 66036),
       "PNG エラー: unexpected end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool older_output : {false, true}) {
      TempDir dir;
      test::WriteFileBytes(dir / "p.png", c.bytes);
      if (older_output) test::WriteFileBytes(dir / "p_PSP.png", {'o', 'l', 'd'});
      FakeSettings settings;
      FakeLog log;
      try {
        ConvertFile(dir / "p.png", settings, log);
        ADD_FAILURE() << "no error";
      } catch (const EPNG& error) {
        EXPECT_EQ(error.Message(), c.message);
      }
      EXPECT_TRUE(log.lines.empty());
      if (older_output) {
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"p.png", "p_PSP.png"}));
        EXPECT_EQ(test::ReadFileBytes(dir / "p_PSP.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
      } else {
        EXPECT_EQ(dir.List(), std::vector<std::string>{"p.png"});
      }
    }
  }
}

TEST(PngBranch, OutputFolderThatDoesNotExist) {
  TempDir dir;
  TBitmap picture;
  Pattern(picture, 2, 3, false);
  WritePng(picture, dir / "tall.png");
  Pattern(picture, 3, 2, false);
  WritePng(picture, dir / "wide.png");
  FakeSettings settings;
  settings.beside_input = false;
  settings.out_dir = dir / "nowhere";
  FakeLog log;
  try {
    ConvertFile(dir / "tall.png", settings, log);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_NE(error.Message().find(dir / "nowhere/tall_PSP.png"), std::string::npos);
    EXPECT_NE(error.Message().find("を作成できません"), std::string::npos);
  }
  EXPECT_EQ(Convert(dir / "wide.png", settings),
            std::vector<std::string>{"コピーが失敗しました (wide.png)"});
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"tall.png", "wide.png"}));
}

TEST(PngBranch, APortraitDroppedTwiceIsWrittenTwice) {
  TempDir dir;
  TBitmap picture;
  Pattern(picture, 4, 6, false);
  WritePng(picture, dir / "a.png");
  FakeSettings settings;
  EXPECT_EQ(Convert(dir / "a.png", settings), std::vector<std::string>{"変換完了 (a.png)"});
  settings.direction = 1;  // the second drop turns the other way and replaces the output
  EXPECT_EQ(Convert(dir / "a.png", settings), std::vector<std::string>{"変換完了 (a.png)"});
  TBitmap out;
  ReadFile(dir / "a_PSP.png", out);
  EXPECT_EQ(FirstDifference(FromBitmap(out), Turned(FromBitmap(picture), false)), "");
}

// The colour chunks travel through the job; pHYs gets its axes swapped with the picture.
TEST(PngBranch, KeepsColourChunksAndSwapsPixelAspect) {
  TempDir dir;
  TBitmap picture;
  Pattern(picture, 2, 3, false);
  TPngColourChunks chunks;
  chunks.HasGamma = true;
  chunks.Gamma = 100000;
  chunks.HasPhysical = true;
  chunks.PixelsPerUnitX = 1;
  chunks.PixelsPerUnitY = 4;
  WritePng(picture, dir / "a.png", chunks);
  FakeSettings settings;
  Convert(dir / "a.png", settings);
  TBitmap out;
  TPngColourChunks read;
  ReadFile(dir / "a_PSP.png", out, &read);
  EXPECT_TRUE(read.HasGamma);
  EXPECT_EQ(read.Gamma, 100000);
  EXPECT_TRUE(read.HasPhysical);
  EXPECT_EQ(read.PixelsPerUnitX, 4u);
  EXPECT_EQ(read.PixelsPerUnitY, 1u);
}

// The portrait photos of the corpus, turned by the job and read by ImageMagick, equal
// ImageMagick's reading of the input turned.
TEST(PngBranch, PortraitCorpusPhotosMatchImageMagick) {
  KESTRUNE_REQUIRE_CORPUS();
  if (test::ImageMagick().empty()) GTEST_SKIP() << "convert-im6.q16 not installed";
  TempDir dir;
  std::vector<std::string> inputs, outputs;
  for (const char* name : {"hat.png", "hibiscus.regular.png", "mona-lisa.21x32.png"}) {
    inputs.push_back(test::CorpusDir() + "/png/wuffs/" + name);
    FakeSettings settings;
    settings.beside_input = false;
    settings.out_dir = dir.Path();
    settings.direction = static_cast<int>(outputs.size() % 2);
    EXPECT_EQ(Convert(inputs.back(), settings),
              std::vector<std::string>{std::string("変換完了 (") + name + ")"});
    const std::string stem = std::string(name).substr(0, std::strlen(name) - 4);
    outputs.push_back(dir / (stem + "_PSP.png"));
  }
  const auto expected = DecodeWithImageMagick(inputs);
  const auto written = DecodeWithImageMagick(outputs);
  for (size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(FirstDifference(written[i], Turned(expected[i], i % 2 == 0)), "")
        << BaseName(inputs[i]);
}

// What ImageMagick reads from each output equals its reading of the input, turned clockwise
// for even entries and counter-clockwise for odd ones.
void ExpectTurnedLikeImageMagick(const std::vector<std::string>& inputs,
                                 const std::vector<std::string>& outputs) {
  const auto expected = DecodeWithImageMagick(inputs);
  const auto written = DecodeWithImageMagick(outputs);
  for (size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(FirstDifference(written[i], Turned(expected[i], i % 2 == 0)), "")
        << BaseName(inputs[i]) << (i % 2 == 0 ? " clockwise" : " counter-clockwise");
}

struct LosslessSettings : FakeSettings {
  TOptionValues Options() override {
    TOptionValues options;
    options.Lossless = true;
    return options;
  }
};

// The portrait test files (tests/data/png-portrait), each turned by the job clockwise, then
// counter-clockwise, into folders of `dir`; with the job's log of each.
struct TTurnedFiles {
  std::vector<std::string> names, inputs, outputs;
  std::vector<std::vector<std::string>> logs;
};
TTurnedFiles TurnPortraitFiles(const TempDir& dir, bool lossless) {
  TTurnedFiles files;
  const std::string data = std::string(KESTRUNE_SOURCE_DIR) + "/tests/data/png-portrait/";
  for (const char* name : {"p2_13x29_i1", "pt4_40x61_i1", "gt16_13x29_i1", "rgba16_13x29_i1",
                           "g1_1x9_i1", "ga8_40x61_i0", "pg8_13x29_i0", "rgbt8_13x29_i1"})
    for (int direction : {0, 1}) {
      files.names.push_back(name);
      files.inputs.push_back(data + name + ".png");
      FakeSettings plain;
      LosslessSettings kept;
      FakeSettings& settings = lossless ? kept : plain;
      settings.beside_input = false;
      settings.out_dir = dir / std::to_string(direction);
      settings.direction = direction;
      std::filesystem::create_directories(settings.out_dir);
      files.logs.push_back(Convert(files.inputs.back(), settings));
      files.outputs.push_back(settings.out_dir + "/" + name + "_PSP.png");
    }
  return files;
}

// Small portrait files of the forms that are read band by band in their own way: Adam7
// passes of odd sizes (every pass partial), one-pixel-wide, 1 to 4-bit palettes with tRNS,
// 16-bit grey with a transparent colour, 16-bit RGBA. Turned both ways by the job, read back
// by ImageMagick, they equal ImageMagick's reading of the input turned.
TEST(PngBranch, InterlacedPaletteAndDeepPortraitsTurnExactly) {
  if (test::ImageMagick().empty()) GTEST_SKIP() << "convert-im6.q16 not installed";
  TempDir dir;
  const TTurnedFiles files = TurnPortraitFiles(dir, false);
  ExpectTurnedLikeImageMagick(files.inputs, files.outputs);
}

// The chunks of a PNG file other than IDAT and IEND, by type.
std::map<std::string, std::vector<uint8_t>> ChunksOf(const std::string& path) {
  const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  std::map<std::string, std::vector<uint8_t>> chunks;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const size_t length = size_t{bytes[at]} << 24 | size_t{bytes[at + 1]} << 16 |
                          size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    const std::string type(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8);
    if (type != "IDAT" && type != "IEND")
      chunks[type].assign(bytes.begin() + long(at) + 8, bytes.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  return chunks;
}

// In the lossless mode a portrait keeps its colour type, bit depth, palette and tRNS (a
// palette no longer grows to RGB or RGBA, grey keeps 1 to 16 bits); the sizes swap, pHYs
// swaps its axes, the other chunks travel, and the pixels are the input's turned.
TEST(PngBranch, LosslessKeepsPaletteDepthAndTransparency) {
  if (test::ImageMagick().empty()) GTEST_SKIP() << "convert-im6.q16 not installed";
  TempDir dir;
  const TTurnedFiles files = TurnPortraitFiles(dir, true);
  for (size_t i = 0; i < files.inputs.size(); ++i) {
    SCOPED_TRACE(files.names[i] + (i % 2 == 0 ? " clockwise" : " counter-clockwise"));
    EXPECT_EQ(files.logs[i], std::vector<std::string>{"変換完了 (" + files.names[i] + ".png)"});
    auto in = ChunksOf(files.inputs[i]), out = ChunksOf(files.outputs[i]);
    ASSERT_EQ(in["IHDR"].size(), 13u);
    ASSERT_EQ(out["IHDR"].size(), 13u);
    EXPECT_EQ(std::vector<uint8_t>(out["IHDR"].begin(), out["IHDR"].begin() + 4),
              std::vector<uint8_t>(in["IHDR"].begin() + 4, in["IHDR"].begin() + 8));
    EXPECT_EQ(std::vector<uint8_t>(out["IHDR"].begin() + 4, out["IHDR"].begin() + 8),
              std::vector<uint8_t>(in["IHDR"].begin(), in["IHDR"].begin() + 4));
    EXPECT_EQ(out["IHDR"][8], in["IHDR"][8]) << "bit depth";
    EXPECT_EQ(out["IHDR"][9], in["IHDR"][9]) << "colour type";
    EXPECT_EQ(out["IHDR"][12], 0) << "not interlaced";
    EXPECT_EQ(out["PLTE"], in["PLTE"]);
    EXPECT_EQ(out["tRNS"], in["tRNS"]);
    EXPECT_EQ(out["gAMA"], in["gAMA"]);
    ASSERT_EQ(in["pHYs"].size(), 9u);
    EXPECT_EQ(out["pHYs"], (std::vector<uint8_t>{in["pHYs"][4], in["pHYs"][5], in["pHYs"][6],
                                                 in["pHYs"][7], in["pHYs"][0], in["pHYs"][1],
                                                 in["pHYs"][2], in["pHYs"][3], in["pHYs"][8]}));
  }
  ExpectTurnedLikeImageMagick(files.inputs, files.outputs);
}

// Every damaged corpus file is copied or, were it portrait, raises the PNG error.
TEST(PngBranch, DamagedCorpusFilesAreCopiedOrRefused) {
  KESTRUNE_REQUIRE_CORPUS();
  std::vector<std::string> files = test::CorpusFiles("png/libpng", {".png"});
  for (const std::string& path : test::CorpusFiles("png/pngsuite", {".png"}))
    if (BaseName(path)[0] == 'x') files.push_back(path);
  for (const std::string& path : files) {
    SCOPED_TRACE(BaseName(path));
    TempDir dir;
    FakeSettings settings;
    settings.beside_input = false;
    settings.out_dir = dir.Path();
    FakeLog log;
    try {
      ConvertFile(path, settings, log);
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(log.lines[0].rfind("コピーのみ (", 0), 0u) << log.lines[0];
    } catch (const EPNG&) {
      EXPECT_TRUE(dir.List().empty());
    }
  }
}

}  // namespace
}  // namespace kestrune
