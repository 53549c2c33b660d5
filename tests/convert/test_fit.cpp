// SPDX-License-Identifier: MIT
// kestrune-cli --fit: pictures of every format shrunk to the box after their turn, landscape
// ones larger than the box shrunk instead of copied, small ones as without a fit; the boxes
// by name and number; EXIF sizes; alpha edges; the form each output is written in.
#include <cstring>
#include <filesystem>

#include "ExifTestSupport.h"
#include "JobTestSupport.h"
#include "JpegTestSupport.h"
#include "PngTestSupport.h"

namespace kestrune {
namespace {

using test::ShellQuote;
using test::TempDir;
using test::png::TRgba;

std::string RunCli(const TempDir& dir, const std::string& arguments, int* status = nullptr) {
  std::string out, err;
  const int code = test::RunCommand(
      "cd " + ShellQuote(dir.Path()) + " && " + ShellQuote(test::CliPath()) + " " + arguments, &out,
      &err);
  if (status)
    *status = code;
  else
    EXPECT_EQ(code, 0) << arguments << "\n" << err;
  return out;
}

// A synthetic photo of `width` x `height` in the format its name's extension says (JPEG by
// cjpeg at quality 95, the others by ImageMagick from the same pixels).
void WritePicture(const TempDir& dir, const std::string& name, int width, int height) {
  const test::TPnm picture = test::SyntheticPicture(width, height);
  const std::string ppm = dir / (name + ".ppm");
  test::WritePnm(ppm, picture);
  if (name.ends_with(".jpg"))
    test::Cjpeg(picture, "-quality 95", dir / name);
  else
    ASSERT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(ppm) + " " +
                               ShellQuote(dir / name)),
              0);
  std::filesystem::remove(ppm);
}

// The colours of a picture, its alpha dropped, for test::Psnr.
test::TPnm Colours(const TRgba& picture) {
  test::TPnm colours{picture.Width, picture.Height, 3, {}};
  for (size_t i = 0; i < picture.Bytes.size(); ++i)
    if (i % 4 != 3) colours.samples.push_back(picture.Bytes[i]);
  return colours;
}

// ImageMagick's own turn and shrink of the input to the same size: a resample of a different
// make, close to ours only when the picture is turned the right way and shrunk sound.
TRgba Reference(const TempDir& dir, const std::string& input, bool turn, int width, int height) {
  const std::string out = dir / "reference.png";
  EXPECT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(dir / input) +
                             (turn ? " -rotate 90" : "") + " -resize " + std::to_string(width) +
                             "x" + std::to_string(height) + "! " + ShellQuote(out)),
            0);
  return test::png::DecodeWithImageMagick({out})[0];
}

