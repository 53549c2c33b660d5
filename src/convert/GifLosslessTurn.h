// SPDX-License-Identifier: MIT
// The lossless road of a portrait GIF: every frame turned a quarter turn index for index, in
// the image model itself, so that saving the image writes the turned animation. Colour
// tables (global and local), the frames' extensions (delay, disposal, transparency, comments,
// the loop), the interlace flags and the screen's background stay as they were; only the
// rasters, the frames' rectangles and the logical screen turn.
//
//   image.LoadFromFile(input);
//   TurnGifLossless(image, clockwise, warn);
//   image.SaveToFile(output);
#pragma once

#include <string>

#include "convert/JobWarnings.h"
#include "gif/GIFImage.h"

namespace kestrune {

// Turns `image` in place. One frame is turned at a time, and its turned raster is taken from
// the image's raster budget while the old one is still held, so the turn raises EOutOfMemory
// rather than pass the budget. Frames that reach past the logical screen keep every pixel: the
// screen is first grown to hold them (with a warning through `warn`); a screen that would pass
// 65535 pixels raises GIFException "Invalid image dimensions".
void TurnGifLossless(TGIFImage& image, bool clockwise, const TJobWarnings& warn);

}  // namespace kestrune
