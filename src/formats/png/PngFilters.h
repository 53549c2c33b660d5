// SPDX-License-Identifier: MIT
// PNG row filters (the PNG standard's filter type 0: None, Sub, Up, Average, Paeth) and the
// adaptive choice among them.
//
//   TPngRowFilter filter(row_bytes, bytes_per_pixel, PNG_ALL_FILTERS);
//   const uint8_t* out = filter.Filter(row, previous);   // filter type byte, then the row
//
// `previous` is the unfiltered row above (null for the first row). With several filters
// allowed, each row takes the one whose output has the smallest sum of absolute values, the
// bytes taken as signed (libpng's heuristic); ties go to the lower filter type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrune {

class TPngRowFilter {
 public:
  // `filters`: a PNG_FILTER_* mask (PNG_FILTER_NONE, one filter, or several).
  TPngRowFilter(size_t row_bytes, int bytes_per_pixel, int filters);
  // The filtered row: RowBytes() + 1 bytes, valid until the next call.
  const uint8_t* Filter(const uint8_t* row, const uint8_t* previous);
  size_t RowBytes() const { return row_bytes_; }

 private:
  size_t row_bytes_;
  size_t bpp_;
  std::vector<int> types_;              // the filter types allowed
  std::vector<uint8_t> zeros_;          // the row above the first
  std::vector<uint8_t> candidates_[2];  // the best so far and the one being tried
};

}  // namespace kestrune
