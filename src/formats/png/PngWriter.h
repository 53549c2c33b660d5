// SPDX-License-Identifier: MIT
// Writing PNG files: the header and colour chunks through libpng, the image data through
// Kestrune's own filters and a deflate that uses every core (PngImageData.h).
//
//   WritePng(turned, "/pics/a_PSP.png", chunks);          // a 32-bit picture
//   WritePngSamples(samples, "/pics/a_PSP.png", chunks);  // a picture in its file's own form
//
// WritePng writes 8 bits per channel and the smallest colour type that holds the picture
// exactly: greyscale when every pixel has blue = green = red, RGB otherwise; with an alpha
// channel (the bitmap's fourth byte) only when some pixel is not fully opaque (fourth byte
// other than 255). WritePngSamples writes the colour type and bit depth of the samples'
// format, with its palette and transparency. Not interlaced. The given colour chunks (gAMA,
// cHRM, sRGB, iCCP, pHYs) are written as they are; a grey picture with an RGB ICC profile
// stays RGB, which the profile needs. A chunk libpng judges inconsistent is left out.
//
// The file is created anew, replacing an existing one only once it is complete; on any
// failure nothing is left at the path. Errors: EFCreateError when the file cannot be
// created, EWriteError when the disk refuses the bytes, EPNG for libpng's own complaints.
#pragma once

#include <string>

#include "formats/png/PngChunks.h"
#include "formats/png/PngImageData.h"
#include "formats/png/PngReader.h"
#include "picture/Bitmap.h"
#include "platform/PixelMemory.h"
#include "platform/Streams.h"

namespace kestrune {

// The two settings Kestrune writes with (see PngWriter.cpp for why): one for photos, one
// for drawings and screenshots.
extern const TPngCompression kPngPhotoCompression;
extern const TPngCompression kPngGraphicsCompression;

// Picks the setting for a picture: both are tried on a sample of rows spread over the
// picture (each cut to its first 16384 pixels), and the one whose sample comes out smaller
// is taken. Rows of more than 2^20 pixels always get the graphics setting, whose unfiltered
// rows need no copies of the rows around them.
TPngCompression ChoosePngCompression(const TBitmap& bitmap, int colour_type);

// The colour type WritePng chooses for a 32-bit picture.
int PngColourTypeFor(const TBitmap& bitmap);

void WritePng(const TBitmap& bitmap, const std::string& path, const TPngColourChunks& chunks = {});
// The same into any stream (the caller commits or discards it); a null compression means
// the one ChoosePngCompression picks.
void WritePng(const TBitmap& bitmap, TStream& stream, const TPngColourChunks& chunks = {},
              const TPngCompression* compression = nullptr);

// A picture in a PNG file's own form, as TPngReader hands it out with TPngForm::Own:
// Height rows of Width pixels of Format.PixelBytes() bytes, RowBytes apart.
struct TPngSamples {
  int Width = 0;
  int Height = 0;
  TPngSampleFormat Format;
  size_t RowBytes = 0;
  TPixelMemory Pixels;
};

void WritePngSamples(const TPngSamples& picture, const std::string& path,
                     const TPngColourChunks& chunks = {});
void WritePngSamples(const TPngSamples& picture, TStream& stream,
                     const TPngColourChunks& chunks = {});

// Whether samples of `format` are opaque 8-bit RGB or grey (no tRNS): those WritePngOpaque8
// takes.
bool IsOpaqueEightBit(const TPngSampleFormat& format);
// Such samples written as WritePng writes the same pixels in 32 bits, byte for byte: grey
// when every pixel is grey, RGB otherwise, in the same compression. A picture held this way
// takes 3 or 1 bytes a pixel instead of 4.
void WritePngOpaque8(const TPngSamples& picture, const std::string& path,
                     const TPngColourChunks& chunks = {});
void WritePngOpaque8(const TPngSamples& picture, TStream& stream,
                     const TPngColourChunks& chunks = {});

}  // namespace kestrune
