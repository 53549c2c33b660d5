// SPDX-License-Identifier: MIT
#include "formats/png/PngWholeImage.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>

#include <png.h>

#include "platform/PixelMemory.h"

namespace kestrune {

namespace {

// Frees the libdeflate decompressor on every return out of Load; `d` is null when allocation
// fails, which Load checks before inflating.
struct TDecompressor {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~TDecompressor() {
    if (d) libdeflate_free_decompressor(d);
  }
};

// The five filters undone on one row; `up` is the row above (zeros for the first row).
template <int kBpp>
void UnfilterRow(uint8_t type, uint8_t* row, const uint8_t* up, size_t n) {
  // Bytes left of the row's start count as zero, so Average and Paeth treat their first kBpp bytes
  // apart from the rest.
  switch (type) {
    case 1:
      for (size_t i = kBpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - kBpp]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + up[i]);
      break;
    case 3:
      for (size_t i = 0; i < kBpp && i < n; ++i) row[i] = uint8_t(row[i] + (up[i] >> 1));
      for (size_t i = kBpp; i < n; ++i)
        row[i] = uint8_t(row[i] + ((unsigned(row[i - kBpp]) + up[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < kBpp && i < n; ++i) row[i] = uint8_t(row[i] + up[i]);
      for (size_t i = kBpp; i < n; ++i) {
        const int a = row[i - kBpp], b = up[i], c = up[i - kBpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        // Paeth picks whichever of left, up and upper-left is nearest a + b - c, ties going to
        // left, then up: a = 10, b = 20, c = 15 gives pa = 5, pb = 5, pc = 0, so c.
        const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        row[i] = uint8_t(row[i] + predictor);
      }
      break;
    default:  // 0: none (other types are refused by Load)
      break;
  }
}

using TUnfilter = void (*)(uint8_t, uint8_t*, const uint8_t*, size_t);
// Indexed by pixel_bytes - 1; Load admits only 1 to 8, so the index stays 0 to 7.
constexpr TUnfilter kUnfilters[] = {UnfilterRow<1>, UnfilterRow<2>, UnfilterRow<3>, UnfilterRow<4>,
                                    UnfilterRow<5>, UnfilterRow<6>, UnfilterRow<7>, UnfilterRow<8>};

}  // namespace

bool TPngWholeImage::Load(TStream& stream, int64_t first_chunk, uint64_t compressed_bytes,
                          size_t row_bytes, int pixel_bytes, uint32_t height) {
  rows_.reset();
  if (pixel_bytes < 1 || pixel_bytes > 8 || row_bytes == 0 || height == 0) return false;
  // Each row carries one filter-type byte before its bytes: 3000-byte rows, 2000 high, inflate to
  // 3001 * 2000 = 6,002,000 bytes.
  const uint64_t inflated = (uint64_t{row_bytes} + 1) * height;
  // Compared by subtraction after bounding compressed_bytes, so the sum cannot overflow.
  if (compressed_bytes < 2 || compressed_bytes > kBudgetBytes ||
      inflated > kBudgetBytes - compressed_bytes)
    return false;

  // Both buffers in huge pages where they are large (fresh small pages cost more to fault
  // in than the inflate saves); every byte is written before it is read.
  const size_t compressed_size = static_cast<size_t>(compressed_bytes);
  const TPixelMemory compressed = AllocatePixelMemory(compressed_size);
  size_t filled = 0;
  // A chunk is a 4-byte length, 4-byte type, its data and a 4-byte CRC, hence the next one 12 +
  // length further on; the walk ends at the first chunk that is not IDAT or at the stream's end.
  for (int64_t at = first_chunk;;) {
    stream.SetPosition(at);
    uint8_t head[8];
    if (stream.ReadUpTo(head, sizeof head) != sizeof head) break;
    if (std::memcmp(head + 4, "IDAT", 4) != 0) break;
    const uint32_t length = png_get_uint_32(head);
    // Keeps every chunk inside the buffer and refuses more data than compressed_bytes promised.
    if (length > compressed_size - filled) return false;
    uint8_t* data = compressed.get() + filled;
    uint8_t crc[4];
    if (stream.ReadUpTo(data, length) != length || stream.ReadUpTo(crc, 4) != 4) return false;
    // The CRC covers the type and data but not the length.
    const uint32_t sum = libdeflate_crc32(libdeflate_crc32(0, head + 4, 4), data, length);
    if (sum != png_get_uint_32(crc)) return false;
    filled += length;
    at += 12 + int64_t{length};
  }
  // A 32 KiB window, as libpng's zlib insists on for every distance in the data.
  if (filled != compressed_size || compressed[0] != 0x78) return false;

  TDecompressor decompressor;
  if (!decompressor.d) return false;
  TPixelMemory rows = AllocatePixelMemory(static_cast<size_t>(inflated));
  size_t in_used = 0, out_made = 0;
  // Exact counts refuse bytes after the zlib stream and output short of the rows.
  if (libdeflate_zlib_decompress_ex(decompressor.d, compressed.get(), compressed_size, rows.get(),
                                    static_cast<size_t>(inflated), &in_used,
                                    &out_made) != LIBDEFLATE_SUCCESS ||
      in_used != compressed_size || out_made != inflated)
    return false;
  for (uint32_t y = 0; y < height; ++y)
    if (rows[(row_bytes + 1) * y] > 4) return false;

  // Stands in for the row above row 0.
  zero_row_.reset(new uint8_t[row_bytes]());
  rows_ = std::move(rows);
  row_bytes_ = row_bytes;
  pixel_bytes_ = pixel_bytes;
  height_ = height;
  unfiltered_ = 0;
  return true;
}

const uint8_t* TPngWholeImage::Unfilter(uint32_t first, uint32_t count) {
  const size_t stride = RowStride();
  const TUnfilter unfilter = kUnfilters[pixel_bytes_ - 1];
  // Each row is unfiltered against the finished row above, so rows go strictly in order from
  // unfiltered_; rows already done are not redone.
  for (; unfiltered_ < first + count && unfiltered_ < height_; ++unfiltered_) {
    uint8_t* row = rows_.get() + stride * unfiltered_;
    // Skips the previous row's filter byte.
    const uint8_t* up = unfiltered_ == 0 ? zero_row_.get() : row - stride + 1;
    unfilter(row[0], row + 1, up, row_bytes_);
  }
  // Points past the first row's filter byte; later rows stay RowStride apart, each still led by
  // its filter byte.
  return rows_.get() + stride * first + 1;
}

}  // namespace kestrune
