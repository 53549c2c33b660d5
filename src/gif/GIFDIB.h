// SPDX-License-Identifier: MIT
// In-memory DIB access: reading a TBitmap row by row at a chosen depth (TDIBReader), and
// building an 8- or 24-bit bitmap from rows (TDIBWriter), handed to the bitmap whole once
// written. Also the two palette builders the writers are given.
//
//   {
//     TDIBWriter writer(&bitmap, TPixelFormat::pf8bit, width, height, palette);
//     uint8_t* top = writer.RowAddress(0);   // row 0 is the top row
//     ...
//   }                                        // the bitmap now holds the picture
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/Bitmap.h"
#include "platform/Palette.h"
#include "platform/PixelMemory.h"

namespace kestrune {

class TDIB {
 public:
  TDIB(TBitmap* target, TPixelFormat depth) : TargetBitmap(target), PixelDepth(depth) {}
  virtual ~TDIB() = default;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // The first byte of row `row`, counted from the top.
  virtual uint8_t* RowAddress(int row) = 0;

  TBitmap* TargetBitmap;  // not owned
  TPixelFormat PixelDepth;
};

// Switches the bitmap itself to the depth (a 32-bit bitmap read as 24-bit is 24-bit
// afterwards) and hands out its rows.
class TDIBReader : public TDIB {
 public:
  TDIBReader(TBitmap* target, TPixelFormat depth);
  uint8_t* RowAddress(int row) override;
};

class TDIBWriter : public TDIB {
 public:
  // Raises "Unsupported PixelFormat" for a depth other than 8 or 24 bits, then "Invalid
  // image dimensions" for a zero width or height. Nothing is allocated yet. The palette is
  // borrowed and supplies the colour table (may be null: all black).
  TDIBWriter(TBitmap* target, TPixelFormat depth, int width, int height, const TPalette* palette);
  // Commits the pixels into the bitmap (when there are any) and frees the buffers.
  ~TDIBWriter() override;
  // CommitToBitmap hands the rows written so far (black where none was) to the bitmap and
  // frees the buffers.

  // Builds the buffers on first use; the scan-line error outside 0..height-1.
  uint8_t* RowAddress(int row) override;
  // The DIB in the BMP file form: file header, info header, colour table, rows.
  std::vector<uint8_t> BuildBMPStream() const;
  int RowStride() const { return row_stride_; }

  void EnsureDIB();
  void BuildDIB();
  void ReleaseDIB();
  void CommitToBitmap();

  std::vector<uint8_t> DIBHeader;  // BITMAPINFOHEADER (+ 256 RGBQUADs at 8 bits)
  TPixelMemory DIBBits;            // rows bottom row first
  int32_t HeaderSize;
  int64_t BitsSize;
  const TPalette* SourcePalette;  // not owned
  int32_t DIBHeight;
  int32_t DIBWidth;

 private:
  int32_t row_stride_;
};

// The 216-colour cube: entry 36 r + 6 g + b is (51 r, 51 g, 51 b).
TPaletteHandle CreateCubePalette();

}  // namespace kestrune
