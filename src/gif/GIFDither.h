// SPDX-License-Identifier: MIT
// Dithering: TDitherEngine walks the rows of a picture in serpentine order (left to right on
// even rows, right to left on odd rows) and maps each pixel through a colour lookup;
// TFloydSteinbergDitherer adds error diffusion (7/16 ahead, 3/16, 5/16 and 1/16 below).
//
//   TFloydSteinbergDitherer dither(width, &lookup);
//   for (int y = 0; y < height; ++y) {
//     for (int x = dither.CurrentColumn; x >= 0 && x < width; x = dither.CurrentColumn)
//       out[x] = dither.DitherPixel(r[x], g[x], b[x], cr, cg, cb);
//     dither.AdvanceRow();
//   }
#pragma once

#include <cstdint>
#include <memory>

#include "gif/GIFColorLookup.h"

namespace kestrune {

class TDitherEngine {
 public:
  // The lookup is borrowed.
  TDitherEngine(int line_width, TColorLookup* lookup)
      : ColorMapper(lookup), LineWidth(line_width) {}
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;

  // Maps the colour (the chosen colour goes to the outputs), moves to the next column and
  // returns the palette index.
  virtual uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                              uint8_t& out_green, uint8_t& out_blue);
  // Ends a row: the next one is walked the other way.
  virtual void AdvanceRow();
  void AdvanceColumn() { CurrentColumn += StepDirection; }

  int32_t StepDirection = 1;
  int32_t CurrentColumn = 0;
  TColorLookup* ColorMapper;  // not owned
  int32_t LineWidth;
};

class TFloydSteinbergDitherer : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int line_width, TColorLookup* lookup);
  uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                      uint8_t& out_green, uint8_t& out_blue) override;
  void AdvanceRow() override;

  // Per component (red, green, blue): error sums for the next row, cell k for column k - 1,
  // cells 0 and width + 1 being guards.
  std::unique_ptr<int32_t[]> NextRowErrors[3];
  int32_t RowCursor[3] = {};     // the cell of the column before the current pixel
  int32_t CarryAhead[3] = {};    // 7 e for the next pixel in the row
  int32_t BelowSum[3] = {};      // running sum for the cell below the current pixel
  int32_t BelowPrevSum[3] = {};  // running sum for the cell below the previous pixel
};

}  // namespace kestrune
