// SPDX-License-Identifier: MIT
// The ".jpg" branch of the job: a portrait JPEG comes out as exactly what djpeg, a quarter
// turn and cjpeg at the chosen quality make of it; everything else is copied or refused.
#include <jerror.h>

#include "JobTestSupport.h"
#include "JpegTestSupport.h"
#include "convert/ConvertFile.h"
#include "convert/FormatBranches.h"
#include "formats/jpeg/JPEGImage.h"

namespace kestrune {
namespace {

using test::TPnm;

std::string MakeJpeg(const std::string& path, int width, int height, const std::string& options,
                     bool detailed = true) {
  test::Cjpeg(test::SyntheticPicture(width, height, detailed), options, path);
  return path;
}

// 37 x 61: the last strip of rows is a partial one, and odd sizes leave partial blocks.
TEST(JpegJob, PortraitOutputIsTheTurnedDecodeReencoded) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  struct Case {
    const char* what;
    const char* input_options;  // cjpeg options of the input
    bool truncate;              // keep only the first half of the input
    int level, direction;       // cmbJpegCompLevel and cmbDirection indexes
    const char* djpeg_options;  // how djpeg must decode the input to match
    int quality;                // cjpeg quality of the expected output
  } cases[] = {
      {"colour, clockwise, level 10", "-quality 90", false, 10, 0, "", 100},
      {"colour, counter-clockwise", "-quality 90", false, 10, 1, "", 100},
      {"level 0 encodes as quality 1", "-quality 90", false, 0, 0, "", 1},
      {"level 5", "-quality 75", false, 5, 0, "", 50},
      {"progressive input, baseline output", "-progressive", false, 9, 0, "", 90},
      {"grey input: 236 dithered levels", "-grayscale", false, 10, 0, "-colors 236", 100},
      {"data ending early", "-quality 95", true, 10, 1, "", 100},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::string input = MakeJpeg(dir / "p.jpg", 37, 61, c.input_options);
    if (c.truncate) {
      std::vector<uint8_t> bytes = test::ReadFileBytes(input);
      bytes.resize(bytes.size() / 2);
      test::WriteFileBytes(input, bytes);
    }
    test::FakeSettings settings;
    settings.jpeg_level = c.level;
    settings.direction = c.direction;
    test::FakeLog log;
    ConvertFile(input, settings, log);
    EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (p.jpg)"}) << c.what;
    EXPECT_EQ(settings.reads, (std::vector<std::string>{"RadioButton1", "cmbAddPSP", "cmbDirection",
                                                        "cmbJpegCompLevel"}))
        << c.what;
    EXPECT_EQ(test::ReadFileBytes(dir / "p_PSP.jpg"),
              test::ExpectedTurnedJpeg(input, c.djpeg_options, c.direction == 0, c.quality, dir))
        << c.what;
  }
}

// The written file holds exactly: SOI, JFIF 1.01 (no units, density 1:1, no thumbnail), two
// quantization tables, a baseline 8-bit frame of three components, four Huffman tables,
// one scan, EOI. At quality 100 every quantization step is 1.
TEST(JpegJob, TurnedFileMarkers) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  std::string input = MakeJpeg(dir / "p.jpg", 480, 640, "-quality 90");
  test::FakeSettings settings;
  test::FakeLog log;
  ConvertFile(input, settings, log);
  std::vector<test::TSegment> segments = test::Segments(test::ReadFileBytes(dir / "p_PSP.jpg"));

