// SPDX-License-Identifier: MIT
// TBitmap: the picture form every adapter fills and the job turns.
//
// A device-independent bitmap of Width x Height pixels at 1, 4, 8, 16, 24 or 32 bits per
// pixel, rows stored top row first, each row padded to whole 32-bit words. Indexed formats
// carry a colour table; 16- and 32-bit pictures may carry bit-field colour masks.
//
//   TBitmap picture;
//   picture.SetSize(640, 480);                      // white, in the form it has
//   picture.SetPixelFormat(TPixelFormat::pf32bit);  // blue, green, red, fourth byte
//   uint32_t* top = reinterpret_cast<uint32_t*>(picture.ScanLine(0));
//
// The bitmap holds pixels only: files are read and written by the format adapters (BMP files
// by formats/bmp).
//
// The 32-bit form: four bytes a pixel in the order blue, green, red, fourth byte. The fourth
// byte carries no colour and travels unchanged; conversions into this form set it to 0.
// `pfDevice` is the form of a new bitmap and of run-length pictures: 32-bit storage whose
// fourth bytes are 0, so bringing it to pf32bit only relabels it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Palette.h"
#include "platform/PixelMemory.h"

namespace kestrune {

enum class TPixelFormat {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};

struct TRGBQuad {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

// Bit-field colour masks of a 16- or 32-bit picture. All zero means none: the standard
// layout of the depth (5-5-5 for 16 bits, blue-green-red bytes for 32 bits).
struct TColorMasks {
  uint32_t Red = 0;
  uint32_t Green = 0;
  uint32_t Blue = 0;
  bool Any() const { return Red | Green | Blue; }
};

int BitsPerPixelOf(TPixelFormat format);  // pfDevice: 32; pf15bit: 16; pfCustom: 0
size_t RowBytesFor(int width, int bits_per_pixel);

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  TPixelFormat PixelFormat() const { return format_; }
  int BitsPerPixel() const { return BitsPerPixelOf(format_); }
  size_t RowBytes() const { return row_bytes_; }

  // Resizing keeps the pixel format and makes the whole picture white (32-bit forms: blue,
  // green and red 255, fourth byte 0; indexed forms: every index byte 0xFF).
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  void SetSize(int width, int height);

  // Converts the picture. Into pf32bit: palette indices become their colours, 16-bit and
  // masked pixels are widened by bit replication, fourth bytes become 0; a pf32bit picture
  // without masks is left untouched and pfDevice is only relabelled. Into pf24bit likewise.
  // Other targets are accepted only on an empty bitmap (they just set the format).
  void SetPixelFormat(TPixelFormat format);

  // Row `row` counted from the top; EInvalidGraphicOperation outside 0..Height()-1.
  uint8_t* ScanLine(int row);
  const uint8_t* ScanLine(int row) const;
  // All rows, top row first, RowBytes() apart; null when empty.
  uint8_t* Bits() { return pixels_.get(); }
  const uint8_t* Bits() const { return pixels_.get(); }

  const std::vector<TRGBQuad>& ColorTable() const { return color_table_; }
  void SetColorTable(std::vector<TRGBQuad> table) { color_table_ = std::move(table); }
  const TColorMasks& Masks() const { return masks_; }

  // A new palette handle holding the colour table (null when there is none), and the
  // reverse: the colour table taken from a palette.
  TPaletteHandle CreatePaletteHandle() const;
  void SetPalette(const TPalette* palette);

  // Replaces the whole content with a picture whose rows are already laid out (top row
  // first, RowBytesFor(width, bits) apart). Used by the format readers.
  void Assign(int width, int height, TPixelFormat format, TPixelMemory pixels,
              std::vector<TRGBQuad> color_table = {}, TColorMasks masks = {});
  // Makes an uninitialised pf32bit picture (used where every pixel is written next).
  void Allocate32(int width, int height);
  // Deep copy of another bitmap's content.
  void Assign(const TBitmap& source);
  // Drops the content: 0 x 0, pfDevice.
  void Clear();
  // Hands over the pixel memory (rows as Bits() laid them out) and drops the content as
  // Clear does.
  TPixelMemory TakePixels();

 private:
  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = TPixelFormat::pfDevice;
  size_t row_bytes_ = 0;
  TPixelMemory pixels_;
  std::vector<TRGBQuad> color_table_;
  TColorMasks masks_;
};

}  // namespace kestrune
