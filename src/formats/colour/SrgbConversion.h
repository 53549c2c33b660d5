// SPDX-License-Identifier: MIT
// Pictures whose colours are described otherwise than as sRGB, converted into sRGB with lcms2
// for a screen that shows no profile. The description (ColourDescription.h) is an ICC
// profile, HEIF's nclx code points, or PNG's cHRM with gAMA; what says nothing, or says
// sRGB, is left alone.
//
//   TColourProblem problem;
//   const auto conversion = TSrgbConversion::For(colours, &problem);  // null: none to make
//   if (conversion) conversion->Apply(bitmap);                        // BGRA pixels in place
//
// A description is taken as sRGB when its transform moves no colour of a grid over the RGB
// cube by more than one level: an sRGB profile of any maker, cHRM and gAMA that name sRGB's
// primaries and its 2.2 gamma (as libpng takes them), nclx BT.709 primaries with the sRGB or
// an unspecified curve. Only RGB profiles are converted; a grey or CMYK one describes
// other colours than the decoded picture's.
#pragma once

#include <memory>

#include "formats/metadata/ColourDescription.h"
#include "picture/Bitmap.h"

namespace kestrune {

// Why a description that says something is not converted.
enum class TColourProblem {
  None,          // converted, or nothing to convert
  Damaged,       // the profile cannot be read
  OtherColours,  // the profile describes grey, CMYK or other colours than RGB
  Unsupported,   // nclx primaries or a curve (PQ, HLG) this conversion does not know
};

class TSrgbConversion {
 public:
  // The conversion of pictures described by `colours`, or null when they are sRGB already,
  // say nothing, or cannot be converted (`problem`, when given, says why).
  static std::shared_ptr<const TSrgbConversion> For(const TColourDescription& colours,
                                                    TColourProblem* problem = nullptr);

  ~TSrgbConversion();
  TSrgbConversion(const TSrgbConversion&) = delete;
  TSrgbConversion& operator=(const TSrgbConversion&) = delete;

  // The 32-bit picture's colours (blue, green, red, then alpha, which is kept) converted in
  // place, row by row.
  void Apply(TBitmap& bitmap) const;

 private:
  TSrgbConversion(void* context, void* transform) : context_(context), transform_(transform) {}
  void* context_;    // the lcms2 context the transform was made in
  void* transform_;  // BGRA 8-bit to BGRA 8-bit
};

}  // namespace kestrune
