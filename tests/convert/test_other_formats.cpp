// SPDX-License-Identifier: MIT
// --other-formats: .jpeg/.jpe/.jfif files as JPEG, HEIF and AVIF (libheif), WebP (libwebp)
// and TIFF (libtiff) files written anew as JPEG, or PNG when they have transparency. HEIF
// files are real ones from the corpus; WebP and TIFF files are made here with cwebp, img2webp
// and ImageMagick. Each output is compared with an independent decoder of its input
// (heif-convert, dwebp, ImageMagick), turned by ImageMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ExifTestSupport.h"
#include "JobTestSupport.h"
#include "convert/BatchInputs.h"
#include "convert/ConvertFile.h"
#include "platform/Exceptions.h"

namespace kestrune {
namespace {

using test::ShellQuote;
using test::W;

struct TOptions : test::FakeSettings {
  bool other = true, orient = false;
  TFitBox fit;
  TOptionValues Options() override {
    TOptionValues options;
    options.OtherFormats = other;
    options.AutoOrient = orient;
    options.Fit = fit;
    return options;
  }
};

std::string Heif(const std::string& name) {
  return test::CorpusDir() + "/heif/" + name;
}

// A picture as ImageMagick decodes it: its size and 8-bit RGBA samples.
struct TPixels {
  int Width = 0, Height = 0;
  std::string Rgba;
};

TPixels Decoded(const std::string& path, const std::string& operations = "") {
  TPixels pixels;
  std::string size;
  EXPECT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(path) + " " + operations +
                                 " -format '%w %h' info:",
                             &size),
            0)
      << path;
  std::sscanf(size.c_str(), "%d %d", &pixels.Width, &pixels.Height);
  EXPECT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(path) + " " + operations +
                                 " -alpha on -depth 8 rgba:-",
                             &pixels.Rgba),
            0)
      << path;
  return pixels;
}

// The mean and the largest difference of two pictures' samples, alpha too when `alpha` (a
// 16-bit source read by two decoders may differ by one level).
void ExpectClose(const TPixels& got, const TPixels& want, double mean_limit, int max_limit,
                 bool alpha = false) {
  ASSERT_EQ(got.Width, want.Width);
  ASSERT_EQ(got.Height, want.Height);
  ASSERT_EQ(got.Rgba.size(), want.Rgba.size());
  ASSERT_EQ(got.Rgba.size(), size_t(got.Width) * size_t(got.Height) * 4);
  double sum = 0;
  int most = 0;
  size_t count = 0;
  for (size_t i = 0; i < got.Rgba.size(); ++i) {
    if (i % 4 == 3 && !alpha) continue;
    // A transparent pixel's colour is no part of the picture.
    if (alpha && uint8_t(want.Rgba[i | 3]) == 0 && i % 4 != 3) continue;
    const int d = std::abs(int(uint8_t(got.Rgba[i])) - int(uint8_t(want.Rgba[i])));
    sum += d;
    most = std::max(most, d);
    ++count;
  }
  EXPECT_LE(sum / double(count), mean_limit);
  EXPECT_LE(most, max_limit);
}

// JPEG's error at quality 100: a few levels on average; its halved chroma strays further at
// sharp edges between colours.
constexpr double kJpegMean = 3;
constexpr int kJpegMost = 160;

// A portrait test picture with a gradient, edges and transparency when `alpha`.
void MakePng(const std::string& path, int width, int height, bool alpha = false) {
  const std::string draw =
      " -size " + std::to_string(width) + "x" + std::to_string(height) +
      " gradient:red-blue -fill yellow -draw 'rectangle 2,2 20,10' -fill green"
      " -draw 'circle 30,60 30,70'" +
      (alpha ? " \\( +clone -fx 'i<w/3?0:1' \\) -alpha off -compose CopyOpacity -composite" : "");
  ASSERT_EQ(test::RunCommand(test::ImageMagick() + draw + " " + ShellQuote(path)), 0);
}