// Every format: a portrait and a landscape picture larger than the box are shrunk into it
// (the portrait one turned) and logged as turned; a small portrait one is turned exactly as
// without a fit; a small landscape one is copied.
TEST(Fit, EveryFormatShrinksWhatIsLargerThanTheBox) {
  TempDir dir;
  const struct {
    const char* base;
    int width, height;
    bool turn;
    int out_width, out_height;  // 0: copied
  } shapes[] = {
      {"tall", 600, 900, true, 408, 272},
      {"wide", 1000, 500, false, 480, 240},
      {"small_tall", 90, 120, true, 120, 90},
      {"small_wide", 300, 200, false, 0, 0},
  };
  for (const char* ext : {".bmp", ".jpg", ".png", ".gif"}) {
    SCOPED_TRACE(ext);
    std::vector<std::string> names, expected;
    for (const auto& shape : shapes) {
      const std::string name = std::string(shape.base) + ext;
      WritePicture(dir, name, shape.width, shape.height);
      names.push_back(name);
      expected.push_back((shape.out_width ? "変換完了 (" : "コピーのみ (") + name + ")");
    }
    std::string arguments = "--fit psp";
    for (const std::string& name : names) arguments += " " + name;
    std::filesystem::create_directory(dir / "plain");
    std::string plain = "--out-dir plain";
    for (const std::string& name : names) plain += " " + name;
    RunCli(dir, plain);
    const std::string out = RunCli(dir, arguments);
    for (size_t i = 0; i < names.size(); ++i) {
      const auto& shape = shapes[i];
      SCOPED_TRACE(names[i]);
      EXPECT_NE(out.find(expected[i]), std::string::npos) << out;
      const std::string output = dir / (std::string(shape.base) + "_PSP" + ext);
      const std::string unfitted = dir / ("plain/" + std::string(shape.base) + "_PSP" + ext);
      if (shape.out_width == 0 || shape.out_width == shape.height) {
        // Copied, or turned as without a fit: the very bytes.
        EXPECT_EQ(test::ReadFileBytes(output), test::ReadFileBytes(unfitted));
        continue;
      }
      const TRgba made = test::png::DecodeWithImageMagick({output})[0];
      ASSERT_EQ(made.Width, shape.out_width);
      ASSERT_EQ(made.Height, shape.out_height);
      // GIF outputs go onto the 216-colour cube, which alone costs about 12 dB.
      const double floor = std::string(ext) == ".gif" ? 17 : 30;
      EXPECT_GT(test::Psnr(Colours(made), Colours(Reference(dir, names[i], shape.turn,
                                                            shape.out_width, shape.out_height))),
                floor);
    }
    std::filesystem::remove_all(dir / "plain");
  }
}

// Every named box and a number, each with the size it gives a 2000 x 1500 picture; a dry run
// tells the same outcome from the header; a box the picture fits in copies it.
TEST(Fit, NamedBoxesAndNumbers) {
  TempDir dir;
  test::WriteTestBmp(dir / "p.bmp", 2000, 1500);
  const struct {
    const char* box;
    int width, height;  // 0: copied
  } boxes[] = {{"psp", 363, 272},     {"VITA", 725, 544},    {"720p", 960, 720},
               {"1080p", 1440, 1080}, {"800x480", 640, 480}, {"2000x1500", 0, 0}};
  for (const auto& c : boxes) {
    SCOPED_TRACE(c.box);
    std::filesystem::remove(dir / "p_PSP.bmp");
    const std::string dry = RunCli(dir, std::string("-n --fit ") + c.box + " p.bmp");
    EXPECT_NE(dry.find(c.width ? "変換完了 (p.bmp) -> " : "コピーのみ (p.bmp) -> "),
              std::string::npos)
        << dry;
    RunCli(dir, std::string("--fit=") + c.box + " p.bmp");
    const TRgba made = test::png::DecodeWithImageMagick({dir / "p_PSP.bmp"})[0];
    EXPECT_EQ(made.Width, c.width ? c.width : 2000);
    EXPECT_EQ(made.Height, c.height ? c.height : 1500);
  }
}

