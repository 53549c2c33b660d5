// Writing a 32-bit bitmap as a PNG file with libpng.
//
//   WritePng(turned, "/pics/a_PSP.png", chunks);
//
// The file has 8 bits per channel and the smallest colour type that holds the picture
// exactly: greyscale when every pixel has blue = green = red, RGB otherwise; with an alpha
// channel (the bitmap's fourth byte) only when some pixel is not fully opaque (fourth byte
// other than 255). Not interlaced. The given colour chunks (gAMA, cHRM, sRGB, iCCP, pHYs)
// are written as they are; a grey picture with an RGB ICC profile stays RGB, which the
// profile needs. A chunk libpng judges inconsistent is left out.
//
// The file is created anew, replacing an existing one only once it is complete; on any
// failure nothing is left at the path. Errors: EFCreateError when the file cannot be
// created, EWriteError when the disk refuses the bytes, EPNG for libpng's own complaints.
#pragma once

#include <string>

#include "formats/Bitmap.h"
#include "formats/PngChunks.h"
#include "platform/Streams.h"

namespace kestrune {

// How the image data is compressed: zlib level and strategy, and the row filters libpng
// may choose from (a PNG_FILTER_* mask).
struct TPngCompression {
  int Level;
  int Strategy;
  int Filters;
};

// The two settings Kestrune writes with (see PngWriter.cpp for why): one for photos, one
// for drawings and screenshots.
extern const TPngCompression kPngPhotoCompression;
extern const TPngCompression kPngGraphicsCompression;

// Picks the setting for a picture: both are tried on a sample of rows spread over the
// picture (each cut to its first 16384 pixels), and the one whose sample comes out smaller
// is taken. Rows of more than 2^20 pixels always get the graphics setting, whose unfiltered
// rows keep libpng from holding copies of the previous row.
TPngCompression ChoosePngCompression(const TBitmap& bitmap, int colour_type);

// The colour type WritePng chooses for a 32-bit picture.
int PngColourTypeFor(const TBitmap& bitmap);

void WritePng(const TBitmap& bitmap, const std::string& path, const TPngColourChunks& chunks = {});
// The same into any stream (the caller commits or discards it); a null compression means
// the one ChoosePngCompression picks.
void WritePng(const TBitmap& bitmap, TStream& stream, const TPngColourChunks& chunks = {},
              const TPngCompression* compression = nullptr);

}  // namespace kestrune