// The kinds by extension, with the option off and on.
TEST(OtherFormats, ExtensionsAreReadOnlyWithTheOption) {
  test::TempDir dir;
  MakePng(dir / "source.png", 48, 96);
  struct TCase {
    std::string name;
    std::string output;  // with the option
  } cases[] = {{"a.jpeg", "a_PSP.jpeg"}, {"b.JPE", "b_PSP.JPE"},  {"c.jfif", "c_PSP.jfif"},
               {"d.tif", "d_PSP.jpg"},   {"e.TIFF", "e_PSP.jpg"}, {"f.webp", "f_PSP.jpg"}};
  for (const TCase& c : cases) {
    const std::string format = c.output.find(".jpg") == std::string::npos  ? "jpeg:"
                               : c.name.find(".webp") != std::string::npos ? "webp:"
                                                                           : "tiff:";
    ASSERT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(dir / "source.png") + " " +
                               format + ShellQuote(dir / c.name)),
              0);
    SCOPED_TRACE(c.name);
    TOptions off;
    off.other = false;
    test::FakeLog off_log;
    ConvertFile(dir / c.name, off, off_log);
    EXPECT_EQ(off_log.lines, std::vector<std::string>{"対象外ファイル (" + c.name + ")"});
    const std::string extension = c.name.substr(c.name.find('.'));
    EXPECT_EQ(off_log.warnings, std::vector<TWarning>{W(TWarningId::OptionWouldRead, {},
                                                        "other-formats " + extension)});
    EXPECT_FALSE(test::FileExists(dir / c.output));
    TOptions on;
    test::FakeLog on_log;
    ConvertFile(dir / c.name, on, on_log);
    EXPECT_EQ(on_log.lines, std::vector<std::string>{"変換完了 (" + c.name + ")"});
    EXPECT_TRUE(on_log.warnings.empty());
    const TPixels out = Decoded(dir / c.output);
    EXPECT_EQ(out.Width, 96);
    EXPECT_EQ(out.Height, 48);
    // A .jpeg file stays a JPEG file; the others become one.
    const std::vector<uint8_t> bytes = test::ReadFileBytes(dir / c.output);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
  }
}

