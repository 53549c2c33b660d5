// SPDX-License-Identifier: MIT
#include "gif/GIFColorReduction.h"

#include <array>
#include <cstring>
#include <vector>

#include "gif/GIFColorLookup.h"
#include "gif/GIFColorQuantizer.h"
#include "gif/GIFDIB.h"
#include "gif/GIFErrorDiffusion.h"
#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSettings.h"
#include "gif/GIFSystemPalettes.h"
#include "picture/PixelLimits.h"

namespace kestrune {

namespace {

// The reduced picture: width x height index bytes, rows padded to 32-bit words, zeroed, and
// the palette's colours followed by black up to 256 entries.
struct TIndexedTarget {
  int width = 0;
  int height = 0;
  size_t row_bytes = 0;
  TPixelMemory pixels;
  std::vector<TRGBQuad> table;

  TIndexedTarget(int w, int h, const TPalette* palette) : width(w), height(h) {
    if (w <= 0 || h <= 0) RaiseGifError(gif::kInvalidImageDimensionsText);
    CheckPixelCount(w, h);
    row_bytes = RowBytesFor(w, 8);
    const size_t size = row_bytes * static_cast<size_t>(h);
    pixels = AllocatePixelMemory(size);
    // Only the padding needs clearing: every index byte is written.
    if (row_bytes != static_cast<size_t>(w))
      for (int y = 0; y < h; ++y) std::memset(Row(y) + w, 0, row_bytes - static_cast<size_t>(w));
    table.resize(256);
    const int n = palette ? std::min(palette->Count(), 256) : 0;
    for (int i = 0; i < n; ++i) {
      const TPaletteEntry& e = palette->Entry(i);
      table[static_cast<size_t>(i)] = {e.peBlue, e.peGreen, e.peRed, 0};
    }
  }
  uint8_t* Row(int y) { return pixels.get() + row_bytes * static_cast<size_t>(y); }
  void CommitTo(TBitmap& bitmap) {
    bitmap.Assign(width, height, TPixelFormat::pf8bit, std::move(pixels), std::move(table));
  }
};

// The cube without diffusion: each pixel's index is 36 r + 6 g + b of its own levels,
// level = (c + 3) div 51, read from three small tables.
struct TCubeLevels {
  std::array<uint8_t, 256> red{}, green{}, blue{};
  TCubeLevels() {
    for (int c = 0; c < 256; ++c) {
      const int level = (c + 3) / 51;
      red[static_cast<size_t>(c)] = static_cast<uint8_t>(36 * level);
      green[static_cast<size_t>(c)] = static_cast<uint8_t>(6 * level);
      blue[static_cast<size_t>(c)] = static_cast<uint8_t>(level);
    }
  }
  uint8_t Index(const uint8_t* bgr) const {
    return static_cast<uint8_t>(blue[bgr[0]] + green[bgr[1]] + red[bgr[2]]);
  }
};

void MapOntoCube(const TBitmap& source24, TIndexedTarget& target) {
  const TCubeLevels levels;
  const int width = target.width;
  for (int y = 0; y < target.height; ++y) {
    const uint8_t* src = source24.ScanLine(y);
    uint8_t* dst = target.Row(y);
    for (int x = 0; x < width; ++x, src += 3) dst[x] = levels.Index(src);
  }
}

// The same from a plain 32-bit source in one pass that also brings the source to 24 bits,
// as reading it at 24 bits would, without a second walk over the picture. The 24-bit rows
// are written over the 32-bit ones in the same memory: a 24-bit row never starts after the
// 32-bit row it comes from, and within a row each pixel is read before its 3 bytes land on
// or before its 4, so nothing is overwritten before it is read.
void MapOntoCubeFrom32(TBitmap& source32, TIndexedTarget& target) {
  const TCubeLevels levels;
  const int width = target.width, height = target.height;
  const size_t row_bytes24 = RowBytesFor(width, 24);
  const size_t row_bytes32 = source32.RowBytes();
  TPixelMemory pixels = source32.TakePixels();
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels.get() + row_bytes32 * static_cast<size_t>(y);
    uint8_t* out = pixels.get() + row_bytes24 * static_cast<size_t>(y);
    uint8_t* dst = target.Row(y);
    for (int x = 0; x < width; ++x, src += 4, out += 3) {
      const uint8_t pixel[3] = {src[0], src[1], src[2]};
      dst[x] = levels.Index(pixel);
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
    }
    std::memset(out, 0, row_bytes24 - 3 * static_cast<size_t>(width));
  }
  source32.Assign(width, height, TPixelFormat::pf24bit, std::move(pixels));
}

// The palette of a method (none for ReduceNone, or a method above 9).
TPaletteHandle MethodPalette(TBitmap& source24, int method, int bit_count, const TPalette* given) {
  switch (method) {
    case ReduceSystem20:
      return CreateSystemPalette20();
    case ReduceHalftone:
      return CreateScreenHalftonePalette();
    case ReduceFourGrey:
      return CreateFourGreyPalette();
    case ReduceBlackWhite:
      return CreateBlackWhitePalette();
    case ReduceGreyRamp:
      return CreateGreyRampPalette();
    case ReduceCube216:
      return CreateCubePalette();
    case ReduceOctree:
      // A palette, colour table or frame holds at most 256 colours.
      if (bit_count < 0 || bit_count > 8) RaiseGifError(gif::kInvalidReductionBitCountText);
      return CreateQuantizedPalette(source24, 1 << bit_count, 8, false);
    case ReduceOctreeSystem:
      return CreateBitmapOptimizedPalette(source24, 256, 8, true);
    case ReduceGivenPalette:
      return given ? CreatePalette(given->Entries()) : nullptr;
    default:
      return nullptr;
  }
}

std::unique_ptr<TColorLookup> MethodLookup(int method, const TPalette* palette) {
  switch (method) {
    case ReduceBlackWhite:
      return std::make_unique<TMonochromeLookup>(palette);
    case ReduceGreyRamp:
      return std::make_unique<TGrayScaleLookup>(palette);
    case ReduceCube216:
      return std::make_unique<TNetscapeColorLookup>(palette);
    default:
      return std::make_unique<TFastColorLookup>(palette);
  }
}

}  // namespace

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& source, int method, int dither_kind,
                                            int bit_count, const TPalette* palette) {
  auto result = std::make_unique<TBitmap>();
  if (method == ReduceNone) {
    result->Assign(source);
    result->SetPixelFormat(TPixelFormat::pf24bit);
    return result;
  }
  // The job's road: plain arithmetic per pixel, no lookup object in the loop.
  const bool cube_plain = method == ReduceCube216 && dither_kind == DitherNone;
  const TPixelFormat format = source.PixelFormat();
  if (cube_plain && !source.Empty() && !source.Masks().Any() &&
      (format == TPixelFormat::pf32bit || format == TPixelFormat::pfDevice)) {
    TPaletteHandle cube = CreateCubePalette();
    TIndexedTarget target(source.Width(), source.Height(), cube.get());
    MapOntoCubeFrom32(source, target);
    target.CommitTo(*result);
    return result;
  }

  TDIBReader reader(&source, TPixelFormat::pf24bit);
  if (method > ReduceGivenPalette) return result;
  if (cube_plain) {
    TPaletteHandle cube = CreateCubePalette();
    TIndexedTarget target(source.Width(), source.Height(), cube.get());
    MapOntoCube(source, target);
    target.CommitTo(*result);
    return result;
  }

  TPaletteHandle method_palette = MethodPalette(source, method, bit_count, palette);
  std::unique_ptr<TColorLookup> lookup = MethodLookup(method, method_palette.get());
  if (lookup->ColorCount == 0) return result;
  const int width = source.Width();
  std::unique_ptr<TDitherEngine> ditherer = CreateDitherer(dither_kind, width, lookup.get());
  if (!ditherer) return result;

  TIndexedTarget target(width, source.Height(), method_palette.get());
  uint8_t chosen_red, chosen_green, chosen_blue;
  for (int y = 0; y < target.height; ++y) {
    const uint8_t* src = reader.RowAddress(y);
    uint8_t* dst = target.Row(y);
    for (int x = ditherer->CurrentColumn; x >= 0 && x < width; x = ditherer->CurrentColumn) {
      const uint8_t* pixel = src + 3 * x;
      dst[x] = ditherer->DitherPixel(pixel[2], pixel[1], pixel[0], chosen_red, chosen_green,
                                     chosen_blue);
    }
    ditherer->AdvanceRow();
  }
  target.CommitTo(*result);
  return result;
}

}  // namespace kestrune
