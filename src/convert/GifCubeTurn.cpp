// SPDX-License-Identifier: MIT
#include "convert/GifCubeTurn.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gif/GIFColorReduction.h"
#include "gif/GIFSettings.h"
#include "picture/PixelLimits.h"
#include "platform/ThreadBudget.h"

namespace kestrune {

namespace {

// A fresh output image reduces with its defaults; the table below stands for that reduction
// only because it maps every pixel on its own.
static_assert(kDefaultReductionMethod == ReduceCube216 && kDefaultDitherKind == DitherNone);

// White as a new bitmap starts: the logical screen outside the frame.
constexpr uint32_t kScreenWhite = 0x00FFFFFF;

// The frame is turned in tiles of 64 x 64 source pixels, a line of the cache wide each way:
// the tile's source rows are read and its turned rows written whole lines at a time. Within
// a tile, strips of 16 columns go through 16 x 16 block transposes.
constexpr int kTile = 64;
constexpr int kStrip = 16;

#if defined(__SSE2__)
// Turns the 16 x 16 bytes of `in` (rows top to bottom) so that out[j] holds column j top to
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
#endif

using TByteMap = std::array<uint8_t, 256>;

// Each of the eight bytes of `word` replaced by its entry in `map`.
inline uint64_t MapWord(uint64_t word, const TByteMap& map) {
  uint64_t mapped = 0;
  for (int k = 0; k < 8; ++k) mapped |= uint64_t{map[(word >> (8 * k)) & 0xFF]} << (8 * k);
  return mapped;
}

// Turns `columns` (at most 16) columns of `rows` source rows, starting at `src`, into
// `columns` rows starting at `out`, each `out_step` bytes after the one before: source column
// j becomes the row out + j * out_step. Clockwise, each row holds its column bottom to top;
// counter-clockwise, top to bottom. Every index is replaced by its entry in `map` on the way,
// eight at a time as they are read.
void TurnStrip(const uint8_t* src, size_t stride, int rows, int columns, bool clockwise,
               const TByteMap& map, uint8_t* out, ptrdiff_t out_step) {
  int r = 0;
#if defined(__SSE2__)
  if (columns == 16) {
    for (; r + 16 <= rows; r += 16) {
      __m128i v[16];
      // Clockwise, the block's bottom row comes first in every turned row.
      for (int i = 0; i < 16; ++i) {
        const int row = clockwise ? r + 15 - i : r + i;
        const uint8_t* in = src + static_cast<size_t>(row) * stride;
        uint64_t low, high;
        std::memcpy(&low, in, 8);
        std::memcpy(&high, in + 8, 8);
        v[i] = _mm_set_epi64x(static_cast<int64_t>(MapWord(high, map)),
                              static_cast<int64_t>(MapWord(low, map)));
      }
      Transpose16(v);
      const ptrdiff_t at = clockwise ? rows - 16 - r : r;
      for (int j = 0; j < 16; ++j)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * out_step + at), v[j]);
    }
  }
#endif
  for (; r < rows; ++r) {
    const uint8_t* in = src + static_cast<size_t>(r) * stride;
    const ptrdiff_t at = clockwise ? rows - 1 - r : r;
    for (int j = 0; j < columns; ++j) out[j * out_step + at] = map[in[j]];
  }
}

// Pictures from this size up are turned on two threads; below it starting a thread costs
// more than it saves.
constexpr size_t kTwoThreadPixels = 1 << 20;

struct TCubeTable {
  std::array<uint8_t, 256> index{};
  uint8_t white = 0;
  std::vector<TRGBQuad> colors;
};

// Each index's rendered colour, and white, reduced by the reduction itself.
TCubeTable CubeTableOf(TGIFSubImage& frame) {
  const std::array<uint32_t, 256> colors = frame.PlainIndexColors();
  TBitmap probe;
  probe.Allocate32(257, 1);
  auto* pixels = reinterpret_cast<uint32_t*>(probe.ScanLine(0));
  std::copy(colors.begin(), colors.end(), pixels);
  pixels[256] = kScreenWhite;
  const std::unique_ptr<TBitmap> reduced = ReduceBitmapColors(
      probe, kDefaultReductionMethod, kDefaultDitherKind, kDefaultReductionBitCount, nullptr);
  TCubeTable table;
  const uint8_t* indices = reduced->ScanLine(0);
  std::copy(indices, indices + 256, table.index.begin());
  table.white = indices[256];
  table.colors = reduced->ColorTable();
  return table;
}

}  // namespace

