// SPDX-License-Identifier: MIT
#include "picture/Bitmap.h"

#include <cstring>

#include "picture/PixelLimits.h"
#include "platform/Exceptions.h"

namespace kestrune {

int BitsPerPixelOf(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit:
      return 1;
    case TPixelFormat::pf4bit:
      return 4;
    case TPixelFormat::pf8bit:
      return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
      return 16;
    case TPixelFormat::pf24bit:
      return 24;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit:
      return 32;
    case TPixelFormat::pfCustom:
      return 0;
  }
  return 0;
}

// Rounds the row's bits up to whole 32-bit words, then counts bytes: width 3 at 24 bits is 72
// bits, (72+31)/32 = 3 words, 12 bytes.
size_t RowBytesFor(int width, int bits_per_pixel) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bits_per_pixel) + 31) / 32 * 4;
}

void TBitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0) throw EInvalidGraphic(kInvalidBitmapText);
  // Same size with pixels already present keeps the content; it is not whitened again.
  if (width == width_ && height == height_ && pixels_) return;
  CheckPixelCount(width, height);
  // pfCustom reports 0 bits, so it gets 32-bit storage and is relabelled pfDevice.
  int bits = BitsPerPixel() ? BitsPerPixel() : 32;
  if (format_ == TPixelFormat::pfCustom) format_ = TPixelFormat::pfDevice;
  size_t row_bytes = RowBytesFor(width, bits);
  size_t total = row_bytes * static_cast<size_t>(height);
  TPixelMemory pixels = AllocatePixelMemory(total);
  // Whole words give white with a zero fourth byte (bytes FF FF FF 00 on a little-endian host);
  // other depths fill every byte with 0xFF.
  if (bits == 32) {
    auto* words = reinterpret_cast<uint32_t*>(pixels.get());
    std::fill(words, words + total / 4, 0x00FFFFFFu);
  } else {
    std::memset(pixels.get(), 0xFF, total);
  }
  // Members change only after the checks and the allocation succeed, so a throw leaves the old
  // picture intact.
  width_ = width;
  height_ = height;
  row_bytes_ = row_bytes;
  pixels_ = std::move(pixels);
}

uint8_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= height_ || !pixels_) throw EInvalidGraphicOperation(kScanLineRangeText);
  return pixels_.get() + row_bytes_ * static_cast<size_t>(row);
}

const uint8_t* TBitmap::ScanLine(int row) const {
  // Reuses the range check of the non-const overload; the cast only removes const to reach it.
  return const_cast<TBitmap*>(this)->ScanLine(row);
}

TPaletteHandle TBitmap::CreatePaletteHandle() const {
  if (color_table_.empty()) return nullptr;
  std::vector<TPaletteEntry> entries;
  entries.reserve(color_table_.size());
  for (const TRGBQuad& q : color_table_) entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
  return CreatePalette(std::move(entries));
}

void TBitmap::SetPalette(const TPalette* palette) {
  color_table_.clear();
  if (!palette) return;
  // Palette entries are red-first while colour-table quads are blue-first, so the channels swap
  // here and in CreatePaletteHandle.
  for (const TPaletteEntry& e : palette->Entries())
    color_table_.push_back({e.peBlue, e.peGreen, e.peRed, 0});
}

void TBitmap::Assign(int width, int height, TPixelFormat format, TPixelMemory pixels,
                     std::vector<TRGBQuad> color_table, TColorMasks masks) {
  width_ = width;
  height_ = height;
  format_ = format;
  // The stride comes from the format, not from the memory passed in; callers must lay rows out at
  // this stride. pfCustom gives 0 bits and a stride of 0.
  row_bytes_ = RowBytesFor(width, BitsPerPixelOf(format));
  pixels_ = std::move(pixels);
  color_table_ = std::move(color_table);
  masks_ = masks;
}

void TBitmap::Allocate32(int width, int height) {
  CheckPixelCount(width, height);
  size_t row_bytes = RowBytesFor(width, 32);
  Assign(width, height, TPixelFormat::pf32bit,
         AllocatePixelMemory(row_bytes * static_cast<size_t>(height)));
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  size_t total = source.row_bytes_ * static_cast<size_t>(source.height_);
  TPixelMemory pixels;
  // A source without pixels yields a null buffer, with its size and format still copied.
  if (source.pixels_) {
    pixels = AllocatePixelMemory(total);
    std::memcpy(pixels.get(), source.pixels_.get(), total);
  }
  Assign(source.width_, source.height_, source.format_, std::move(pixels), source.color_table_,
         source.masks_);
}

void TBitmap::Clear() {
  Assign(0, 0, TPixelFormat::pfDevice, nullptr);
}

TPixelMemory TBitmap::TakePixels() {
  // Moved out before Clear, which would otherwise drop it.
  TPixelMemory pixels = std::move(pixels_);
  Clear();
  return pixels;
}

}  // namespace kestrune