// With --keep-metadata the EXIF pixel sizes are the fitted picture's and the thumbnail is
// gone. A landscape picture shrunk without --auto-orient keeps its pixels' orientation, and
// with it the EXIF orientation; a turned one gets 1.
TEST(Fit, KeptExifFollowsTheNewSize) {
  TempDir dir;
  const struct {
    const char* name;
    int width, height, orientation;
    const char* options;
    int out_width, out_height, out_orientation;
  } cases[] = {
      {"wide.jpg", 1600, 1200, 8, "", 363, 272, 8},
      {"tall.jpg", 1200, 1600, 1, "", 363, 272, 1},
      {"side.jpg", 1600, 1200, 6, "--auto-orient", 363, 272, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Cjpeg(test::SyntheticPicture(c.width, c.height), "-quality 90", dir / "plain.jpg");
    test::TTiff tiff;
    tiff.ifd0 = {test::Short(0x0112, static_cast<uint16_t>(c.orientation))};
    tiff.exif = {test::Long(0xA002, static_cast<uint32_t>(c.width)),
                 test::Long(0xA003, static_cast<uint32_t>(c.height))};
    tiff.thumbnail = std::vector<uint8_t>(300, 0x55);
    test::WriteFileBytes(dir / c.name,
                         test::WithExif(test::ReadFileBytes(dir / "plain.jpg"), tiff.Build()));
    RunCli(dir, std::string("--fit psp --keep-metadata ") + c.options + " " + c.name);
    std::string exif;
    const std::string output =
        dir / (std::string(c.name).substr(0, std::strlen(c.name) - 4) + "_PSP.jpg");
    ASSERT_EQ(test::RunCommand("exiftool -s3 -n -ExifImageWidth -ExifImageHeight -Orientation "
                               "-ThumbnailLength " +
                                   ShellQuote(output),
                               &exif),
              0);
    EXPECT_EQ(exif, std::to_string(c.out_width) + "\n" + std::to_string(c.out_height) + "\n" +
                        std::to_string(c.out_orientation) + "\n");
  }
}

// An opaque red disc on fully transparent black: the shrunk disc's edge fades in alpha only
// and keeps its red, with no dark fringe; the output stays 8-bit RGBA.
TEST(Fit, AlphaEdgesKeepTheirColour) {
  TempDir dir;
  ASSERT_EQ(test::RunCommand(test::ImageMagick() +
                             " -size 900x600 xc:none -fill red -draw 'circle 450,300 450,40' "
                             "PNG32:" +
                             ShellQuote(dir / "disc.png")),
            0);
  RunCli(dir, "--fit psp disc.png");
  const std::vector<uint8_t> file = test::ReadFileBytes(dir / "disc_PSP.png");
  ASSERT_GT(file.size(), 26u);
  EXPECT_EQ(file[24], 8);  // bit depth
  EXPECT_EQ(file[25], 6);  // RGBA
  const TRgba made = test::png::DecodeWithImageMagick({dir / "disc_PSP.png"})[0];
  ASSERT_EQ(made.Width, 408);
  int edge = 0;
  for (size_t i = 0; i < made.Bytes.size(); i += 4) {
    const uint8_t* p = &made.Bytes[i];
    if (p[3] < 32) continue;  // the faintest ringing rounds away
    if (p[3] < 224) ++edge;
    ASSERT_GE(p[0], 245) << i / 4;
    ASSERT_LE(p[1], 8) << i / 4;
    ASSERT_LE(p[2], 8) << i / 4;
  }
  EXPECT_GT(edge, 50);
}

// A progressive input comes out baseline at the chosen quality; a palette PNG comes out
// 8-bit RGB.
TEST(Fit, OutputForms) {
  TempDir dir;
  test::Cjpeg(test::SyntheticPicture(800, 1200), "-quality 90 -progressive", dir / "p.jpg");
  RunCli(dir, "--fit psp --quality 75 p.jpg");
  bool baseline = false, progressive = false;
  for (const test::TSegment& segment : test::Segments(test::ReadFileBytes(dir / "p_PSP.jpg"))) {
    baseline = baseline || segment.marker == 0xC0;
    progressive = progressive || segment.marker == 0xC2;
  }
  EXPECT_TRUE(baseline);
  EXPECT_FALSE(progressive);
  std::string quality;
  test::RunCommand("identify-im6.q16 -format %Q " + ShellQuote(dir / "p_PSP.jpg"), &quality);
  EXPECT_EQ(quality, "75");

  WritePicture(dir, "photo.png", 600, 900);
  ASSERT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(dir / "photo.png") +
                             " -colors 200 PNG8:" + ShellQuote(dir / "pal.png")),
            0);
  RunCli(dir, "--fit psp pal.png");
  const std::vector<uint8_t> file = test::ReadFileBytes(dir / "pal_PSP.png");
  ASSERT_GT(file.size(), 26u);
  EXPECT_EQ(file[24], 8);
  EXPECT_EQ(file[25], 2);  // RGB
}

}  // namespace
}  // namespace kestrune
