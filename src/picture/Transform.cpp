// SPDX-License-Identifier: MIT
#include "picture/Transform.h"

#include <algorithm>
#include <cstring>

#include "picture/PictureMessages.h"
#include "platform/Exceptions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune {

namespace {

// Every kernel below moves a block of `columns` x `rows` source pixels (`src`, rows
// `src_stride` apart) into the rectangle of the destination they fill (`dst`, its top-left
// pixel, rows `dst_stride` apart). Within it, source pixel (j, i) lands at
//   transposing:  row (my ? columns - 1 - j : j), column (mx ? rows - 1 - i : i)
//   otherwise:    row (my ? rows - 1 - i : i),    column (mx ? columns - 1 - j : j)
// with mx and my the orientation's mirrors. Strides count pixels. The blocks are passed by
// value: a copy of its own lets the compiler keep the fields in registers across the stores.

// ---- 32-bit pixels ----

// Source rows and columns transposed per tile: a 128 x 128 tile reads and writes 64 KiB,
// which stays in the second-level cache while the tile is turned (measured best of 32 to
// 256).
constexpr int kTile32 = 128;

// From this destination size on, rows are written with non-temporal stores: the transposed
// picture cannot stay in the caches anyway, and streaming it out saves reading every
// destination line before writing it (about a third of the time of a 48 MB turn).
constexpr size_t kStreamingBytes = size_t{8} << 20;

struct TBlock32 {
  const uint32_t* src;
  size_t ss;
  uint32_t* dst;
  size_t ds;
  int columns, rows;
  bool mx, my;
  // Destination of source pixel (c, r) and of the run that starts there.
  uint32_t* At(int c, int r) const {
    return dst + ds * static_cast<size_t>(my ? columns - 1 - c : c) + (mx ? rows - 1 - r : r);
  }
};

// Transposes the 4 x 4 block whose top-left source pixel is (column c, row r).
template <bool kStream, bool kMx, bool kMy>
[[gnu::always_inline]] inline void TransposeBlock4(const TBlock32& b, int c, int r) {
#if defined(__SSE2__)
  // With mx the block's rows are taken bottom row first, so that after the transpose each
  // destination row is already in right-to-left source order.
  const uint32_t* row0 = b.src + b.ss * static_cast<size_t>(kMx ? r + 3 : r) + c;
  const ptrdiff_t step = kMx ? -static_cast<ptrdiff_t>(b.ss) : static_cast<ptrdiff_t>(b.ss);
  __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0));
  __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + step));
  __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 2 * step));
  __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 3 * step));
  __m128i t0 = _mm_unpacklo_epi32(p, q), t1 = _mm_unpacklo_epi32(s, t);
  __m128i t2 = _mm_unpackhi_epi32(p, q), t3 = _mm_unpackhi_epi32(s, t);
  __m128i out[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                    _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
  for (int i = 0; i < 4; ++i) {
    // Destination row of source column c + i, starting at the block's first column.
    uint32_t* at = b.dst + b.ds * static_cast<size_t>(kMy ? b.columns - 1 - c - i : c + i) +
                   (kMx ? b.rows - 4 - r : r);
    if constexpr (kStream)
      _mm_stream_si128(reinterpret_cast<__m128i*>(at), out[i]);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), out[i]);
  }
#else
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      *b.At(c + i, r + j) = b.src[b.ss * static_cast<size_t>(r + j) + c + i];
#endif
}

template <bool kStream, bool kMx, bool kMy>
void TransposeFullBlocks(const TBlock32 b) {
  const int full_w = b.columns & ~3;
  const int full_h = b.rows & ~3;
  for (int r0 = 0; r0 < full_h; r0 += kTile32) {
    const int r1 = std::min(r0 + kTile32, full_h);
    for (int c0 = 0; c0 < full_w; c0 += kTile32) {
      const int c1 = std::min(c0 + kTile32, full_w);
      // Inner loop along the source column strip: the four destination rows it fills are
      // written front to back, one whole cache line after another.
      for (int c = c0; c < c1; c += 4)
        for (int r = r0; r < r1; r += 4) TransposeBlock4<kStream, kMx, kMy>(b, c, r);
    }
  }
#if defined(__SSE2__)
  if constexpr (kStream) _mm_sfence();
#endif
}

