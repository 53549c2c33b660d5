// SPDX-License-Identifier: MIT
#include "convert/GifLosslessTurn.h"

#include <algorithm>
#include <cstddef>

#include "picture/Transform.h"
#include "platform/PixelMemory.h"

namespace kestrune {

namespace {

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
  // Turned rows are `height` bytes long.
  TPixelBand band;
  band.Pixels = frame.Raster.get();
  band.RowBytes = static_cast<size_t>(width);
  band.PixelBytes = 1;
  band.Columns = width;
  band.Rows = height;
  PlaceBand(band, width, height, QuarterTurn(clockwise), turned.get(), static_cast<size_t>(height));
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
    warn({TWarningId::GifScreenGrown, {screen_width, screen_height}, {}});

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

}  // namespace kestrune
