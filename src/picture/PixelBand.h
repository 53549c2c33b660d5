// SPDX-License-Identifier: MIT
// A band of decoded rows that a reader hands out while it reads, so that whoever places
// them (the job turns each band straight into its place in the turned picture) never needs
// an upright copy of the whole picture.
//
//   reader.ReadBands(16, [&](const TPixelBand& band) { /* place band.Rows rows */ });
//
// Row i of the band (0 <= i < Rows) is picture row FirstRow + i * RowStep, its pixel j
// (0 <= j < Columns) picture column FirstColumn + j * ColumnStep; rows are RowBytes apart
// and pixels PixelBytes wide (4 in the 32-bit form: blue, green, red, fourth byte). Plain
// readers hand out whole-width bands of consecutive rows; the passes of an interlaced PNG
// hand out every second, fourth or eighth pixel of every second, fourth or eighth row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kestrune {

struct TPixelBand {
  const uint8_t* Pixels = nullptr;
  size_t RowBytes = 0;
  int PixelBytes = 4;
  int Columns = 0;
  int Rows = 0;
  int FirstColumn = 0;
  int ColumnStep = 1;
  int FirstRow = 0;
  int RowStep = 1;
};

// Receives each band once; the band's memory is the reader's and is reused after the call.
using TBandSink = std::function<void(const TPixelBand& band)>;

}  // namespace kestrune
