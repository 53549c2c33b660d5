// SPDX-License-Identifier: MIT
// Colours converted into sRGB: which descriptions make a conversion, and what it does to the
// pixels, against lcms2's own floating-point transform of the same profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ColourTestSupport.h"
#include "formats/colour/SrgbConversion.h"

namespace kestrune {
namespace {

using test::kP3;
using test::kSrgb;
using test::MakeProfile;
using test::Oracle;
using test::P3Profile;
using test::Saved;
using test::SrgbCurve;

// A picture of every 15th level of each channel, with alpha running down.
void FillGrid(TBitmap& bitmap) {
  // The grid is 324 x 18: each row is one red level and each column one green-blue pair, so levels
  // 0, 15, …, 255 (17 × 15 = 255) of every channel meet once; for example red level 17 lands on
  // row 17 with red 255 and alpha 255 − 238 = 17.
  bitmap.Allocate32(18 * 18, 18);
  for (int r = 0; r < 18; ++r)
    for (int g = 0; g < 18; ++g)
      for (int b = 0; b < 18; ++b) {
        // Pixels are stored blue, green, red, alpha in 4-byte groups, at x = g × 18 + b.
        uint8_t* pixel = bitmap.ScanLine(r) + (g * 18 + b) * 4;
        pixel[0] = static_cast<uint8_t>(b * 15);
        pixel[1] = static_cast<uint8_t>(g * 15);
        pixel[2] = static_cast<uint8_t>(r * 15);
        pixel[3] = static_cast<uint8_t>(255 - r * 14);
      }
}

// Takes exactly Width × 4 bytes of each scan line, so only 32-bit pixels are gathered and anything
// past a row's pixels is left out.
std::vector<uint8_t> Bytes(const TBitmap& bitmap) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < bitmap.Height(); ++y)
    bytes.insert(bytes.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width() * 4);
  return bytes;
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int largest = 0;
  // Differences are taken only over the common length.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
  // A length mismatch returns 256, above any byte difference, so a comparison against a limit of 1
  // fails instead of passing on a prefix.
  return a.size() == b.size() ? largest : 256;
}

TColourDescription Icc(std::vector<uint8_t> profile) {
  TColourDescription colours;
  colours.Icc = std::move(profile);
  return colours;
}

TColourDescription Nclx(int primaries, int transfer) {
  TColourDescription colours;
  colours.Nclx = TNclx{primaries, transfer};
  return colours;
}

// The eight values are read as x, y pairs in the order white, red, green, blue; kSrgb and kP3 must
// follow that layout.
TColourDescription Chromaticities(const double* xy, double gamma) {
  TChromaticities c;
  std::copy(xy, xy + 2, c.White);
  std::copy(xy + 2, xy + 4, c.Red);
  std::copy(xy + 4, xy + 6, c.Green);
  std::copy(xy + 6, xy + 8, c.Blue);
  c.Gamma = gamma;
  TColourDescription colours;
  colours.Chromaticities = c;
  return colours;
}