// Real HEIF files against heif-convert: the portrait one is turned, the landscape ones
// converted without a turn, the one with alpha written as PNG, the second picture of
// example.heic left with a warning, and the file libheif refuses is an error with its words.
TEST(OtherFormats, HeifFilesMatchHeifConvert) {
  KESTRUNE_REQUIRE_CORPUS();
  test::TempDir dir;
  struct TCase {
    std::string name, output, turn;
    std::vector<TWarning> warnings;
    bool alpha;
  } cases[] = {
      {"rainbow-451x461.heic", "rainbow-451x461_PSP.jpg", "-rotate 90", {}, false},
      {"example.heic", "example_PSP.jpg", "", {W(TWarningId::OtherPicturesDropped, {2})}, false},
      {"example.avif", "example_PSP.jpg", "", {}, false},
      {"with-alpha-512x512.heic", "with-alpha-512x512_PSP.png", "", {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOptions options;
    options.beside_input = false;
    options.out_dir = dir.Path();
    test::FakeLog log;
    ConvertFile(Heif(c.name), options, log);
    EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (" + c.name + ")"});
    EXPECT_EQ(log.warnings, c.warnings);
    std::string oracle = dir / (c.name + ".oracle.png");
    ASSERT_EQ(test::RunCommand("heif-convert " + ShellQuote(Heif(c.name)) + " " +
                               ShellQuote(oracle) + " >/dev/null"),
              0);
    // Of a file of several pictures, heif-convert writes each, the primary one first.
    if (!test::FileExists(oracle)) oracle = dir / (c.name + ".oracle-1.png");
    ExpectClose(Decoded(dir / c.output), Decoded(oracle, c.turn), c.alpha ? 0 : kJpegMean,
                c.alpha ? 0 : kJpegMost, c.alpha);
  }
  TOptions options;
  options.beside_input = false;
  options.out_dir = dir.Path();
  test::FakeLog log;
  try {
    ConvertFile(Heif("lightning_mini.heif"), options, log);
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message().rfind("HEIF エラー: ", 0), 0u) << error.Message();
    EXPECT_GT(error.Message().size(), std::string("HEIF エラー: ").size());
  }
  EXPECT_FALSE(test::FileExists(dir / "lightning_mini_PSP.jpg"));
}

// WebP: a lossy portrait picture against dwebp, one with alpha written as PNG, an animation's
// first frame with a warning, and the EXIF orientation followed with --auto-orient only.
TEST(OtherFormats, WebpFilesMatchDwebp) {
  test::TempDir dir;
  MakePng(dir / "tall.png", 60, 90);
  MakePng(dir / "clear.png", 60, 90, true);
  MakePng(dir / "wide.png", 90, 60);
  ASSERT_EQ(test::RunCommand("cwebp -quiet -q 90 " + ShellQuote(dir / "tall.png") + " -o " +
                             ShellQuote(dir / "tall.webp")),
            0);
  ASSERT_EQ(test::RunCommand("cwebp -quiet -lossless -exact " + ShellQuote(dir / "clear.png") +
                             " -o " + ShellQuote(dir / "clear.webp")),
            0);
  ASSERT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(dir / "tall.png") +
                             " -negate " + ShellQuote(dir / "negated.png")),
            0);
  ASSERT_EQ(test::RunCommand("img2webp -lossy -q 90 " + ShellQuote(dir / "tall.png") + " " +
                             ShellQuote(dir / "negated.png") + " -o " +
                             ShellQuote(dir / "anim.webp") + " >/dev/null 2>&1"),
            0);
  ASSERT_EQ(test::RunCommand("dwebp -quiet " + ShellQuote(dir / "tall.webp") + " -o " +
                             ShellQuote(dir / "tall.oracle.png")),
            0);
  TOptions options;
  test::FakeLog log;
  for (const char* name : {"tall.webp", "clear.webp", "anim.webp"})
    ConvertFile(dir / name, options, log);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"変換完了 (tall.webp)", "変換完了 (clear.webp)",
                                                 "変換完了 (anim.webp)"}));
  EXPECT_EQ(log.warnings, std::vector<TWarning>{W(TWarningId::OtherPicturesDropped, {2})});
  ExpectClose(Decoded(dir / "tall_PSP.jpg"), Decoded(dir / "tall.oracle.png", "-rotate 90"),
              kJpegMean, kJpegMost);
  ExpectClose(Decoded(dir / "clear_PSP.png"), Decoded(dir / "clear.png", "-rotate 90"), 0.5, 1,
              true);
  // The first frame (the portrait one) turned, lossy twice over; its size is the canvas's.
  ExpectClose(Decoded(dir / "anim_PSP.jpg"), Decoded(dir / "tall.png", "-rotate 90"), 2 * kJpegMean,
              kJpegMost);

  // EXIF orientation 6 on a landscape picture shows it as portrait: with --auto-orient it
  // is judged and turned as shown, without it converted as stored.
  test::TTiff exif;
  exif.ifd0 = {test::Short(0x0112, 6)};
  test::WriteFileBytes(dir / "exif6.bin", exif.Build());
  ASSERT_EQ(test::RunCommand("cwebp -quiet -q 90 " + ShellQuote(dir / "wide.png") + " -o " +
                             ShellQuote(dir / "plain.webp") + " && webpmux -set exif " +
                             ShellQuote(dir / "exif6.bin") + " " + ShellQuote(dir / "plain.webp") +
                             " -o " + ShellQuote(dir / "rot.webp") + " >/dev/null"),
            0);
  for (const bool orient : {false, true}) {
    SCOPED_TRACE(orient);
    TOptions oriented;
    oriented.orient = orient;
    test::FakeLog orient_log;
    ConvertFile(dir / "rot.webp", oriented, orient_log);
    EXPECT_EQ(orient_log.lines, std::vector<std::string>{"変換完了 (rot.webp)"});
    ExpectClose(Decoded(dir / "rot_PSP.jpg"),
                Decoded(dir / "wide.png", orient ? "-rotate 180" : ""), kJpegMean, kJpegMost);
  }
}

