// SPDX-License-Identifier: MIT
// The image data of a plain PNG inflated in one call with libdeflate, which takes about half
// of zlib's time (zlib inflates the same data row by row under libpng), and its rows
// unfiltered in order. Only where the compressed and the inflated bytes together fit
// kBudgetBytes: libdeflate needs both whole in memory, which a large picture's peak could not
// afford next to its turned copy, and libpng streams those instead.
//
//   TPngWholeImage whole;
//   if (whole.Load(stream, first_idat_at, compressed, 3 * width, 3, height)) {
//     const uint8_t* rows = whole.Unfilter(0, 16);  // rows 0 to 15, RowStride() apart
//   }
//
// Load accepts only what libpng would decode the same way without a word: consecutive whole
// IDAT chunks with correct CRCs, a zlib stream with a 32 KiB window that inflates to exactly
// the filtered rows and ends with the last chunk, and known filter types on every row. Any
// other data (damage, trailing bytes, a bad checksum) is left to libpng, whose errors and
// warnings are the reader's; Load then keeps nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/PixelMemory.h"
#include "platform/Streams.h"

namespace kestrune {

class TPngWholeImage {
 public:
  // Compressed and inflated bytes held at once at most.
  static constexpr uint64_t kBudgetBytes = uint64_t{24} << 20;

  // Reads the IDAT chunks from the chunk at `first_chunk` on (their data adds up to
  // `compressed_bytes`) and inflates them into `height` filtered rows of `row_bytes` bytes
  // (pixels of `pixel_bytes` bytes, 1 to 8). False, holding nothing, where the data is not
  // as described above or does not fit the budget; the stream's position is then
  // unspecified.
  bool Load(TStream& stream, int64_t first_chunk, uint64_t compressed_bytes, size_t row_bytes,
            int pixel_bytes, uint32_t height);

  // Unfilters rows [first, first + count) in place, rows being asked for in order, and
  // returns the first one's pixels.
  const uint8_t* Unfilter(uint32_t first, uint32_t count);
  size_t RowStride() const { return row_bytes_ + 1; }

  // Frees the rows.
  void Release() { rows_.reset(); }
  bool Loaded() const { return rows_ != nullptr; }

 private:
  TPixelMemory rows_;  // each row: its filter type, then its bytes
  std::unique_ptr<uint8_t[]> zero_row_;
  size_t row_bytes_ = 0;
  int pixel_bytes_ = 0;
  uint32_t height_ = 0;
  uint32_t unfiltered_ = 0;  // rows unfiltered so far
};

}  // namespace kestrune
