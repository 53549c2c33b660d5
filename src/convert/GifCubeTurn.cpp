// SPDX-License-Identifier: MIT
#include "convert/GifCubeTurn.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/PixelLimits.h"
#include "gif/GIFColorReduction.h"
#include "gif/GIFSettings.h"

namespace kestrune {

namespace {

// A fresh output image reduces with its defaults; the table below stands for that reduction
// only because it maps every pixel on its own.
static_assert(kDefaultReductionMethod == ReduceCube216 && kDefaultDitherKind == DitherNone);

// White as a new bitmap starts: the logical screen outside the frame.
constexpr uint32_t kScreenWhite = 0x00FFFFFF;

// Source rows and columns turned per tile: 64 x 64 bytes in and out stay in the first-level
// cache.
constexpr int kTile = 64;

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
  if (left > 0 || top > 0 || c_end < width || r_end < height)
    std::memset(pixels.get(), table.white, row_bytes * static_cast<size_t>(width));
  for (int y = 0; y < width; ++y)
    std::memset(pixels.get() + row_bytes * static_cast<size_t>(y) + height, 0,
                row_bytes - static_cast<size_t>(height));

  const uint8_t* raster = frame.Raster.get();
  const ptrdiff_t step = clockwise ? -1 : 1;
  for (int r0 = top; r0 < r_end; r0 += kTile) {
    const int r1 = std::min(r0 + kTile, r_end);
    for (int c = left; c < c_end; ++c) {
      const uint8_t* src = raster + static_cast<size_t>(r0 - top) * frame_width + (c - left);
      uint8_t* out = pixels.get() + row_bytes * static_cast<size_t>(clockwise ? c : width - 1 - c) +
                     (clockwise ? height - 1 - r0 : r0);
      for (int r = r0; r < r1; ++r, src += frame_width, out += step) *out = table.index[*src];
    }
  }
  auto cube = std::make_unique<TBitmap>();
  cube->Assign(height, width, TPixelFormat::pf8bit, std::move(pixels), table.colors);
  return cube;
}

}  // namespace kestrune