// A grey profile with the sRGB curve, used for the one case whose colours are not RGB.
std::vector<uint8_t> GreyProfile() {
  cmsToneCurve* curve = SrgbCurve();
  std::vector<uint8_t> profile = Saved(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return profile;
}

// Which descriptions make a conversion, and why the others make none.
TEST(SrgbConversion, OnlyColoursDescribedOtherwiseAreConverted) {
  TColourDescription srgb_said;
  srgb_said.Srgb = true;
  std::vector<uint8_t> damaged = P3Profile();
  // Halving the bytes keeps a valid-looking start but cuts off the tag data, which should be
  // reported as Damaged.
  damaged.resize(damaged.size() / 2);
  const struct {
    const char* name;
    TColourDescription colours;
    bool converted;
    TColourProblem problem;
  } cases[] = {
      {"nothing said", {}, false, TColourProblem::None},
      {"sRGB said outright", srgb_said, false, TColourProblem::None},
      {"lcms2's sRGB profile", Icc(Saved(cmsCreate_sRGBProfile())), false, TColourProblem::None},
      {"nclx BT.709, sRGB curve", Nclx(1, 13), false, TColourProblem::None},
      {"nclx BT.709, BT.709 curve", Nclx(1, 1), false, TColourProblem::None},
      {"nclx unspecified", Nclx(2, 2), false, TColourProblem::None},
      {"cHRM of sRGB, gAMA 1/2.2", Chromaticities(kSrgb, 0.45455), false, TColourProblem::None},
      {"Display P3 profile", Icc(P3Profile()), true, TColourProblem::None},
      {"nclx Display P3", Nclx(12, 13), true, TColourProblem::None},
      {"nclx BT.2020", Nclx(9, 1), true, TColourProblem::None},
      {"cHRM of P3, gAMA 1/2.2", Chromaticities(kP3, 0.45455), true, TColourProblem::None},
      {"cHRM of sRGB, gAMA 1/1.8", Chromaticities(kSrgb, 1 / 1.8), true, TColourProblem::None},
      {"nclx PQ curve", Nclx(9, 16), false, TColourProblem::Unsupported},
      {"nclx reserved primaries", Nclx(3, 13), false, TColourProblem::Unsupported},
      {"profile cut in half", Icc(damaged), false, TColourProblem::Damaged},
      {"not a profile", Icc(std::vector<uint8_t>(300, 'x')), false, TColourProblem::Damaged},
      {"grey profile", Icc(GreyProfile()), false, TColourProblem::OtherColours},
      {"cHRM with no area", Chromaticities(std::vector<double>(8, 0.0).data(), 0.45), false,
       TColourProblem::Damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from Damaged rather than None means a For that leaves the problem unset fails every
    // case that expects None.
    TColourProblem problem = TColourProblem::Damaged;
    const auto conversion = TSrgbConversion::For(c.colours, &problem);
    // A conversion is made exactly when For returns a non-null object.
    EXPECT_EQ(conversion != nullptr, c.converted);
    EXPECT_EQ(problem, c.problem);
  }
}

// A Display P3 profile, the same as nclx code points, and P3 chromaticities with the gamma
// of the profile's curve each move every colour as lcms2's floating-point transform does,
// within one level, and keep alpha.
TEST(SrgbConversion, PixelsMatchLcmsOwnTransform) {
  const std::vector<uint8_t> p3 = P3Profile();
  // The cHRM and gAMA case carries a plain 2.2 power curve, not the sRGB-shaped curve of the P3
  // profile, so its oracle is a P3 profile built with that power curve.
  const std::vector<uint8_t> p3_gamma = Saved(MakeProfile(kP3, cmsBuildGamma(nullptr, 2.2)));
  const struct {
    const char* name;
    TColourDescription colours;
    const std::vector<uint8_t>& oracle_profile;
  } cases[] = {
      {"ICC", Icc(p3), p3},
      {"nclx", Nclx(12, 13), p3},
      {"cHRM and gAMA", Chromaticities(kP3, 1 / 2.2), p3_gamma},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto conversion = TSrgbConversion::For(c.colours);
    ASSERT_TRUE(conversion);
    TBitmap bitmap;
    FillGrid(bitmap);
    const std::vector<uint8_t> before = Bytes(bitmap);
    conversion->Apply(bitmap);
    const std::vector<uint8_t> after = Bytes(bitmap);
    // Each byte, alpha included, must be within one level of the lcms2 transform applied to the
    // same starting pixels.
    EXPECT_LE(LargestDifference(after, Oracle(c.oracle_profile, before)), 1);
    // A difference above 10 levels shows the pixels were actually changed, not passed through.
    EXPECT_GT(LargestDifference(after, before), 10);  // P3's reds are sRGB's deeper reds
    // Every fourth byte is alpha; ASSERT stops at the first changed one and reports its index.
    for (size_t i = 3; i < after.size(); i += 4) ASSERT_EQ(after[i], before[i]) << i;
  }
}

}  // namespace
}  // namespace kestrune
