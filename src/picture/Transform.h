// SPDX-License-Identifier: MIT
// The pixel transforms: the pixels of a picture, or of a band of it, moved to where an
// orientation (picture/Orientation.h) puts them, each pixel once. One family for every
// caller: the readers' bands (BMP, PNG, JPEG strips), whole bitmaps, and the 8-bit index
// rasters of GIF frames, which may be mapped through a 256-entry table as they move.
//
//   reader.ReadBands(16, [&](const TPixelBand& band) {
//     PlaceBand(band, width, height, QuarterTurn(clockwise), turned.Bits(), turned.RowBytes());
//   });
//   TransformBitmap(&picture, out, Then(OrientationFromExif(6), QuarterTurn(true)));
//
// Bands of consecutive rows and columns of 32-bit pixels or 8-bit indices take tiled kernels
// (block transposes where the orientation swaps the axes, row copies where it does not); any
// other pixel size or step (interlace passes) is placed a pixel at a time, in tiles where the
// axes swap. Every road puts every pixel where the plain mapping of Orientation.h puts it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "picture/Bitmap.h"
#include "picture/Orientation.h"
#include "picture/PixelBand.h"

namespace kestrune {

// Index i becomes map[i].
using TIndexMap = std::array<uint8_t, 256>;

// Puts a band of a width x height source picture where `orientation` takes it in the
// destination `dst` (`dst_row_bytes` from row to row; height x width pixels of
// band.PixelBytes bytes when the orientation transposes, else width x height). Called for
// every band of the picture, in any order, it fills the whole destination. With a `map`, a
// band of 1-byte pixels is written through it (other pixel sizes ignore it).
void PlaceBand(const TPixelBand& band, int width, int height, TOrientation orientation,
               uint8_t* dst, size_t dst_row_bytes, const TIndexMap* map = nullptr);

// PlaceBand for rows [first_row, first_row + count) of a width x height 32-bit picture, given
// in `rows` with `stride` pixels from row to row; the destination is `dst_stride` pixels from
// row to row.
void TransformRows32(const uint32_t* rows, size_t stride, int width, int height, int first_row,
                     int count, TOrientation orientation, uint32_t* dst, size_t dst_stride);

// The whole picture: `destination` becomes a new 32-bit bitmap holding `source` transformed
// (an existing one is released first). Pixels move as whole 32-bit words, fourth byte
// included. A null source leaves the destination alone; a source not in a 32-bit form raises
// EInvalidGraphicOperation.
void TransformBitmap(const TBitmap* source, std::unique_ptr<TBitmap>& destination,
                     TOrientation orientation);

// TransformBitmap with the quarter turn: clockwise, source pixel (column c, row r) of a W x H
// picture lands at (H - 1 - r, c); counter-clockwise at (r, W - 1 - c).
void RotateBitmap(const TBitmap* source, std::unique_ptr<TBitmap>& destination, bool clockwise);

// Raises EInvalidGraphicOperation unless the bitmap is in a 32-bit form without colour masks,
// the only form the bitmap transforms take.
void RequireTurnable(const TBitmap& source);

}  // namespace kestrune