  std::vector<uint8_t> markers;
  for (const auto& s : segments) markers.push_back(s.marker);
  ASSERT_EQ(markers, (std::vector<uint8_t>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4,
                                           0xDA, 0xD9}));
  EXPECT_EQ(segments[1].body,
            (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
  for (int table = 0; table < 2; ++table) {
    std::vector<uint8_t> expected(65, 1);
    expected[0] = static_cast<uint8_t>(table);  // 8-bit precision, table number
    EXPECT_EQ(segments[2 + table].body, expected) << "table " << table;
  }
  // Precision 8, height 480, width 640, then Y (2x2, table 0), Cb and Cr (1x1, table 1).
  EXPECT_EQ(segments[4].body, (std::vector<uint8_t>{8, 0x01, 0xE0, 0x02, 0x80, 3, 1, 0x22, 0, 2,
                                                    0x11, 1, 3, 0x11, 1}));
  // The standard DC luminance table: code counts per length, then the 12 symbols.
  EXPECT_EQ(segments[5].body,
            (std::vector<uint8_t>{0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0,  0, 0,
                                  0,    0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(segments[9].body.front(), 3);  // all three components in the one scan
}

// The turned picture is the upright one seen sideways, within what a quality-100 re-encoding
// loses: at least 45 dB on a smooth picture, and on real 4:2:0 photos (whose chroma a q100
// re-encode alone already brings to about 42 dB) no worse than that re-encoding without a turn.
TEST(JpegJob, TurnedPicturesKeepTheirPixels) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  std::vector<std::pair<std::string, double>> inputs = {
      {MakeJpeg(dir / "smooth.jpg", 480, 640, "-quality 90", false), 45.0}};
  if (!test::CorpusDir().empty())
    for (const char* name : {"hat.jpeg", "hibiscus.regular.jpeg"}) {
      std::string photo = test::CorpusDir() + "/jpeg/wuffs/" + name;
      TPnm upright = test::Djpeg(photo, "");
      test::Cjpeg(upright, "-quality 100", dir / "floor.jpg");
      inputs.emplace_back(photo, test::Psnr(test::Djpeg(dir / "floor.jpg", ""), upright) - 0.5);
    }
  for (const auto& [input, floor] : inputs)
    for (bool clockwise : {true, false}) {
      TFileRoad road;
      road.Kind = TFileKind::Jpeg;
      road.InputPath = input;
      road.Folder = dir.Path();
      road.OutputPath = dir / "out.jpg";
      road.Clockwise = clockwise;
      ASSERT_EQ(ConvertJpegBranch(PlanRoad(road, TProbeDepth::Header), {}), TBranchResult::Turned)
          << input;
      double psnr = test::Psnr(test::Djpeg(dir / "out.jpg", ""),
                               test::Rotate(test::Djpeg(input, ""), clockwise));
      EXPECT_GE(psnr, floor) << input << (clockwise ? " cw" : " ccw");
    }
}

TEST(JpegJob, LandscapeAndSquareFilesAreCopied) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  for (auto [width, height] : {std::pair{80, 48}, std::pair{50, 50}}) {
    test::TempDir dir;
    std::string input = MakeJpeg(dir / "l.jpg", width, height, "");
    test::FakeSettings settings;
    test::FakeLog log;
    ConvertFile(input, settings, log);
    EXPECT_EQ(log.lines, std::vector<std::string>{"コピーのみ (l.jpg)"});
    EXPECT_EQ(test::ReadFileBytes(dir / "l_PSP.jpg"), test::ReadFileBytes(input));
  }
}

// A PNG named .jpg is no JPEG: the header read fails, so it is neither turned nor copied.
TEST(JpegJob, PngNamedJpgRaisesNotAJpeg) {
  KESTRUNE_REQUIRE_CORPUS();
  test::TempDir dir;
  test::WriteFileBytes(dir / "x.jpg",
                       test::ReadFileBytes(test::CorpusDir() + "/jpeg/jpeg-decoder/reftest/mozilla/"
                                                               "jpg-size-6x6.jpg"));
  test::FakeSettings settings;
  test::FakeLog log;
  try {
    ConvertFile(dir / "x.jpg", settings, log);
    ADD_FAILURE() << "no error";
  } catch (const EJPEG& error) {
    EXPECT_EQ(error.Message(), "JPEG エラー #" + std::to_string(JERR_NO_SOI));
  }
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(dir.List(), std::vector<std::string>{"x.jpg"});
}

// A portrait frame too large to hold is refused before decoding; nothing is written.
TEST(JpegJob, HugePortraitFrameIsRefused) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  std::vector<uint8_t> bytes = test::ReadFileBytes(MakeJpeg(dir / "small.jpg", 16, 16, ""));
  for (size_t i = 0; i + 8 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = 0xFF, bytes[i + 6] = 0x00;  // height 65280
      bytes[i + 7] = 0x40, bytes[i + 8] = 0x00;  // width 16384
      break;
    }
  test::WriteFileBytes(dir / "huge.jpg", bytes);
  test::FakeSettings settings;
  test::FakeLog log;
  EXPECT_THROW(ConvertFile(dir / "huge.jpg", settings, log), EOutOfMemory);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"huge.jpg", "small.jpg"}));
}

