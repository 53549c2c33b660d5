// SPDX-License-Identifier: MIT
// The colours of a GIF written for --fit. A shrunk picture has colours between its source's:
// it is reduced to 8 bits either onto the source frame's own palette without diffusion (as
// gifsicle keeps a GIF's colours when it resizes) or onto an octree palette quantized from it
// with Floyd-Steinberg diffusion, whichever holds the picture closer (the smaller sum of
// squared differences). A photo's full palette keeps its colours; a drawing of few colours
// gains the in-between ones its shrunk edges need.
//
//   std::unique_ptr<TBitmap> indexed = ReduceFittedGif(shrunk, palette.get());  // pf8bit
#pragma once

#include <memory>

#include "picture/Bitmap.h"
#include "platform/Palette.h"

namespace kestrune {

// `picture` is 32-bit; `source_palette` may be null (no palette to keep).
std::unique_ptr<TBitmap> ReduceFittedGif(const TBitmap& picture, const TPalette* source_palette);

}  // namespace kestrune
