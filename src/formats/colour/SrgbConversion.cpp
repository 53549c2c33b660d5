// SPDX-License-Identifier: MIT
#include "formats/colour/SrgbConversion.h"

#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

namespace kestrune {

namespace {

// The white point and primaries of the nclx code points this conversion knows (ITU-T H.273,
// table 2): white x, y, then red, green and blue x, y.
struct TPrimaries {
  int Code;
  double Values[8];
};
constexpr TPrimaries kPrimaries[] = {
    {1, {0.3127, 0.3290, 0.640, 0.330, 0.300, 0.600, 0.150, 0.060}},   // BT.709, sRGB
    {4, {0.310, 0.316, 0.67, 0.33, 0.21, 0.71, 0.14, 0.08}},           // BT.470 M
    {5, {0.3127, 0.3290, 0.64, 0.33, 0.29, 0.60, 0.15, 0.06}},         // BT.470 B, G
    {6, {0.3127, 0.3290, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070}},   // SMPTE 170M
    {7, {0.3127, 0.3290, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070}},   // SMPTE 240M
    {9, {0.3127, 0.3290, 0.708, 0.292, 0.170, 0.797, 0.131, 0.046}},   // BT.2020
    {11, {0.314, 0.351, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}},    // DCI-P3
    {12, {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}},  // Display P3
    {22, {0.3127, 0.3290, 0.630, 0.340, 0.295, 0.605, 0.155, 0.077}},  // EBU 3213
};

// The curve that turns a channel's value into light, as lcms2 builds it: the sRGB curve for
// the curves pictures are shown with on such a screen (sRGB's own, BT.709's and BT.2020's,
// whose camera curves are shown through it, and an unspecified one), a plain power for the
// others it knows; null for PQ, HLG and the rest.
cmsToneCurve* NclxCurve(cmsContext context, int transfer) {
  switch (transfer) {
    case 1:
    case 2:
    case 6:
    case 13:
    case 14:
    case 15: {
      const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      return cmsBuildParametricToneCurve(context, 4, srgb);
    }
    case 4:
      return cmsBuildGamma(context, 2.2);
    case 5:
      return cmsBuildGamma(context, 2.8);
    case 8:
      return cmsBuildGamma(context, 1.0);
    default:
      return nullptr;
  }
}

// An RGB profile from a white point, primaries (x, y pairs in that order) and one curve.
cmsHPROFILE RgbProfile(cmsContext context, const double* values, cmsToneCurve* curve) {
  if (!curve) return nullptr;
  const cmsCIExyY white = {values[0], values[1], 1.0};
  const cmsCIExyYTRIPLE primaries = {
      {values[2], values[3], 1.0}, {values[4], values[5], 1.0}, {values[6], values[7], 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return profile;
}

// Chromaticities that make an RGB space: every x, y inside the unit square and y not zero.
bool Plausible(const TChromaticities& c) {
  const double* pairs[4] = {c.White, c.Red, c.Green, c.Blue};
  for (const double* xy : pairs)
    if (!(xy[0] > 0 && xy[0] < 1 && xy[1] > 0 && xy[1] < 1)) return false;
  return c.Gamma > 0.01 && c.Gamma < 10;
}

// Chromaticities within 0.01 of sRGB's with a gamma near 1/2.2: how sRGB was said before
// PNG had an sRGB chunk, and how libpng takes such a pair.
bool SrgbLike(const TChromaticities& c) {
  const double* pairs[4] = {c.White, c.Red, c.Green, c.Blue};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j)
      if (std::abs(pairs[i][j] - kPrimaries[0].Values[i * 2 + j]) > 0.01) return false;
  return c.Gamma >= 0.44 && c.Gamma <= 0.46;
}

// The profile of the colours a description gives, or null with `problem` set; null with no
// problem when it says nothing or says sRGB outright. An ICC profile comes first, then sRGB
// said outright, then nclx, then chromaticities.
cmsHPROFILE SourceProfile(cmsContext context, const TColourDescription& colours,
                          TColourProblem& problem) {
  problem = TColourProblem::None;
  if (!colours.Icc.empty()) {
    cmsHPROFILE profile = cmsOpenProfileFromMemTHR(
        context, colours.Icc.data(), static_cast<cmsUInt32Number>(colours.Icc.size()));
    if (!profile) {
      problem = TColourProblem::Damaged;
    } else if (cmsGetColorSpace(profile) != cmsSigRgbData) {
      problem = TColourProblem::OtherColours;
    } else if (!cmsIsIntentSupported(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
      problem = TColourProblem::Damaged;
    } else {
      return profile;
    }
    if (profile) cmsCloseProfile(profile);
    return nullptr;
  }
  if (colours.Srgb) return nullptr;
  if (colours.Nclx) {
    const int code = colours.Nclx->Primaries == 2 ? 1 : colours.Nclx->Primaries;
    for (const TPrimaries& primaries : kPrimaries)
      if (primaries.Code == code)
        if (cmsHPROFILE profile =
                RgbProfile(context, primaries.Values, NclxCurve(context, colours.Nclx->Transfer)))
          return profile;
    problem = TColourProblem::Unsupported;
    return nullptr;
  }
  if (colours.Chromaticities) {
    const TChromaticities& c = *colours.Chromaticities;
    if (SrgbLike(c)) return nullptr;
    const double values[8] = {c.White[0], c.White[1], c.Red[0],  c.Red[1],
                              c.Green[0], c.Green[1], c.Blue[0], c.Blue[1]};
    cmsHPROFILE profile =
        Plausible(c) ? RgbProfile(context, values, cmsBuildGamma(context, 1 / c.Gamma)) : nullptr;
    if (!profile) problem = TColourProblem::Damaged;
    return profile;
  }
  return nullptr;
}

// Whether the transform moves no colour of a 16 x 16 x 16 grid over the RGB cube, its
// corners included, by more than one level in any channel.
bool MovesNoColour(cmsHTRANSFORM transform) {
  std::vector<uint8_t> grid;
  grid.reserve(16 * 16 * 16 * 4);
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17)
        grid.insert(grid.end(), {static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                                 static_cast<uint8_t>(r), 255});
  std::vector<uint8_t> moved(grid.size());
  cmsDoTransform(transform, grid.data(), moved.data(),
                 static_cast<cmsUInt32Number>(grid.size() / 4));
  for (size_t i = 0; i < grid.size(); ++i)
    if (std::abs(int{grid[i]} - int{moved[i]}) > 1) return false;
  return true;
}

// lcms2 reports what it cannot read through this; the caller learns of it from the null it
// returns, so the text is dropped.
void DropLcmsText(cmsContext, cmsUInt32Number, const char*) {}

struct TLcms {
  cmsContext Context = nullptr;
  cmsHTRANSFORM Transform = nullptr;
  TColourProblem Problem = TColourProblem::None;
};

// The transform from the description's colours to sRGB, with its context, or neither (and
// the problem, if any).
TLcms MakeTransform(const TColourDescription& colours) {
  TLcms lcms;
  if (colours.Empty()) return lcms;
  lcms.Context = cmsCreateContext(nullptr, nullptr);
  if (!lcms.Context) throw std::bad_alloc();
  cmsSetLogErrorHandlerTHR(lcms.Context, DropLcmsText);
  if (cmsHPROFILE source = SourceProfile(lcms.Context, colours, lcms.Problem)) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(lcms.Context);
    if (srgb)
      lcms.Transform = cmsCreateTransformTHR(lcms.Context, source, TYPE_BGRA_8, srgb, TYPE_BGRA_8,
                                             INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    if (srgb) cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    if (!lcms.Transform) lcms.Problem = TColourProblem::Damaged;
  }
  if (!lcms.Transform) {
    cmsDeleteContext(lcms.Context);
    lcms.Context = nullptr;
  }
  return lcms;
}

}  // namespace

std::shared_ptr<const TSrgbConversion> TSrgbConversion::For(const TColourDescription& colours,
                                                            TColourProblem* problem) {
  TLcms lcms = MakeTransform(colours);
  if (problem) *problem = lcms.Problem;
  if (!lcms.Transform) return nullptr;
  std::shared_ptr<const TSrgbConversion> conversion(
      new TSrgbConversion(lcms.Context, lcms.Transform));
  if (MovesNoColour(lcms.Transform)) return nullptr;
  return conversion;
}

TSrgbConversion::~TSrgbConversion() {
  cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  cmsDeleteContext(static_cast<cmsContext>(context_));
}

void TSrgbConversion::Apply(TBitmap& bitmap) const {
  if (bitmap.PixelFormat() != TPixelFormat::pf32bit)
    throw std::logic_error("colours are converted in 32-bit pictures only");
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), row, row,
                   static_cast<cmsUInt32Number>(bitmap.Width()));
  }
}

}  // namespace kestrune
