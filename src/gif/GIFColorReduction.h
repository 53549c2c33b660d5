// SPDX-License-Identifier: MIT
// Colour reduction: any bitmap to an 8-bit bitmap over a palette chosen by a reduction
// method, every pixel mapped through a colour lookup with or without error diffusion.
//
//   auto reduced = ReduceBitmapColors(bitmap, ReduceCube216, DitherNone, 8, nullptr);
//   // reduced: pf8bit, 256-entry colour table (the 216 cube colours, then black)
//
// The source is brought to 24 bits per pixel in place (pixel values unchanged). A method or
// dither kind outside the defined values, or a palette without colours, gives an empty
// bitmap rather than an error.
#pragma once

#include <cstdint>
#include <memory>

#include "picture/Bitmap.h"
#include "platform/Palette.h"

namespace kestrune {

// ReductionMethod values.
enum TGIFReductionMethod : uint8_t {
  ReduceNone = 0,          // no palette: a 24-bit copy of the source
  ReduceSystem20 = 1,      // the 20 static system colours
  ReduceHalftone = 2,      // the screen's halftone palette
  ReduceFourGrey = 3,      // greys 0, 128, 192, 255
  ReduceBlackWhite = 4,    // black and white
  ReduceGreyRamp = 5,      // 256 greys
  ReduceCube216 = 6,       // the 6 x 6 x 6 colour cube (the default)
  ReduceOctree = 7,        // 2^bit_count colours quantized from the picture
  ReduceOctreeSystem = 8,  // 236 quantized colours between the 20 system colours
  ReduceGivenPalette = 9,  // the palette passed in
};

// GIFException "Reduction bit count out of range (0 to 8)" when ReduceOctree is asked for a
// bit count outside 0 to 8.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& source, int method, int dither_kind,
                                            int bit_count, const TPalette* palette);

}  // namespace kestrune
