// SPDX-License-Identifier: MIT
#include "gif/GIFDither.h"

#include <algorithm>

namespace kestrune {

uint8_t TDitherEngine::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                                   uint8_t& out_green, uint8_t& out_blue) {
  const uint8_t index = ColorMapper->MapColor(red, green, blue, out_red, out_green, out_blue);
  AdvanceColumn();
  return index;
}

void TDitherEngine::AdvanceRow() {
  // The new row starts at the far end of the old one: after a left-to-right row of width 5, the
  // column is 4 and the direction -1.
  CurrentColumn = StepDirection == -1 ? 0 : LineWidth - 1;
  StepDirection = -StepDirection;
}

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int line_width, TColorLookup* lookup)
    : TDitherEngine(line_width, lookup) {
  for (auto& row : NextRowErrors)
    row = std::make_unique<int32_t[]>(static_cast<size_t>(line_width) + 2);  // zeroed
}

uint8_t TFloydSteinbergDitherer::DitherPixel(uint8_t red, uint8_t green, uint8_t blue,
                                             uint8_t& out_red, uint8_t& out_green,
                                             uint8_t& out_blue) {
  const int d = StepDirection;
  const uint8_t in[3] = {red, green, blue};
  uint8_t v[3];
  for (int c = 0; c < 3; ++c) {
    // The cell ahead of the cursor is this pixel's; its sum plus the 7 e carry is in sixteenths,
    // rounded: a total of 24 adds (24 + 8) / 16 = 2.
    const int32_t error = NextRowErrors[c][RowCursor[c] + d] + CarryAhead[c];
    v[c] = static_cast<uint8_t>(std::clamp(in[c] + (error + 8) / 16, 0, 255));
  }
  const uint8_t index = TDitherEngine::DitherPixel(v[0], v[1], v[2], out_red, out_green, out_blue);
  const uint8_t chosen[3] = {out_red, out_green, out_blue};
  for (int c = 0; c < 3; ++c) {
    const int32_t e = v[c] - chosen[c];
    // The cell behind this pixel is now complete, and its old value was already read, so it is
    // overwritten: 1/16 of the pixel two back, 5/16 of the previous one, 3/16 of this one.
    NextRowErrors[c][RowCursor[c]] = BelowPrevSum[c] + 3 * e;
    BelowPrevSum[c] = BelowSum[c] + 5 * e;
    BelowSum[c] = e;
    CarryAhead[c] = 7 * e;
    RowCursor[c] += d;
  }
  return index;
}

void TFloydSteinbergDitherer::AdvanceRow() {
  for (int c = 0; c < 3; ++c) {
    // The last pixel's cell gets its remaining sum; its below-ahead share is dropped, and the
    // carries reset so no error crosses into the next row.
    NextRowErrors[c][RowCursor[c]] = BelowPrevSum[c];
    CarryAhead[c] = BelowSum[c] = BelowPrevSum[c] = 0;
  }
  TDitherEngine::AdvanceRow();
  // The cursor sits on the guard before the new row's first column: cell 0 going right, cell width
  // + 1 going left.
  for (int c = 0; c < 3; ++c) RowCursor[c] = StepDirection == 1 ? 0 : LineWidth + 1;
}

}  // namespace kestrune