void Transpose32(const TBlock32 b) {
  const int full_w = b.columns & ~3;
  const int full_h = b.rows & ~3;
  // Streaming stores need every 4-pixel group of the destination on a 16-byte boundary.
  const bool aligned =
      reinterpret_cast<uintptr_t>(b.dst) % 16 == 0 && b.ds % 4 == 0 && (!b.mx || b.rows % 4 == 0);
  const bool stream = aligned && b.ds * 4 * static_cast<size_t>(b.columns) >= kStreamingBytes;
  // One loop for each combination, so that no store waits on a test.
  using TLoop = void (*)(TBlock32);
  static constexpr TLoop kLoops[8] = {
      TransposeFullBlocks<false, false, false>, TransposeFullBlocks<false, false, true>,
      TransposeFullBlocks<false, true, false>,  TransposeFullBlocks<false, true, true>,
      TransposeFullBlocks<true, false, false>,  TransposeFullBlocks<true, false, true>,
      TransposeFullBlocks<true, true, false>,   TransposeFullBlocks<true, true, true>};
  kLoops[(stream ? 4 : 0) + (b.mx ? 2 : 0) + (b.my ? 1 : 0)](b);
  // The right-hand columns and bottom rows that do not fill a 4 x 4 block.
  for (int r = 0; r < b.rows; ++r) {
    const uint32_t* in = b.src + b.ss * static_cast<size_t>(r);
    for (int c = r < full_h ? full_w : 0; c < b.columns; ++c) *b.At(c, r) = in[c];
  }
}

void Mirror32(const TBlock32 b) {
  for (int i = 0; i < b.rows; ++i) {
    const uint32_t* in = b.src + b.ss * static_cast<size_t>(i);
    uint32_t* out = b.dst + b.ds * static_cast<size_t>(b.my ? b.rows - 1 - i : i);
    if (!b.mx) {
      std::memcpy(out, in, 4 * static_cast<size_t>(b.columns));
    } else {
      for (int j = b.columns - 1; j >= 0; --j) out[j] = *in++;
    }
  }
}

// ---- 8-bit indices ----

// The block is transposed in tiles of 64 x 64 source pixels, a line of the cache wide each
// way: the tile's source rows are read and its transposed rows written whole lines at a
// time. Within a tile, strips of 16 columns go through 16 x 16 block transposes.
constexpr int kTile8 = 64;
constexpr int kStrip8 = 16;

#if defined(__SSE2__)
// Turns the 16 x 16 bytes of `v` (rows top to bottom) so that v[j] holds column j top to
// bottom. Each round interleaves row i with row i + 8; four rounds move a byte's row into
// its column and its column into its row.
inline void Transpose16(__m128i v[16]) {
  for (int round = 0; round < 4; ++round) {
    __m128i w[16];
    for (int i = 0; i < 8; ++i) {
      w[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
      w[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
    }
    for (int i = 0; i < 16; ++i) v[i] = w[i];
  }
}

// Each of the eight bytes of `word` replaced by its entry in `map`.
inline uint64_t MapWord(uint64_t word, const TIndexMap& map) {
  uint64_t mapped = 0;
  for (int k = 0; k < 8; ++k) mapped |= uint64_t{map[(word >> (8 * k)) & 0xFF]} << (8 * k);
  return mapped;
}

// The 16 bytes at `in`, each through `map` when there is one.
template <bool kMapped>
inline __m128i Load16(const uint8_t* in, const TIndexMap* map) {
  if constexpr (kMapped) {
    uint64_t low, high;
    std::memcpy(&low, in, 8);
    std::memcpy(&high, in + 8, 8);
    return _mm_set_epi64x(static_cast<int64_t>(MapWord(high, *map)),
                          static_cast<int64_t>(MapWord(low, *map)));
  } else {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  }
}
#endif

template <bool kMapped>
inline uint8_t Index(uint8_t value, const TIndexMap* map) {
  if constexpr (kMapped)
    return (*map)[value];
  else
    return value;
}

// Transposes `columns` (at most 16) columns of `rows` source rows, starting at `src`, into
// `columns` rows starting at `out`, each `out_step` bytes after the one before: source column
// j becomes the row out + j * out_step. With `mx`, each row holds its column bottom to top;
// without, top to bottom.
template <bool kMapped>
void TransposeStrip8(const uint8_t* src, size_t stride, int rows, int columns, bool mx,
                     const TIndexMap* map, uint8_t* out, ptrdiff_t out_step) {
  int r = 0;
#if defined(__SSE2__)
  if (columns == 16) {
    for (; r + 16 <= rows; r += 16) {
      __m128i v[16];
      // With mx the block's bottom row comes first in every transposed row.
      for (int i = 0; i < 16; ++i)
        v[i] = Load16<kMapped>(src + static_cast<size_t>(mx ? r + 15 - i : r + i) * stride, map);
      Transpose16(v);
      const ptrdiff_t at = mx ? rows - 16 - r : r;
      for (int j = 0; j < 16; ++j)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * out_step + at), v[j]);
    }
  }
#endif
  for (; r < rows; ++r) {
    const uint8_t* in = src + static_cast<size_t>(r) * stride;
    const ptrdiff_t at = mx ? rows - 1 - r : r;
    for (int j = 0; j < columns; ++j) out[j * out_step + at] = Index<kMapped>(in[j], map);
  }
}

