// SPDX-License-Identifier: MIT
// Quarter-turn rotation of a 32-bit picture.
//
//   std::unique_ptr<TBitmap> turned;
//   RotateBitmap(&source, turned, /*clockwise=*/true);   // turned is Height x Width
//
// Clockwise, source pixel (column c, row r) lands at (H - 1 - r, c); counter-clockwise at
// (r, W - 1 - c). Pixels move as whole 32-bit words, fourth byte included. A null source
// leaves the destination alone; an existing destination is released first. The source must
// be in a 32-bit form; any other form raises EInvalidGraphicOperation.
#pragma once

#include <memory>

#include "picture/Bitmap.h"
#include "picture/PixelBand.h"

namespace kestrune {

void RotateBitmap(const TBitmap* source, std::unique_ptr<TBitmap>& destination, bool clockwise);

// Raises EInvalidGraphicOperation unless the bitmap is in a 32-bit form without colour masks,
// the only form the turns take.
void RequireTurnable(const TBitmap& source);

// The turn on raw rows: `src` holds height rows of width pixels, src_stride pixels apart;
// `dst` receives width rows of height pixels, dst_stride pixels apart.
void RotatePixels32(const uint32_t* src, int width, int height, size_t src_stride, uint32_t* dst,
                    size_t dst_stride, bool clockwise);

// Puts a band of an upright width x height picture where the quarter turn takes it in the
// turned picture (height x width pixels of band.PixelBytes bytes, rows `turned_row_bytes`
// apart), so that a reader's bands land exactly where turning the whole picture would put
// them. Bands of 32-bit consecutive rows take the tiled turn; others are placed pixel by
// pixel.
void TurnBandInto(const TPixelBand& band, int width, int height, uint8_t* turned,
                  size_t turned_row_bytes, bool clockwise);

}  // namespace kestrune
