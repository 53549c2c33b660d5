// SPDX-License-Identifier: MIT
#include "gif/GIFErrorDiffusion.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "gif/GIFSettings.h"

namespace kestrune {

namespace {

// Weights add up to each kernel's divisor.
constexpr std::array<TKernelTap, 12> kStucki = {{{0, 1, 8},
                                                 {0, 2, 4},
                                                 {1, -2, 2},
                                                 {1, -1, 4},
                                                 {1, 0, 8},
                                                 {1, 1, 4},
                                                 {1, 2, 2},
                                                 {2, -2, 1},
                                                 {2, -1, 2},
                                                 {2, 0, 4},
                                                 {2, 1, 2},
                                                 {2, 2, 1}}};
// Ten taps over rows 0 to 2, reaching two columns either side; the weights sum to 32.
constexpr std::array<TKernelTap, 10> kSierra = {{{0, 1, 5},
                                                 {0, 2, 3},
                                                 {1, -2, 2},
                                                 {1, -1, 4},
                                                 {1, 0, 5},
                                                 {1, 1, 4},
                                                 {1, 2, 2},
                                                 {2, -1, 2},
                                                 {2, 0, 3},
                                                 {2, 1, 2}}};
// The same reach as Stucki (rows 0 to 2, two columns either side), with weights summing to 48.
constexpr std::array<TKernelTap, 12> kJarvis = {{{0, 1, 7},
                                                 {0, 2, 5},
                                                 {1, -2, 3},
                                                 {1, -1, 5},
                                                 {1, 0, 7},
                                                 {1, 1, 5},
                                                 {1, 2, 3},
                                                 {2, -2, 1},
                                                 {2, -1, 3},
                                                 {2, 0, 5},
                                                 {2, 1, 3},
                                                 {2, 2, 1}}};
// Reaches three rows below and three columns either side, on alternate columns; the weights sum to
// 200, so it needs four ring rows and guards of at least three cells.
constexpr std::array<TKernelTap, 12> kStevensonArce = {{{0, 2, 32},
                                                        {1, -3, 12},
                                                        {1, -1, 26},
                                                        {1, 1, 30},
                                                        {1, 3, 16},
                                                        {2, -2, 12},
                                                        {2, 0, 26},
                                                        {2, 2, 12},
                                                        {3, -3, 5},
                                                        {3, -1, 12},
                                                        {3, 1, 12},
                                                        {3, 3, 5}}};
// Only the current row and the next, two columns either side; the weights sum to 32.
constexpr std::array<TKernelTap, 7> kBurkes = {
    {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}};

}  // namespace

// Holds rows × 3 error rows (row r, component c at index 3 r + c), each of width + 2 guard cells,
// zeroed by make_unique; cursor_ starts at the guard, which is column 0.
TKernelDitherer::TKernelDitherer(int line_width, TColorLookup* lookup, int rows, int guard,
                                 int divisor)
    : TDitherEngine(line_width, lookup),
      KernelDivisor(divisor),
      rows_(rows),
      guard_(guard),
      cursor_(guard) {
  // A negative width counts as zero, leaving only the two guards.
  const size_t cells =
      static_cast<size_t>(std::max(line_width, 0)) + 2 * static_cast<size_t>(guard);
  for (int i = 0; i < rows * 3; ++i) error_rows_.push_back(std::make_unique<int32_t[]>(cells));
}

uint8_t TKernelDitherer::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                                     uint8_t& out_green, uint8_t& out_blue) {
  const uint8_t in[3] = {red, green, blue};
  uint8_t v[3];
  for (int c = 0; c < 3; ++c) {
    // Only ring row 0, the current row, is read, in units of 1/divisor: with divisor 42, 63 adds
    // (63 + 21) / 42 = 2, but −63 adds (−63 + 21) / 42 = −1.
    const int32_t error = error_rows_[static_cast<size_t>(c)][cursor_];
    // Rounded to the nearest unit, the division truncating toward zero.
    v[c] = static_cast<uint8_t>(
        std::clamp(in[c] + (error + KernelDivisor / 2) / KernelDivisor, 0, 255));
  }
  const uint8_t index = TDitherEngine::DitherPixel(v[0], v[1], v[2], out_red, out_green, out_blue);
  const int32_t e[3] = {v[0] - out_red, v[1] - out_green, v[2] - out_blue};
  // A colour the lookup matched exactly spreads nothing.
  if (e[0] != 0 || e[1] != 0 || e[2] != 0) SpreadError(e);
  // cursor_ stays at guard + CurrentColumn, moving after the base engine has moved CurrentColumn.
  cursor_ += StepDirection;
  return index;
}

