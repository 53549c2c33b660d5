// SPDX-License-Identifier: MIT
// --srgb through the job: pictures described as other colours than sRGB are written anew in
// sRGB with no profile (compared with lcms2's own transform), landscape ones too; pictures
// sRGB already, or saying nothing, stay copies byte for byte. PNG, JPEG, TIFF and HEIC inputs.
#include <cstdio>

#include "ColourTestSupport.h"
#include "JobTestSupport.h"
#include "JpegTestSupport.h"
#include "PngTestSupport.h"
#include "convert/ActivityLog.h"
#include "convert/ConvertFile.h"
#include "formats/jpeg/JpegMetadata.h"
#include "formats/png/PngWriter.h"

namespace kestrune {
namespace {

struct TOptions : test::FakeSettings {
  bool srgb = true;
  TOptionValues Options() override {
    TOptionValues options;
    options.Srgb = srgb;
    options.OtherFormats = true;
    return options;
  }
};

// A colourful picture whose every pixel differs from its neighbours.
void FillColourful(TBitmap& bitmap, int width, int height) {
  bitmap.Allocate32(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = bitmap.ScanLine(y) + x * 4;
      pixel[0] = static_cast<uint8_t>(x * 37 + y * 11);
      pixel[1] = static_cast<uint8_t>(x * 5 + y * 29);
      pixel[2] = static_cast<uint8_t>(200 - x * 3 - y * 2);
      pixel[3] = 255;
    }
}

test::png::TRgba AsRgba(const TBitmap& bitmap) {
  return test::png::FromBitmap(bitmap);
}

// The oracle's picture of `bitmap` (BGRA) described by `profile`, as RGBA.
test::png::TRgba Expected(const TBitmap& bitmap, const std::vector<uint8_t>& profile) {
  std::vector<uint8_t> bgra;
  for (int y = 0; y < bitmap.Height(); ++y)
    bgra.insert(bgra.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width() * 4);
  const std::vector<uint8_t> converted = test::Oracle(profile, bgra);
  test::png::TRgba rgba{bitmap.Width(), bitmap.Height(), {}};
  for (size_t i = 0; i < converted.size(); i += 4)
    rgba.Bytes.insert(rgba.Bytes.end(),
                      {converted[i + 2], converted[i + 1], converted[i], converted[i + 3]});
  return rgba;
}

int LargestDifference(const test::png::TRgba& a, const test::png::TRgba& b) {
  if (a.Width != b.Width || a.Height != b.Height) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.Bytes.size(); ++i)
    largest = std::max(largest, std::abs(int{a.Bytes[i]} - int{b.Bytes[i]}));
  return largest;
}

// A 64 x 32 picture of eight flat 16 x 16 patches of colour, so that the decoded centres
// carry no compression error.
test::TPnm FlatPatches() {
  static const uint8_t kPatches[8][3] = {{200, 100, 50}, {40, 180, 90},  {120, 60, 220},
                                         {250, 250, 20}, {30, 30, 30},   {230, 40, 140},
                                         {90, 200, 200}, {128, 128, 128}};
  test::TPnm picture{64, 32, 3, std::vector<uint8_t>(64 * 32 * 3)};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c)
        picture.samples[(static_cast<size_t>(y) * 64 + x) * 3 + c] =
            kPatches[(y / 16) * 4 + x / 16][c];
  return picture;
}

// The offset of patch `patch`'s centre pixel in a FlatPatches picture's samples.
size_t PatchCentre(int patch) {
  return (static_cast<size_t>((patch / 4) * 16 + 8) * 64 + (patch % 4) * 16 + 8) * 3;
}