struct TBlock8 {
  const uint8_t* src;
  size_t ss;
  uint8_t* dst;
  size_t ds;
  int columns, rows;
  bool mx, my;
  const TIndexMap* map;
};

template <bool kMapped>
void Transpose8(const TBlock8 b) {
  const ptrdiff_t row_step = b.my ? -static_cast<ptrdiff_t>(b.ds) : static_cast<ptrdiff_t>(b.ds);
  for (int s0 = 0; s0 < b.columns; s0 += kTile8) {
    const int s1 = std::min(s0 + kTile8, b.columns);
    for (int t0 = 0; t0 < b.rows; t0 += kTile8) {
      const int t1 = std::min(t0 + kTile8, b.rows);
      // Where the tile's rows land in each transposed row: the last of them first with mx.
      const int at = b.mx ? b.rows - t1 : t0;
      // The next tile down reads 64 other rows, each from a line of its own: they are asked
      // for now, so that the misses overlap instead of coming one after another.
      for (int r = t1; r < std::min(t1 + kTile8, b.rows); ++r) {
        const uint8_t* next = b.src + static_cast<size_t>(r) * b.ss + s0;
        __builtin_prefetch(next);
        __builtin_prefetch(next + (s1 - s0) - 1);
      }
      for (int j0 = s0; j0 < s1; j0 += kStrip8) {
        uint8_t* out = b.dst + b.ds * static_cast<size_t>(b.my ? b.columns - 1 - j0 : j0) + at;
        TransposeStrip8<kMapped>(b.src + static_cast<size_t>(t0) * b.ss + j0, b.ss, t1 - t0,
                                 std::min(kStrip8, s1 - j0), b.mx, b.map, out, row_step);
      }
    }
  }
}

template <bool kMapped>
void Mirror8(const TBlock8 b) {
  for (int i = 0; i < b.rows; ++i) {
    const uint8_t* in = b.src + b.ss * static_cast<size_t>(i);
    uint8_t* out = b.dst + b.ds * static_cast<size_t>(b.my ? b.rows - 1 - i : i);
    if (!b.mx && !kMapped) {
      std::memcpy(out, in, static_cast<size_t>(b.columns));
    } else if (!b.mx) {
      for (int j = 0; j < b.columns; ++j) out[j] = Index<kMapped>(in[j], b.map);
    } else {
      for (int j = b.columns - 1; j >= 0; --j) out[j] = Index<kMapped>(*in++, b.map);
    }
  }
}

template <bool kMapped>
void Place8(const TBlock8& b, bool transpose) {
  if (transpose)
    Transpose8<kMapped>(b);
  else
    Mirror8<kMapped>(b);
}

// ---- any pixel size, any step ----

// Where the orientation swaps the axes, each source column becomes a destination row: the
// band is moved in tiles of 16 source columns by up to 64 source rows, column after column
// within a tile, so that each destination row takes a run of pixels at a time (a cache line
// and more) and the tile's source lines stay in the first-level cache while its columns are
// read. In source order instead, every pixel of a row went to a destination row and page of
// its own: an interlaced 8192 x 16384 picture took up to three times as long as the same
// picture plain. Interlace passes fill every second to eighth pixel of every second to
// eighth row, so their runs are spaced out, and a destination line is written by each pass
// with pixels in it.
constexpr int kSteppedTileColumns = 16;
constexpr int kSteppedTileRows = 64;

