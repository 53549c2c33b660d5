// SPDX-License-Identifier: MIT
#include "convert/GifCubeTurn.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "gif/GIFColorReduction.h"
#include "gif/GIFSettings.h"
#include "picture/PixelLimits.h"
#include "picture/Transform.h"
#include "platform/ThreadBudget.h"

namespace kestrune {

namespace {

// A fresh output image reduces with its defaults; the table below stands for that reduction
// only because it maps every pixel on its own.
static_assert(kDefaultReductionMethod == ReduceCube216 && kDefaultDitherKind == DitherNone);

// White as a new bitmap starts: the logical screen outside the frame.
constexpr uint32_t kScreenWhite = 0x00FFFFFF;

// Pictures from this size up are turned on two threads; below it starting a thread costs
// more than it saves.
constexpr size_t kTwoThreadPixels = 1 << 20;

struct TCubeTable {
  TIndexMap index{};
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
  // screen uncovered and row padding first; then the frame's indices, mapped onto the cube
  // as they move.
  auto turn_columns = [&](int c0, int c1) {
    for (int c = c0; c < c1; ++c) {
      uint8_t* row = pixels.get() + row_bytes * static_cast<size_t>(clockwise ? c : width - 1 - c);
      if (margins) std::memset(row, table.white, static_cast<size_t>(height));
      std::memset(row + height, 0, row_bytes - static_cast<size_t>(height));
    }
    // The frame's pixels on the screen within these columns.
    const int first = std::max(c0, left), last = std::min(c1, c_end);
    if (top >= r_end || first >= last) return;
    TPixelBand band;
    band.Pixels = raster + (first - left);
    band.RowBytes = static_cast<size_t>(frame_width);
    band.PixelBytes = 1;
    band.Columns = last - first;
    band.Rows = r_end - top;
    band.FirstColumn = first;
    band.FirstRow = top;
    PlaceBand(band, width, height, QuarterTurn(clockwise), pixels.get(), row_bytes, &table.index);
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