// PNG files: an iCCP Display P3 profile and P3 cHRM with gAMA are converted, turned or not;
// an sRGB profile, sRGB cHRM with gAMA, and no chunks at all leave a landscape file copied.
TEST(Srgb, PngColoursConvertedOrLeftAsCopies) {
  test::TempDir dir;
  const std::vector<uint8_t> p3 = test::P3Profile();
  const std::vector<uint8_t> p3_gamma =
      test::Saved(test::MakeProfile(test::kP3, cmsBuildGamma(nullptr, 1 / 0.45455)));
  TPngColourChunks iccp;
  iccp.HasIccProfile = true;
  iccp.IccName = "Display P3";
  iccp.IccProfile = p3;
  TPngColourChunks srgb_iccp = iccp;
  srgb_iccp.IccProfile = test::Saved(cmsCreate_sRGBProfile());
  const auto chrm = [](const double* xy) {
    TPngColourChunks chunks;
    chunks.HasChromaticities = chunks.HasGamma = true;
    for (int i = 0; i < 8; ++i) chunks.Chromaticities[i] = static_cast<int>(xy[i] * 100000 + .5);
    chunks.Gamma = 45455;
    return chunks;
  };
  const struct {
    const char* name;
    int width, height;
    TPngColourChunks chunks;
    const std::vector<uint8_t>* oracle;  // null: copied
  } cases[] = {
      {"p3.png", 40, 24, iccp, &p3},
      {"p3-tall.png", 24, 40, iccp, &p3},
      {"p3-chrm.png", 40, 24, chrm(test::kP3), &p3_gamma},
      {"srgb-iccp.png", 40, 24, srgb_iccp, nullptr},
      {"srgb-chrm.png", 40, 24, chrm(test::kSrgb), nullptr},
      {"plain.png", 40, 24, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap input;
    FillColourful(input, c.width, c.height);
    WritePng(input, dir / c.name, c.chunks);
    TOptions settings;
    test::FakeLog log;
    ConvertFile(dir / c.name, settings, log);
    EXPECT_EQ(log.warnings, std::vector<TWarning>{});
    const std::string output =
        dir / (std::string(c.name).substr(0, std::strlen(c.name) - 4) + "_PSP.png");
    if (!c.oracle) {
      EXPECT_EQ(log.lines, std::vector<std::string>{LogMessage(TOutcome::Copied, c.name)});
      EXPECT_EQ(test::ReadFileBytes(output), test::ReadFileBytes(dir / c.name));
      continue;
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{LogMessage(TOutcome::Turned, c.name)});
    TBitmap written;
    TPngColourChunks chunks;
    test::png::ReadFile(output, written, &chunks);
    EXPECT_FALSE(chunks.HasIccProfile || chunks.HasChromaticities || chunks.HasGamma ||
                 chunks.HasSrgb);
    test::png::TRgba expected = Expected(input, *c.oracle);
    if (c.height > c.width) expected = test::png::Turned(expected, true);
    EXPECT_LE(LargestDifference(AsRgba(written), expected), 1);
  }

  // Without the option the P3 file is copied, profile and all.
  TOptions off;
  off.srgb = false;
  test::FakeLog log;
  std::remove((dir / "p3_PSP.png").c_str());
  ConvertFile(dir / "p3.png", off, log);
  EXPECT_EQ(log.lines, std::vector<std::string>{LogMessage(TOutcome::Copied, "p3.png")});
  EXPECT_EQ(test::ReadFileBytes(dir / "p3_PSP.png"), test::ReadFileBytes(dir / "p3.png"));
}

// A JPEG's APP2 profile and a TIFF's ICC profile (the TIFF written anew as JPEG): converted
// and not written out; a damaged JPEG profile is said and the landscape file copied.
TEST(Srgb, JpegColoursConvertedAndProfileDropped) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  const test::TPnm picture = FlatPatches();
  test::Cjpeg(picture, "-quality 100 -sample 1x1", dir / "plain.jpg");
  const std::vector<uint8_t> plain = test::ReadFileBytes(dir / "plain.jpg");
  const auto with_profile = [&](const std::vector<uint8_t>& profile, const std::string& name) {
    std::vector<uint8_t> bytes(plain.begin(), plain.begin() + 2);
    for (const TJpegSegment& segment : IccSegments(profile)) {
      const size_t length = segment.body.size() + 2;
      bytes.insert(bytes.end(), {0xFF, segment.marker, static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length)});
      bytes.insert(bytes.end(), segment.body.begin(), segment.body.end());
    }
    bytes.insert(bytes.end(), plain.begin() + 2, plain.end());
    test::WriteFileBytes(dir / name, bytes);
  };
  const std::vector<uint8_t> p3 = test::P3Profile();
  with_profile(p3, "p3.jpg");
  with_profile(std::vector<uint8_t>(300, 'x'), "damaged.jpg");
  test::WritePnm(dir / "plain.ppm", picture);
  test::WriteFileBytes(dir / "p3.icc", p3);
  ASSERT_EQ(0, test::RunCommand("cd " + test::ShellQuote(dir.Path()) +
                                " && convert-im6.q16 plain.ppm -profile p3.icc p3t.tif"));

  TOptions settings;
  test::FakeLog log;
  ConvertFile(dir / "p3.jpg", settings, log);
  ConvertFile(dir / "damaged.jpg", settings, log);
  ConvertFile(dir / "p3t.tif", settings, log);
  EXPECT_EQ(log.lines, (std::vector<std::string>{LogMessage(TOutcome::Turned, "p3.jpg"),
                                                 LogMessage(TOutcome::Copied, "damaged.jpg"),
                                                 LogMessage(TOutcome::Turned, "p3t.tif")}));
  EXPECT_EQ(log.warnings, std::vector<TWarning>{test::W(TWarningId::ColoursUnreadable)});
  EXPECT_EQ(test::ReadFileBytes(dir / "damaged_PSP.jpg"), test::ReadFileBytes(dir / "damaged.jpg"));

  for (const char* output : {"p3_PSP.jpg", "p3t_PSP.jpg"}) {
    SCOPED_TRACE(output);
    for (const test::TSegment& segment : test::Segments(test::ReadFileBytes(dir / output)))
      EXPECT_NE(segment.marker, 0xE2) << "an APP2 segment is left";
    const test::TPnm written = test::Djpeg(dir / output, "");
    ASSERT_EQ(written.width, 64);
    for (int patch = 0; patch < 8; ++patch) {
      SCOPED_TRACE(patch);
      const size_t at = PatchCentre(patch);
      const uint8_t* rgb = &picture.samples[at];
      const std::vector<uint8_t> expected = test::Oracle(p3, {rgb[2], rgb[1], rgb[0], 255});
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(written.samples[at + c], expected[2 - c], 2) << c;
    }
  }
}