// Band pixel (j, i) is read at src + j * pixel + i * src_row_bytes and lands at
// dst + j * column_step + i * row_step (steps in bytes, negative where mirrored).
struct TSteppedBlock {
  const uint8_t* src;
  size_t src_row_bytes;
  uint8_t* dst;
  ptrdiff_t column_step, row_step;
  int columns, rows;
  size_t pixel;
  const TIndexMap* map;
};

// One pixel of kBytes bytes (of `pixel` bytes when kBytes is 0), through the map if kMapped.
template <int kBytes, bool kMapped>
[[gnu::always_inline]] inline void CopyPixel(uint8_t* out, const uint8_t* in, size_t pixel,
                                             const TIndexMap* map) {
  if constexpr (kMapped)
    *out = (*map)[*in];
  else if constexpr (kBytes != 0)
    std::memcpy(out, in, kBytes);
  else
    std::memcpy(out, in, pixel);
}

template <int kBytes, bool kMapped>
void PlaceStepped(const TSteppedBlock b, bool transpose) {
  const size_t pixel = kBytes != 0 ? size_t{kBytes} : b.pixel;
  if (!transpose) {
    // Source rows stay destination rows: each is written front to back.
    for (int i = 0; i < b.rows; ++i) {
      const uint8_t* in = b.src + b.src_row_bytes * static_cast<size_t>(i);
      uint8_t* out = b.dst + b.row_step * i;
      for (int j = 0; j < b.columns; ++j, in += pixel, out += b.column_step)
        CopyPixel<kBytes, kMapped>(out, in, pixel, b.map);
    }
    return;
  }
  for (int j0 = 0; j0 < b.columns; j0 += kSteppedTileColumns) {
    const int j1 = std::min(j0 + kSteppedTileColumns, b.columns);
    for (int i0 = 0; i0 < b.rows; i0 += kSteppedTileRows) {
      const int i1 = std::min(i0 + kSteppedTileRows, b.rows);
      for (int j = j0; j < j1; ++j) {
        const uint8_t* in =
            b.src + pixel * static_cast<size_t>(j) + b.src_row_bytes * static_cast<size_t>(i0);
        uint8_t* out = b.dst + b.column_step * j + b.row_step * i0;
        for (int i = i0; i < i1; ++i, in += b.src_row_bytes, out += b.row_step)
          CopyPixel<kBytes, kMapped>(out, in, pixel, b.map);
      }
    }
  }
}

// Any band: its first pixel's place and the steps from it found once, then a kernel for
// the pixel size (the sizes a PNG's own samples take, others at run time).
void PlaceAnyPixels(const TPixelBand& band, int width, int height, TOrientation o, uint8_t* dst,
                    size_t dst_row_bytes, const TIndexMap* map) {
  const int out_width = o.transpose ? height : width;
  const int out_height = o.transpose ? width : height;
  const size_t pixel = static_cast<size_t>(band.PixelBytes);
  int x = o.transpose ? band.FirstRow : band.FirstColumn;
  int y = o.transpose ? band.FirstColumn : band.FirstRow;
  if (o.mirror_x) x = out_width - 1 - x;
  if (o.mirror_y) y = out_height - 1 - y;
  // Bytes from the destination of a source pixel to that of the next one across and down
  // the source.
  const ptrdiff_t pixel_step = static_cast<ptrdiff_t>(pixel);
  const ptrdiff_t row_step = static_cast<ptrdiff_t>(dst_row_bytes);
  const ptrdiff_t across =
      o.transpose ? (o.mirror_y ? -row_step : row_step) : (o.mirror_x ? -pixel_step : pixel_step);
  const ptrdiff_t down =
      o.transpose ? (o.mirror_x ? -pixel_step : pixel_step) : (o.mirror_y ? -row_step : row_step);
  const TSteppedBlock block{
      band.Pixels,
      band.RowBytes,
      dst + dst_row_bytes * static_cast<size_t>(y) + pixel * static_cast<size_t>(x),
      across * band.ColumnStep,
      down * band.RowStep,
      band.Columns,
      band.Rows,
      pixel,
      map};
  switch (band.PixelBytes) {
    case 1:
      return map ? PlaceStepped<1, true>(block, o.transpose)
                 : PlaceStepped<1, false>(block, o.transpose);
    case 2:
      return PlaceStepped<2, false>(block, o.transpose);
    case 3:
      return PlaceStepped<3, false>(block, o.transpose);
    case 4:
      return PlaceStepped<4, false>(block, o.transpose);
    case 6:
      return PlaceStepped<6, false>(block, o.transpose);
    case 8:
      return PlaceStepped<8, false>(block, o.transpose);
    default:
      return PlaceStepped<0, false>(block, o.transpose);
  }
}

}  // namespace

