// SPDX-License-Identifier: MIT
// Helpers of the PNG suites: ImageMagick as the independent decoder, pictures as RGBA
// bytes to compare, and small PNG byte streams built by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/png/PngChunks.h"
#include "picture/Bitmap.h"

namespace kestrune::test::png {

// A picture as RGBA bytes at 8 bits per channel, rows top first.
struct TRgba {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Bytes;
};

// Sixteen-bit samples become eight bits by rounding v * 255 / 65535, the rule of the reader.
uint8_t Reduce16(unsigned v);

// ImageMagick's reading of each file (one process for all), at 16 bits a sample and then
// reduced to 8. A file ImageMagick cannot read comes back 0 x 0.
std::vector<TRgba> DecodeWithImageMagick(const std::vector<std::string>& paths);

// A 32-bit bitmap (blue, green, red, alpha) as RGBA bytes.
TRgba FromBitmap(const TBitmap& bitmap);

// The picture turned a quarter, by the plain pixel mapping.
TRgba Turned(const TRgba& in, bool clockwise);

// The first pixel where two pictures differ, as text ("" when they are equal).
std::string FirstDifference(const TRgba& a, const TRgba& b);

// Reads a PNG file with the adapter's reader.
void ReadFile(const std::string& path, TBitmap& bitmap, TPngColourChunks* chunks = nullptr);

// Bytes of a PNG chunk: length, type, data, CRC.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data);

// The PNG signature followed by an IHDR chunk (8-bit RGB) of the given size, and nothing
// else: enough for the header test, a damaged file to the decoder.
std::vector<uint8_t> HeaderOnlyPng(uint32_t width, uint32_t height);

// A w x h picture whose pixels are given as 0xAARRGGBB words, row after row.
void Fill(TBitmap& bitmap, int width, int height, const std::vector<uint32_t>& pixels);

std::string BaseName(const std::string& path);

}  // namespace kestrune::test::png
