// SPDX-License-Identifier: MIT
// The 8-bit road of a portrait GIF. When the first frame is rendered plainly (not dithered
// onto the cube: a true-colour screen, and always in kestrune-cli), the turned picture mapped
// onto the 216-colour cube depends on the frame's indices alone: each index stands for the
// cube index of its palette colour, and the logical screen outside the frame for white's. So
// the index raster is turned and mapped through a 256-entry table, with no 32-bit picture in
// between, giving the very bitmap that rendering, turning and reducing give.
//
//   if (std::unique_ptr<TBitmap> cube = TurnGifOntoCube(image, clockwise))
//     output.ImportBitmap(std::move(cube));  // else render, turn and reduce
#pragma once

#include <memory>

#include "gif/GIFImage.h"
#include "picture/Bitmap.h"

namespace kestrune {

// The turned first frame on the cube as an 8-bit bitmap with the reduction's 256-entry
// colour table, or null where the road does not apply (dithered rendering, no frames, a first
// frame without pixels or without any colour table, an empty logical screen). Raises
// EOutOfMemory where rendering would (a logical screen over the pixel cap).
std::unique_ptr<TBitmap> TurnGifOntoCube(TGIFImage& image, bool clockwise);

}  // namespace kestrune