void PlaceBand(const TPixelBand& band, int width, int height, TOrientation o, uint8_t* dst,
               size_t dst_row_bytes, const TIndexMap* map) {
  if (band.Rows <= 0 || band.Columns <= 0) return;
  if (band.PixelBytes != 1) map = nullptr;
  const bool plain = band.ColumnStep == 1 && band.RowStep == 1;
  // 32-bit words need their rows on word boundaries.
  const bool words = band.PixelBytes == 4 && band.RowBytes % 4 == 0 && dst_row_bytes % 4 == 0 &&
                     reinterpret_cast<uintptr_t>(band.Pixels) % 4 == 0 &&
                     reinterpret_cast<uintptr_t>(dst) % 4 == 0;
  if (!plain || (band.PixelBytes != 1 && !words))
    return PlaceAnyPixels(band, width, height, o, dst, dst_row_bytes, map);

  // The destination rectangle the band fills: its first column and row.
  int x0, y0;
  if (o.transpose) {
    x0 = o.mirror_x ? height - band.FirstRow - band.Rows : band.FirstRow;
    y0 = o.mirror_y ? width - band.FirstColumn - band.Columns : band.FirstColumn;
  } else {
    x0 = o.mirror_x ? width - band.FirstColumn - band.Columns : band.FirstColumn;
    y0 = o.mirror_y ? height - band.FirstRow - band.Rows : band.FirstRow;
  }
  uint8_t* origin = dst + dst_row_bytes * static_cast<size_t>(y0) +
                    static_cast<size_t>(band.PixelBytes) * static_cast<size_t>(x0);
  if (band.PixelBytes == 4) {
    const TBlock32 block{reinterpret_cast<const uint32_t*>(band.Pixels),
                         band.RowBytes / 4,
                         reinterpret_cast<uint32_t*>(origin),
                         dst_row_bytes / 4,
                         band.Columns,
                         band.Rows,
                         o.mirror_x,
                         o.mirror_y};
    if (o.transpose)
      Transpose32(block);
    else
      Mirror32(block);
    return;
  }
  const TBlock8 block{band.Pixels, band.RowBytes, origin, dst_row_bytes, band.Columns, band.Rows,
                      o.mirror_x,  o.mirror_y,    map};
  if (map)
    Place8<true>(block, o.transpose);
  else
    Place8<false>(block, o.transpose);
}

void TransformRows32(const uint32_t* rows, size_t stride, int width, int height, int first_row,
                     int count, TOrientation orientation, uint32_t* dst, size_t dst_stride) {
  TPixelBand band;
  band.Pixels = reinterpret_cast<const uint8_t*>(rows);
  band.RowBytes = stride * 4;
  band.PixelBytes = 4;
  band.Columns = width;
  band.Rows = count;
  band.FirstRow = first_row;
  PlaceBand(band, width, height, orientation, reinterpret_cast<uint8_t*>(dst), dst_stride * 4);
}

void RequireTurnable(const TBitmap& source) {
  if (source.BitsPerPixel() != 32 || source.Masks().Any())
    throw EInvalidGraphicOperation(kTurnNeeds32BitText);
}

void TransformBitmap(const TBitmap* source, std::unique_ptr<TBitmap>& destination,
                     TOrientation orientation) {
  if (!source) return;
  destination.reset();
  RequireTurnable(*source);
  auto out = std::make_unique<TBitmap>();
  const int width = source->Width(), height = source->Height();
  if (orientation.transpose)
    out->Allocate32(height, width);
  else
    out->Allocate32(width, height);
  if (!source->Empty())
    TransformRows32(reinterpret_cast<const uint32_t*>(source->Bits()), source->RowBytes() / 4,
                    width, height, 0, height, orientation, reinterpret_cast<uint32_t*>(out->Bits()),
                    out->RowBytes() / 4);
  destination = std::move(out);
}

void RotateBitmap(const TBitmap* source, std::unique_ptr<TBitmap>& destination, bool clockwise) {
  TransformBitmap(source, destination, QuarterTurn(clockwise));
}

}  // namespace kestrune
