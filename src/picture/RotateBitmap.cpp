// SPDX-License-Identifier: MIT
#include "picture/RotateBitmap.h"

#include <algorithm>
#include <cstring>

#include "picture/Orientation.h"
#include "picture/PictureMessages.h"
#include "platform/Exceptions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune {

namespace {

// Source rows and columns handled per tile: a 128 x 128 tile reads and writes 64 KiB, which
// stays in the second-level cache while the tile is turned (measured best of 32 to 256).
constexpr int kTile = 128;

// From this destination size on, rows are written with non-temporal stores: the turned
// picture cannot stay in the caches anyway, and streaming it out saves reading every
// destination line before writing it (about a third of the time of a 48 MB turn).
constexpr size_t kStreamingBytes = size_t{8} << 20;

// Turns the 4 x 4 block whose top-left source pixel is (column c, row r).
template <bool kStream>
inline void TurnBlock4(const uint32_t* src, size_t ss, uint32_t* dst, size_t ds, int width,
                       int height, int c, int r, bool clockwise) {
#if defined(__SSE2__)
  // Clockwise the block's rows are taken bottom row first, so that after the transpose each
  // destination row is already in right-to-left source order.
  const uint32_t* row0 = src + ss * static_cast<size_t>(clockwise ? r + 3 : r) + c;
  const ptrdiff_t step = clockwise ? -static_cast<ptrdiff_t>(ss) : static_cast<ptrdiff_t>(ss);
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + step));
  __m128i cc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 2 * step));
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 3 * step));
  __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(cc, d);
  __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(cc, d);
  __m128i out[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                    _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
  for (int i = 0; i < 4; ++i) {
    // Destination row of source column c + i, starting at the block's first column.
    uint32_t* at = clockwise ? dst + ds * static_cast<size_t>(c + i) + (height - 4 - r)
                             : dst + ds * static_cast<size_t>(width - 1 - c - i) + r;
    if constexpr (kStream)
      _mm_stream_si128(reinterpret_cast<__m128i*>(at), out[i]);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), out[i]);
  }
#else
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      uint32_t p = src[ss * static_cast<size_t>(r + j) + c + i];
      if (clockwise)
        dst[ds * static_cast<size_t>(c + i) + (height - 1 - r - j)] = p;
      else
        dst[ds * static_cast<size_t>(width - 1 - c - i) + r + j] = p;
    }
#endif
}

inline void TurnPixel(const uint32_t* src, size_t ss, uint32_t* dst, size_t ds, int width,
                      int height, int c, int r, bool clockwise) {
  uint32_t p = src[ss * static_cast<size_t>(r) + c];
  if (clockwise)
    dst[ds * static_cast<size_t>(c) + (height - 1 - r)] = p;
  else
    dst[ds * static_cast<size_t>(width - 1 - c) + r] = p;
}

template <bool kStream>
void TurnFullBlocks(const uint32_t* src, int width, int height, size_t src_stride, uint32_t* dst,
                    size_t dst_stride, bool clockwise) {
  const int full_w = width & ~3;
  const int full_h = height & ~3;
  for (int r0 = 0; r0 < full_h; r0 += kTile) {
    const int r1 = std::min(r0 + kTile, full_h);
    for (int c0 = 0; c0 < full_w; c0 += kTile) {
      const int c1 = std::min(c0 + kTile, full_w);
      // Inner loop along the source column strip: the four destination rows it fills are
      // written front to back, one whole cache line after another.
      for (int c = c0; c < c1; c += 4)
        for (int r = r0; r < r1; r += 4)
          TurnBlock4<kStream>(src, src_stride, dst, dst_stride, width, height, c, r, clockwise);
    }
  }
#if defined(__SSE2__)
  if constexpr (kStream) _mm_sfence();
#endif
}

}  // namespace

void RotatePixels32(const uint32_t* src, int width, int height, size_t src_stride, uint32_t* dst,
                    size_t dst_stride, bool clockwise) {
  const int full_w = width & ~3;
  const int full_h = height & ~3;
  // Streaming stores need every 4-pixel group of the destination on a 16-byte boundary.
  const bool aligned = reinterpret_cast<uintptr_t>(dst) % 16 == 0 && dst_stride % 4 == 0 &&
                       (!clockwise || height % 4 == 0);
  if (aligned && dst_stride * 4 * static_cast<size_t>(width) >= kStreamingBytes)
    TurnFullBlocks<true>(src, width, height, src_stride, dst, dst_stride, clockwise);
  else
    TurnFullBlocks<false>(src, width, height, src_stride, dst, dst_stride, clockwise);
  // The right-hand columns and bottom rows that do not fill a 4 x 4 block.
  for (int r = 0; r < height; ++r) {
    const int c_begin = r < full_h ? full_w : 0;
    for (int c = c_begin; c < width; ++c)
      TurnPixel(src, src_stride, dst, dst_stride, width, height, c, r, clockwise);
  }
}

void RequireTurnable(const TBitmap& source) {
  if (source.BitsPerPixel() != 32 || source.Masks().Any())
    throw EInvalidGraphicOperation(kTurnNeeds32BitText);
}

void TurnBandInto(const TPixelBand& band, int width, int height, uint8_t* turned,
                  size_t turned_row_bytes, bool clockwise) {
  if (band.Rows <= 0 || band.Columns <= 0) return;
  if (band.PixelBytes == 4 && band.ColumnStep == 1 && band.RowStep == 1) {
    // Band rows [FirstRow, FirstRow + Rows) become a run of turned columns: clockwise the
    // right-hand side of the turned picture for the top rows, counter-clockwise the left.
    const int column = clockwise ? height - band.FirstRow - band.Rows : band.FirstRow;
    const int row = clockwise ? band.FirstColumn : width - band.FirstColumn - band.Columns;
    uint8_t* at = turned + turned_row_bytes * static_cast<size_t>(row) + 4 * size_t(column);
    RotatePixels32(reinterpret_cast<const uint32_t*>(band.Pixels), band.Columns, band.Rows,
                   band.RowBytes / 4, reinterpret_cast<uint32_t*>(at), turned_row_bytes / 4,
                   clockwise);
    return;
  }
  PlaceBandPixels(band, width, height, QuarterTurn(clockwise), turned, turned_row_bytes);
}

void RotateBitmap(const TBitmap* source, std::unique_ptr<TBitmap>& destination, bool clockwise) {
  if (!source) return;
  destination.reset();
  RequireTurnable(*source);
  auto turned = std::make_unique<TBitmap>();
  turned->Allocate32(source->Height(), source->Width());
  if (!source->Empty()) {
    RotatePixels32(reinterpret_cast<const uint32_t*>(source->Bits()), source->Width(),
                   source->Height(), source->RowBytes() / 4,
                   reinterpret_cast<uint32_t*>(turned->Bits()), turned->RowBytes() / 4, clockwise);
  }
  destination = std::move(turned);
}

}  // namespace kestrune
