// SPDX-License-Identifier: MIT
// Colour profiles made with lcms2 for the tests, and lcms2's own floating-point transform
// into sRGB as the oracle of a conversion.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrune::test {

// White point, then red, green and blue: x, y each.
inline constexpr double kP3[8] = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
inline constexpr double kSrgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};

inline cmsHPROFILE MakeProfile(const double* xy, cmsToneCurve* curve) {
  const cmsCIExyY white = {xy[0], xy[1], 1.0};
  const cmsCIExyYTRIPLE primaries = {{xy[2], xy[3], 1}, {xy[4], xy[5], 1}, {xy[6], xy[7], 1}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return profile;
}

inline cmsToneCurve* SrgbCurve() {
  const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, srgb);
}

inline std::vector<uint8_t> Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// Display P3 as phones write it: P3 primaries, the sRGB curve.
inline std::vector<uint8_t> P3Profile() {
  return Saved(MakeProfile(kP3, SrgbCurve()));
}

// lcms2's floating-point transform from `profile` to sRGB, unoptimised: the oracle.
inline std::vector<uint8_t> Oracle(const std::vector<uint8_t>& profile,
                                   const std::vector<uint8_t>& bgra) {
  cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), profile.size());
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL,
                                               INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
  std::vector<uint8_t> out(bgra.size());
  for (size_t i = 0; i < bgra.size(); i += 4) {
    const double in[3] = {bgra[i + 2] / 255.0, bgra[i + 1] / 255.0, bgra[i] / 255.0};
    double rgb[3];
    cmsDoTransform(transform, in, rgb, 1);
    for (int c = 0; c < 3; ++c)
      out[i + 2 - c] = static_cast<uint8_t>(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255));
    out[i + 3] = bgra[i + 3];
  }
  cmsDeleteTransform(transform);
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  return out;
}

}  // namespace kestrune::test