void TKernelDitherer::Spread(std::span<const TKernelTap> kernel, const int32_t error[3]) {
  const int d = StepDirection;
  for (const TKernelTap& tap : kernel) {
    // Offsets are mirrored on right-to-left rows; taps past either edge land in guard cells, which
    // are never read, so that error is lost: with guard 2, offset −2 at column 0 writes cell 0.
    const int32_t cell = cursor_ + tap.Offset * d;
    for (int c = 0; c < 3; ++c)
      error_rows_[static_cast<size_t>(tap.Row * 3 + c)][cell] += tap.Weight * error[c];
  }
}

// All three components rotate alike, so row r of component c stays at index 3 r + c.
void TKernelDitherer::AdvanceRow() {
  const size_t cells =
      static_cast<size_t>(std::max(LineWidth, 0)) + 2 * static_cast<size_t>(guard_);
  // Row 0 is done: zero it and make it the last row of the ring.
  for (int c = 0; c < 3; ++c) {
    std::unique_ptr<int32_t[]> done = std::move(error_rows_[static_cast<size_t>(c)]);
    std::memset(done.get(), 0, cells * sizeof(int32_t));
    // Moves pointers, not cells: with three rows, [r0, r1, r2] becomes [r1, r2, r0], r0 already
    // zeroed, so the newest row starts empty.
    for (int row = 0; row + 1 < rows_; ++row)
      error_rows_[static_cast<size_t>(row * 3 + c)] =
          std::move(error_rows_[static_cast<size_t>((row + 1) * 3 + c)]);
    error_rows_[static_cast<size_t>((rows_ - 1) * 3 + c)] = std::move(done);
  }
  TDitherEngine::AdvanceRow();
  DoubleStep = 2 * StepDirection;
  TripleStep = 3 * StepDirection;
  // The new row starts at its first column in the new direction: cell guard going right, cell
  // width + guard − 1 going left.
  cursor_ = StepDirection == 1 ? guard_ : LineWidth + guard_ - 1;
}

// Each kernel ditherer differs only in the tap table it spreads with.
void TStuckiDitherer::SpreadError(const int32_t error[3]) {
  Spread(kStucki, error);
}
void TSierraDitherer::SpreadError(const int32_t error[3]) {
  Spread(kSierra, error);
}
void TJaJuNiDitherer::SpreadError(const int32_t error[3]) {
  Spread(kJarvis, error);
}
void TSteveArcheDitherer::SpreadError(const int32_t error[3]) {
  Spread(kStevensonArce, error);
}
void TBurkesDitherer::SpreadError(const int32_t error[3]) {
  Spread(kBurkes, error);
}

// Any other kind gives null; the engine borrows the lookup, which must outlive it.
std::unique_ptr<TDitherEngine> CreateDitherer(int dither_kind, int line_width,
                                              TColorLookup* lookup) {
  switch (dither_kind) {
    case DitherNone:
      return std::make_unique<TDitherEngine>(line_width, lookup);
    case DitherFloydSteinberg:
      return std::make_unique<TFloydSteinbergDitherer>(line_width, lookup);
    case DitherStucki:
      return std::make_unique<TStuckiDitherer>(line_width, lookup);
    case DitherSierra:
      return std::make_unique<TSierraDitherer>(line_width, lookup);
    case DitherJarvis:
      return std::make_unique<TJaJuNiDitherer>(line_width, lookup);
    case DitherStevensonArce:
      return std::make_unique<TSteveArcheDitherer>(line_width, lookup);
    case DitherBurkes:
      return std::make_unique<TBurkesDitherer>(line_width, lookup);
    default:
      return nullptr;
  }
}

}  // namespace kestrune
