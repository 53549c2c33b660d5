// Reading BMP files into a TBitmap: every header form (12-byte core, 40-byte info and its
// longer successors), 1/4/8/16/24/32 bits per pixel, bit-field masks, bottom-up and top-down
// rows, and run-length 4- and 8-bit pictures (decoded into the 32-bit device form).
//
// Errors: EInvalidGraphic "ビットマップイメージが不正です" (no "BM", planes not 1, a form or
// size that cannot be read), EReadError when the file ends inside the headers or colour
// table. Pixel data shorter than promised reads as zero, with a warning to the bitmap's
// WarningHandler. A 0-byte stream is a 0 x 0 picture.
#pragma once

#include "formats/Bitmap.h"

namespace kestrune {

// Warnings (printf forms: rows present, rows of the picture).
inline constexpr const char* kBmpPixelDataEndsEarlyWarning =
    "pixel data ends early: %d of %d rows present";
inline constexpr const char* kBmpRunLengthEndsEarlyWarning =
    "run-length data ends early: %d of %d rows present";

void ReadBmp(TStream& stream, TBitmap& bitmap);

}  // namespace kestrune
