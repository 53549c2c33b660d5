// SPDX-License-Identifier: MIT
// Error-diffusing ditherers with wider kernels than Floyd-Steinberg: Stucki, Sierra, Jarvis-
// Judice-Ninke and Burkes (two rows below), Stevenson-Arce (three rows below). Each walks
// the rows in serpentine order like TDitherEngine and carries every pixel's mapping error,
// per component, to pixels not mapped yet.
//
//   TNetscapeColorLookup cube;
//   TStuckiDitherer dither(width, &cube);
//   for (int y = 0; y < height; ++y) {
//     for (int x = dither.CurrentColumn; x >= 0 && x < width; x = dither.CurrentColumn)
//       out[x] = dither.DitherPixel(r[x], g[x], b[x], cr, cg, cb);
//     dither.AdvanceRow();
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gif/GIFDither.h"

namespace kestrune {

// One weight of a kernel: `Weight` x error added `Offset` pixels ahead (in the direction of
// travel; negative is behind) on row `Row` (0 the current row, 1 the next, ...).
struct TKernelTap {
  int Row;
  int Offset;
  int Weight;
};

// The common machinery: a ring of error rows per component, each with `guard` cells at both
// ends that absorb error spread past the row ends, and the rounding, clamping and spreading
// step. Rows are recycled by rotation and zeroed one per row end, never reallocated.
class TKernelDitherer : public TDitherEngine {
 public:
  TKernelDitherer(int line_width, TColorLookup* lookup, int rows, int guard, int divisor);
  uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                      uint8_t& out_green, uint8_t& out_blue) override;
  void AdvanceRow() override;
  // Adds the kernel's weights x error (per component) around the current cell.
  virtual void SpreadError(const int32_t error[3]) = 0;

  int32_t KernelDivisor;
  int32_t DoubleStep = 2;  // 2 x the direction of travel
  int32_t TripleStep = 3;  // 3 x the direction of travel

 protected:
  void Spread(std::span<const TKernelTap> kernel, const int32_t error[3]);

 private:
  int rows_;
  int guard_;
  // ErrorRows[row * 3 + component]; row 0 is the current row.
  std::vector<std::unique_ptr<int32_t[]>> error_rows_;
  int32_t cursor_;  // the cell of the current column, the same in every row
};

// The kernels two rows deep and five pixels wide.
class T5by3Ditherer : public TKernelDitherer {
 public:
  T5by3Ditherer(int line_width, TColorLookup* lookup, int divisor)
      : TKernelDitherer(line_width, lookup, 3, 2, divisor) {}
};

class TStuckiDitherer : public T5by3Ditherer {  // divisor 42
 public:
  TStuckiDitherer(int line_width, TColorLookup* lookup) : T5by3Ditherer(line_width, lookup, 42) {}
  void SpreadError(const int32_t error[3]) override;
};

class TSierraDitherer : public T5by3Ditherer {  // divisor 32
 public:
  TSierraDitherer(int line_width, TColorLookup* lookup) : T5by3Ditherer(line_width, lookup, 32) {}
  void SpreadError(const int32_t error[3]) override;
};

class TJaJuNiDitherer : public T5by3Ditherer {  // Jarvis, Judice and Ninke, divisor 48
 public:
  TJaJuNiDitherer(int line_width, TColorLookup* lookup) : T5by3Ditherer(line_width, lookup, 48) {}
  void SpreadError(const int32_t error[3]) override;
};

class TSteveArcheDitherer : public TKernelDitherer {  // Stevenson-Arce, divisor 200
 public:
  TSteveArcheDitherer(int line_width, TColorLookup* lookup)
      : TKernelDitherer(line_width, lookup, 4, 3, 200) {}
  void SpreadError(const int32_t error[3]) override;
};

class TBurkesDitherer : public TKernelDitherer {  // divisor 32
 public:
  TBurkesDitherer(int line_width, TColorLookup* lookup)
      : TKernelDitherer(line_width, lookup, 2, 2, 32) {}
  void SpreadError(const int32_t error[3]) override;
};

// The ditherer of a DitherKind (0 the plain TDitherEngine, 1 Floyd-Steinberg, 2 to 6 the
// ones above); null for a kind above 6.
std::unique_ptr<TDitherEngine> CreateDitherer(int dither_kind, int line_width,
                                              TColorLookup* lookup);

}  // namespace kestrune
