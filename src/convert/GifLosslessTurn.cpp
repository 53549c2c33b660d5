// SPDX-License-Identifier: MIT
#include "convert/GifLosslessTurn.h"

#include <algorithm>
#include <cstddef>

#include "platform/PixelMemory.h"

namespace kestrune {

namespace {

// Source rows turned per tile: a band of 64 rows in and 64 bytes of each turned row out stay
// in the first-level cache.
constexpr int kTile = 64;

// The frame's raster turned into a fresh one of Height x Width bytes, taken from the image's
// raster budget.
TPixelMemory TurnRaster(TGIFSubImage& frame, bool clockwise) {
  const int width = frame.Width(), height = frame.Height();
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The descriptor is a public record: never read past the raster it is paired with.
  if (static_cast<size_t>(frame.RasterSize) < size) RaiseGifError(gif::kInvalidImageDimensionsText);
  TFramesMemory& budget = frame.OwnerImage->RasterMemory;
  budget.Take(size);
  TPixelMemory turned;
  try {
    turned = AllocatePixelMemory(size);
  } catch (...) {
    budget.Give(size);
    throw;
  }
  // Source (x, y) lands at (height - 1 - y, x) clockwise, at (y, width - 1 - x)
  // counter-clockwise; turned rows are `height` bytes long.
  const uint8_t* raster = frame.Raster.get();
  uint8_t* out = turned.get();
  const size_t row = static_cast<size_t>(height);
  for (int y0 = 0; y0 < height; y0 += kTile) {
    const int y1 = std::min(y0 + kTile, height);
    for (int x = 0; x < width; ++x) {
      const size_t out_row = static_cast<size_t>(clockwise ? x : width - 1 - x) * row;
      const uint8_t* src = raster + static_cast<size_t>(y0) * width + x;
      if (clockwise) {
        uint8_t* dst = out + out_row + (row - 1 - static_cast<size_t>(y0));
        for (int y = y0; y < y1; ++y, src += width) *dst-- = *src;
      } else {
        uint8_t* dst = out + out_row + static_cast<size_t>(y0);
        for (int y = y0; y < y1; ++y, src += width) *dst++ = *src;
      }
    }
  }
  return turned;
}

}  // namespace

void TurnGifLossless(TGIFImage& image, bool clockwise, const TJobWarnings& warn) {
  // The screen every frame fits on: the logical screen, grown where a frame reaches past it.
  int screen_width = image.Width(), screen_height = image.Height();
  for (int i = 0; i < image.FrameCount(); ++i) {
    const TGIFSubImage& frame = *image.Frame(i);
    if (frame.Empty()) continue;
    screen_width = std::max(screen_width, frame.Left() + frame.Width());
    screen_height = std::max(screen_height, frame.Top() + frame.Height());
  }
  if (screen_width > 0xFFFF || screen_height > 0xFFFF)
    RaiseGifError(gif::kInvalidImageDimensionsText);
  if (screen_width != image.Width() || screen_height != image.Height())
    warn(GifScreenGrownText(screen_width, screen_height));

  for (int i = 0; i < image.FrameCount(); ++i) {
    TGIFSubImage& frame = *image.Frame(i);
    frame.KeepsInterlace = true;
    if (frame.Empty()) continue;
    const int left = frame.Left(), top = frame.Top();
    const int width = frame.Width(), height = frame.Height();
    TPixelMemory turned = TurnRaster(frame, clockwise);
    frame.ReleaseBitmaps();
    frame.ReleaseRaster();
    frame.Raster = std::move(turned);
    frame.RasterSize = width * height;
    TGIFFrameDescriptor& descriptor = frame.FrameDescriptor;
    descriptor.FrameLeft = static_cast<uint16_t>(clockwise ? screen_height - top - height : top);
    descriptor.FrameTop = static_cast<uint16_t>(clockwise ? left : screen_width - left - width);
    descriptor.FrameWidth = static_cast<uint16_t>(height);
    descriptor.FrameHeight = static_cast<uint16_t>(width);
  }
  TGIFScreenDescriptor& screen = image.ScreenHeader->ScreenDescriptor;
  screen.LogicalWidth = static_cast<uint16_t>(screen_height);
  screen.LogicalHeight = static_cast<uint16_t>(screen_width);
  image.RenderedBitmap.reset();
  image.Changed();
}

std::string GifScreenGrownText(int width, int height) {
  return "the logical screen is grown to " + std::to_string(width) + " x " +
         std::to_string(height) + " to hold every frame";
}

}  // namespace kestrune
