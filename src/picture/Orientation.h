// SPDX-License-Identifier: MIT
// The eight orientations of a picture: as stored, the three turns, and the four mirror images
// (the symmetries of a rectangle's grid, with the quarter turns that swap its sides). EXIF
// names them 1 to 8 by what shows the stored picture upright; the job composes that with its
// own quarter turn and moves every pixel once.
//
//   TOrientation total = Then(OrientationFromExif(6), QuarterTurn(/*clockwise=*/true));
//   std::unique_ptr<TBitmap> out;
//   TransformBitmap(&picture, out, total);   // out: picture upright, then turned
//
// A transform is written as a transpose (x and y swapped), then a mirror of the columns,
// then a mirror of the rows, each either done or not: source pixel (column c, row r) of a
// W x H picture goes to (c, r), or to (r, c) in an H x W picture when transposed; then
// x becomes width - 1 - x when mirror_x, and y becomes height - 1 - y when mirror_y.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "picture/Bitmap.h"
#include "picture/PixelBand.h"

namespace kestrune {

struct TOrientation {
  bool transpose = false;
  bool mirror_x = false;
  bool mirror_y = false;
  friend bool operator==(const TOrientation&, const TOrientation&) = default;
};

// EXIF Orientation 1 to 8, as the transform that shows the stored picture upright:
//   1 as stored               2 mirrored left to right   3 half turn         4 mirrored top to
//   bottom 5 transposed              6 quarter turn clockwise   7 transversed       8 quarter turn
//   counter-clockwise
// Any other value is taken as 1.
TOrientation OrientationFromExif(int value);
// The job's quarter turn.
TOrientation QuarterTurn(bool clockwise);
// `first`, then `second`.
TOrientation Then(TOrientation first, TOrientation second);

// Moves rows [first_row, first_row + count) of a width x height source picture, given in
// `rows` with `stride` pixels from row to row, to where `orientation` puts them in the
// destination picture `dst` (dst_stride pixels from row to row; height x width when the
// orientation transposes, else width x height). Called for every strip of the source in
// any order, it fills the whole destination. Pixels move as whole 32-bit words.
void TransformRows32(const uint32_t* rows, size_t stride, int width, int height, int first_row,
                     int count, TOrientation orientation, uint32_t* dst, size_t dst_stride);

// Puts a band of a width x height source picture where `orientation` takes it in the
// destination (`dst_row_bytes` from row to row), pixel by pixel: any pixel size, any row and
// column steps (interlace passes, a reader's own sample forms).
void PlaceBandPixels(const TPixelBand& band, int width, int height, TOrientation orientation,
                     uint8_t* dst, size_t dst_row_bytes);

// The whole picture: `destination` becomes a new 32-bit bitmap holding `source` transformed
// (an existing one is released first). A null source leaves the destination alone; a source
// not in a 32-bit form raises EInvalidGraphicOperation, as RotateBitmap does.
void TransformBitmap(const TBitmap* source, std::unique_ptr<TBitmap>& destination,
                     TOrientation orientation);

}  // namespace kestrune