// A HEIC with a Display P3 profile (heif-enc carries the PNG's over; Debian's heif-enc writes
// no nclx box, so nclx is left to the conversion's own suite): its pixels as heif-convert
// decodes them, moved as lcms2 moves Display P3, within the loss of the codecs on flat
// patches.
TEST(Srgb, HeifDisplayP3Converted) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  test::TempDir dir;
  test::WritePnm(dir / "flat.ppm", FlatPatches());
  test::WriteFileBytes(dir / "p3.icc", test::P3Profile());
  // A true-colour PNG: heif-enc misreads a palette one.
  ASSERT_EQ(0, test::RunCommand("cd " + test::ShellQuote(dir.Path()) +
                                " && convert-im6.q16 flat.ppm -profile p3.icc PNG24:flat.png"
                                " && heif-enc -q 100 flat.png -o p3.heic >/dev/null"
                                " && heif-convert p3.heic decoded.png >/dev/null"
                                " && convert-im6.q16 decoded.png -depth 8 decoded.ppm"));
  TOptions settings;
  test::FakeLog log;
  ConvertFile(dir / "p3.heic", settings, log);
  EXPECT_EQ(log.lines, std::vector<std::string>{LogMessage(TOutcome::Turned, "p3.heic")});
  EXPECT_EQ(log.warnings, std::vector<TWarning>{});
  const test::TPnm decoded = test::ReadPnm(dir / "decoded.ppm");
  const test::TPnm written = test::Djpeg(dir / "p3_PSP.jpg", "");
  ASSERT_EQ(written.width, 64);
  int moved = 0;
  for (int patch = 0; patch < 8; ++patch) {
    SCOPED_TRACE(patch);
    const size_t at = PatchCentre(patch);
    const uint8_t* rgb = &decoded.samples[at];
    const std::vector<uint8_t> expected =
        test::Oracle(test::P3Profile(), {rgb[2], rgb[1], rgb[0], 255});
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(written.samples[at + c], expected[2 - c], 2) << c;
      moved = std::max(moved, std::abs(int{written.samples[at + c]} - int{rgb[c]}));
    }
  }
  EXPECT_GT(moved, 10);  // the colours were converted, not passed through
}

}  // namespace
}  // namespace kestrune