// What libjpeg warns about reaches the job's log, each text once, and the file is still
// handled: a copied file warns about its header, a turned one about its data as well.
TEST(JpegJob, WarningsReachTheLogOnce) {
  const std::string stray = "Corrupt JPEG data: 2 extraneous bytes before marker 0xdb";
  for (bool portrait : {true, false}) {
    SCOPED_TRACE(portrait ? "portrait" : "landscape");
    std::vector<uint8_t> bytes =
        test::THandJpeg(portrait ? 32 : 64, portrait ? 64 : 32, 1, false).DcScan().End();
    bytes.insert(bytes.begin() + 2, {0x12, 0x34});  // two stray bytes after the start marker
    bytes.resize(bytes.size() - 10);                // the data is cut short
    test::TempDir dir;
    test::WriteFileBytes(dir / "w.jpg", bytes);
    test::FakeSettings settings;
    test::FakeLog log;
    ConvertFile(dir / "w.jpg", settings, log);
    EXPECT_EQ(log.lines,
              std::vector<std::string>{portrait ? "変換完了 (w.jpg)" : "コピーのみ (w.jpg)"});
    std::vector<TWarning> expected = {LibraryWarning(stray)};
    if (portrait)
      expected.insert(expected.end(),
                      {LibraryWarning("Premature end of JPEG file"),
                       LibraryWarning("Corrupt JPEG data: premature end of data segment")});
    EXPECT_EQ(log.warnings, expected);
  }
}

// Four-component files are turned into ordinary three-component ones with the right colours.
TEST(JpegJob, CmykPortraitComesOutAsRgb) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  if (test::ImageMagick().empty()) GTEST_SKIP() << "ImageMagick not installed; skipping";
  test::TempDir dir;
  test::WritePnm(dir / "p.ppm", test::SyntheticPicture(48, 80));
  ASSERT_EQ(0,
            test::RunCommand(test::ImageMagick() + " " + test::ShellQuote(dir / "p.ppm") +
                             " -colorspace CMYK -quality 95 " + test::ShellQuote(dir / "c.jpg")));
  test::FakeSettings settings;
  test::FakeLog log;
  ConvertFile(dir / "c.jpg", settings, log);
  EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (c.jpg)"});
  std::vector<test::TSegment> segments = test::Segments(test::ReadFileBytes(dir / "c_PSP.jpg"));
  ASSERT_GT(segments.size(), 4u);
  EXPECT_EQ(segments[4].marker, 0xC0);
  EXPECT_EQ(segments[4].body[5], 3);  // three components

  ASSERT_EQ(0, test::RunCommand(test::ImageMagick() + " " + test::ShellQuote(dir / "c.jpg") +
                                " -colorspace sRGB -depth 8 " +
                                test::ShellQuote("ppm:" + (dir / "im.ppm"))));
  TPnm expected = test::Rotate(test::ReadPnm(dir / "im.ppm"), true);
  EXPECT_GE(test::Psnr(test::Djpeg(dir / "c_PSP.jpg", ""), expected), 30.0);
}

// Every JPEG of the corpus, taken as a ".jpg", is turned, copied or refused with EJPEG (or
// EOutOfMemory for a frame over the cap); ASan watches for anything worse.
TEST(JpegJob, CorpusConvertsOrRaises) {
  KESTRUNE_REQUIRE_CORPUS();
  test::TempDir dir;
  int turned = 0, copied = 0, refused = 0;
  for (const std::string& path : test::CorpusFiles("jpeg", {".jpg", ".jpeg"})) {
    TFileRoad road;
    road.Kind = TFileKind::Jpeg;
    road.InputPath = path;
    road.Folder = dir.Path();
    road.OutputPath = dir / "out.jpg";
    try {
      (ConvertJpegBranch(PlanRoad(road, TProbeDepth::Header), {}) == TBranchResult::Turned
           ? turned
           : copied)++;
    } catch (const EJPEG&) {
      ++refused;
    } catch (const EOutOfMemory&) {
      ++refused;
    }
  }
  EXPECT_GT(turned, 5);
  EXPECT_GT(copied, 50);
  EXPECT_GT(refused, 10);
}

// kestrune-cli takes any quality 0-100 for turned JPEG files.
TEST(JpegJob, CliQualityOverridesTheList) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  std::string input = MakeJpeg(dir / "p.jpg", 24, 40, "");
  std::string out;
  ASSERT_EQ(
      0, test::RunCommand(
             test::ShellQuote(test::CliPath()) + " --quality 37 " + test::ShellQuote(input), &out));
  EXPECT_NE(out.find("変換完了 (p.jpg)"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(dir / "p_PSP.jpg"),
            test::ExpectedTurnedJpeg(input, "", true, 37, dir));
}

}  // namespace
}  // namespace kestrune