std::unique_ptr<TBitmap> TurnGifOntoCube(TGIFImage& image, bool clockwise) {
  if (image.WantsDither() || image.FrameCount() == 0) return nullptr;
  TGIFSubImage& frame = *image.Frame(0);
  if (frame.Empty() || image.Width() <= 0 || image.Height() <= 0) return nullptr;
  if (frame.LocalMap->EntryCount == 0 && image.ScreenHeader->GlobalMap->EntryCount == 0)
    return nullptr;
  const int width = image.Width(), height = image.Height();
  CheckPixelCount(width, height);
  const TCubeTable table = CubeTableOf(frame);

  // A frame of the logical screen's size covers it whatever its position; any other is
  // placed at its position and clipped, with white around it.
  const int frame_width = frame.Width(), frame_height = frame.Height();
  const bool covers = frame_width == width && frame_height == height;
  const int left = covers ? 0 : frame.Left(), top = covers ? 0 : frame.Top();
  const int c_end = std::min(left + frame_width, width);
  const int r_end = std::min(top + frame_height, height);

  // Turned: `height` columns and `width` rows; source (c, r) lands at (height - 1 - r, c)
  // clockwise, at (r, width - 1 - c) counter-clockwise.
  const size_t row_bytes = RowBytesFor(height, 8);
  TPixelMemory pixels = AllocatePixelMemory(row_bytes * static_cast<size_t>(width));
  const bool margins = left > 0 || top > 0 || c_end < width || r_end < height;
  const uint8_t* raster = frame.Raster.get();
  // Writes the turned rows of source columns [c0, c1): white where the frame leaves the
  // screen uncovered and row padding first; then the frame's indices, tile by tile, mapped
  // onto the cube as they are read.
  auto turn_columns = [&](int c0, int c1) {
    for (int c = c0; c < c1; ++c) {
      uint8_t* row = pixels.get() + row_bytes * static_cast<size_t>(clockwise ? c : width - 1 - c);
      if (margins) std::memset(row, table.white, static_cast<size_t>(height));
      std::memset(row + height, 0, row_bytes - static_cast<size_t>(height));
    }
    if (top >= r_end) return;
    // The frame's rows land in positions [lo, lo + rows) of every turned row.
    const int rows = r_end - top;
    const int lo = clockwise ? height - r_end : top;
    const int last = std::min(c1, c_end);
    const ptrdiff_t row_step = static_cast<ptrdiff_t>(row_bytes);
    for (int s0 = std::max(c0, left); s0 < last; s0 += kTile) {
      const int s1 = std::min(s0 + kTile, last);
      for (int t0 = 0; t0 < rows; t0 += kTile) {
        const int t1 = std::min(t0 + kTile, rows);
        // Where the tile's rows land in each turned row: the last of them first, clockwise.
        const int at = lo + (clockwise ? rows - t1 : t0);
        // The next tile down reads 64 other rows, each from a line of its own: they are
        // asked for now, so that the misses overlap instead of coming one after another.
        for (int r = t1; r < std::min(t1 + kTile, rows); ++r) {
          const uint8_t* next = raster + static_cast<size_t>(r) * frame_width + (s0 - left);
          __builtin_prefetch(next);
          __builtin_prefetch(next + (s1 - s0) - 1);
        }
        for (int j0 = s0; j0 < s1; j0 += kStrip) {
          TurnStrip(raster + static_cast<size_t>(t0) * frame_width + (j0 - left),
                    static_cast<size_t>(frame_width), t1 - t0, std::min(kStrip, s1 - j0), clockwise,
                    table.index, pixels.get() + row_step * (clockwise ? j0 : width - 1 - j0) + at,
                    clockwise ? row_step : -row_step);
        }
      }
    }
  };
  // A large picture is turned on two cores, each writing the rows of half the columns: the
  // turned picture is fresh memory, and the system's clearing of its pages is a good part
  // of the work.
  // The second core is borrowed from the thread budget; without it (or without a thread)
  // this one turns every column, to the same bytes.
  const int half = width / 2;
  const THelperThreads helper(
      static_cast<size_t>(width) * static_cast<size_t>(height) >= kTwoThreadPixels ? 1 : 0);
  std::thread other;
  if (helper.Count() > 0) {
    try {
      other = std::thread([&] {
        const TThreadAtWork at_work;
        turn_columns(half, width);
      });
    } catch (...) {
      // No thread: this one turns every column.
    }
  }
  {
    const TThreadAtWork at_work;
    turn_columns(0, other.joinable() ? half : width);
  }
  if (other.joinable()) other.join();
  auto cube = std::make_unique<TBitmap>();
  cube->Assign(height, width, TPixelFormat::pf8bit, std::move(pixels), table.colors);
  return cube;
}

}  // namespace kestrune