// TIFF in the forms scanners and editors write (16-bit, CMYK, palette, grey, the Orientation
// tag, several pages) against ImageMagick.
TEST(OtherFormats, TiffFormsMatchImageMagick) {
  test::TempDir dir;
  MakePng(dir / "tall.png", 60, 90);
  MakePng(dir / "clear.png", 60, 90, true);
  struct TCase {
    std::string name, make;   // ImageMagick's options making it from tall.png
    double mean = kJpegMean;  // a palette of 16 colours is all sharp edges for JPEG
  } cases[] = {
      {"rgb16.tif", "-depth 16 -compress zip"},
      {"cmyk.tif", "-colorspace cmyk -depth 8 -compress lzw"},
      {"palette.tif", "-colors 16 -type palette", 8},
      {"grey.tif", "-colorspace gray -depth 8"},
      {"bilevel.tif", "-monochrome -compress group4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(dir / "tall.png") + " " +
                               c.make + " " + ShellQuote(dir / c.name)),
              0);
    TOptions options;
    test::FakeLog log;
    ConvertFile(dir / c.name, options, log);
    EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (" + c.name + ")"});
    EXPECT_TRUE(log.warnings.empty());
    const std::string output = c.name.substr(0, c.name.size() - 4) + "_PSP.jpg";
    ExpectClose(Decoded(dir / output), Decoded(dir / c.name, "-rotate 90"), c.mean, kJpegMost);
  }

  // Transparency: a PNG, lossless.
  ASSERT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(dir / "clear.png") + " " +
                             ShellQuote(dir / "clear.tif")),
            0);
  // The Orientation tag (6: stored a quarter turn counter-clockwise) and a second page.
  ASSERT_EQ(test::RunCommand(test::ImageMagick() + " " + ShellQuote(dir / "tall.png") +
                             " -rotate 270 -orient RightTop " + ShellQuote(dir / "tall.png") + " " +
                             ShellQuote(dir / "pages.tif")),
            0);
  for (const bool orient : {false, true}) {
    SCOPED_TRACE(orient);
    TOptions options;
    options.orient = orient;
    test::FakeLog log;
    ConvertFile(dir / "clear.tif", options, log);
    ConvertFile(dir / "pages.tif", options, log);
    EXPECT_EQ(log.warnings, std::vector<TWarning>{W(TWarningId::OtherPicturesDropped, {2})});
    ExpectClose(Decoded(dir / "clear_PSP.png"), Decoded(dir / "clear.png", "-rotate 90"), 0.5, 1,
                true);
    // Shown as tall.png: turned to tall.png a quarter turn clockwise; stored as a landscape
    // picture: converted as stored.
    ExpectClose(Decoded(dir / "pages_PSP.jpg"),
                Decoded(dir / "tall.png", orient ? "-rotate 90" : "-rotate 270"), kJpegMean,
                kJpegMost);
  }
}

// A folder expanded with -r: what is not read is counted by extension as written, most first,
// with the option that would read it; with the option those files are inputs.
TEST(OtherFormats, FolderExpansionCountsWhatItLeaves) {
  test::TempDir dir;
  for (const char* name : {"a.MOV", "b.MOV", "c.HEIC", "d.jpg", "e.AAE", "f.jpeg", "g"})
    test::WriteFileBytes(dir / name, {1});
  TExpandOptions expand;
  expand.Recursive = true;
  const TBatchInputs off = ExpandArguments({dir.Path()}, expand);
  EXPECT_EQ(off.Files, std::vector<std::string>{dir / "d.jpg"});
  std::vector<std::string> counted;
  for (const TBatchInputs::TNotRead& group : off.NotRead)
    counted.push_back(group.Extension + " " + std::to_string(group.Count) + " " +
                      (group.Option ? group.Option : "-"));
  EXPECT_EQ(counted, (std::vector<std::string>{".MOV 2 -", " 1 -", ".AAE 1 -",
                                               ".HEIC 1 other-formats", ".jpeg 1 other-formats"}));
  expand.OtherFormats = true;
  const TBatchInputs on = ExpandArguments({dir.Path()}, expand);
  EXPECT_EQ(on.Files, (std::vector<std::string>{dir / "c.HEIC", dir / "d.jpg", dir / "f.jpeg"}));
  EXPECT_EQ(on.NotRead.size(), 3u);
}

}  // namespace
}  // namespace kestrune
