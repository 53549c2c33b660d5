// Decoding a PNG file with libpng into the 32-bit bitmap form.
//
//   TFileStream in("a.png");
//   TBitmap picture;
//   TPngColourChunks chunks;
//   ReadPng(in, picture, &chunks);   // blue, green, red, alpha; rows top first
//
// Every colour type, bit depth 1 to 16, palettes with tRNS and Adam7 interlacing are read.
// Each file pixel becomes one bitmap pixel; the fourth byte carries its alpha (255 where
// the file has none, tRNS giving 0 for the transparent colour). Sixteen-bit samples are
// reduced to eight bits by rounding (v * 255 / 65535, to nearest). No gamma or colour
// correction is applied: the colour chunks are handed back instead.
//
// The stream is read from its current position, which must be the signature. Errors:
// EPNG "PNG エラー: <libpng's message>" for a damaged file, including a file that ends
// early. Refused before the pixel buffer is allocated, with EPNG as well: a picture over
// kMaxBitmapPixels or over kPngMaxSide rows or columns ("image too large: ..."), and one
// whose image data could not hold it even at deflate's best ratio ("Not enough image data").
#pragma once

#include "formats/Bitmap.h"
#include "formats/PngChunks.h"
#include "platform/Streams.h"

namespace kestrune {

void ReadPng(TStream& stream, TBitmap& bitmap, TPngColourChunks* chunks = nullptr);

}  // namespace kestrune
