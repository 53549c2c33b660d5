// SPDX-License-Identifier: MIT
#include "gif/GIFDIB.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "picture/PixelLimits.h"
#include "platform/Exceptions.h"

namespace kestrune {

namespace {

// Sizes in bytes: the BMP file header, the 40-byte info header, and a colour table of 256
// four-byte entries (1024 bytes).
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kColorTableSize = 256 * 4;

// Little-endian, low byte first; Put32 writes the low half and then the high half, so 0x01020304
// becomes bytes 04 03 02 01.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

TPaletteHandle CreateCubePalette() {
  std::vector<TPaletteEntry> entries;
  entries.reserve(216);
  // Blue varies fastest, so entry 36 r + 6 g + b holds (51 r, 51 g, 51 b); 5 × 51 = 255 puts the
  // top level at full intensity.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        entries.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                           static_cast<uint8_t>(b * 51), 0});
  return CreatePalette(std::move(entries));
}

TDIBReader::TDIBReader(TBitmap* target, TPixelFormat depth) : TDIB(target, depth) {
  TargetBitmap->SetPixelFormat(depth);
}

uint8_t* TDIBReader::RowAddress(int row) {
  return TargetBitmap->ScanLine(row);
}

TDIBWriter::TDIBWriter(TBitmap* target, TPixelFormat depth, int width, int height,
                       const TPalette* palette)
    : TDIB(target, depth), SourcePalette(palette), DIBHeight(height), DIBWidth(width) {
  if (depth != TPixelFormat::pf8bit && depth != TPixelFormat::pf24bit)
    RaiseGifError(gif::kUnsupportedPixelFormatText);
  if (width <= 0 || height <= 0) RaiseGifError(gif::kInvalidImageDimensionsText);
  CheckPixelCount(width, height);
  const int bits = BitsPerPixelOf(depth);
  // At 8 bits the header is 40 + 1024 = 1064 bytes; at 24 bits it is just the 40-byte info header.
  HeaderSize = kInfoHeaderSize + (bits == 8 ? kColorTableSize : 0);
  row_stride_ = static_cast<int32_t>(RowBytesFor(width, bits));
  BitsSize = int64_t{row_stride_} * height;
}

TDIBWriter::~TDIBWriter() {
  try {
    // Only a writer whose buffers were built commits; one never written to leaves the bitmap as it
    // was.
    if (DIBBits) CommitToBitmap();
  } catch (...) {
    // A destructor cannot raise; the bitmap keeps its old content.
  }
  ReleaseDIB();
}

void TDIBWriter::ReleaseDIB() {
  DIBBits.reset();
  DIBHeader.clear();
}

void TDIBWriter::BuildDIB() {
  ReleaseDIB();
  try {
    DIBHeader.assign(static_cast<size_t>(HeaderSize), 0);
    uint8_t* h = DIBHeader.data();
    const int bits = BitsPerPixelOf(PixelDepth);
    Put32(h + 0, kInfoHeaderSize);
    Put32(h + 4, static_cast<uint32_t>(DIBWidth));
    // A positive height marks the DIB as bottom-up, the order RowAddress and CommitToBitmap
    // assume.
    Put32(h + 8, static_cast<uint32_t>(DIBHeight));
    Put16(h + 12, 1);
    Put16(h + 14, static_cast<uint32_t>(bits));
    if (bits == 8) {
      const int n = SourcePalette ? std::min(SourcePalette->Count(), 256) : 0;
      // Offset 32 (colours used) is always 256; offset 36 (colours important) is the count copied
      // from the palette, at most 256.
      Put32(h + 32, 256);
      Put32(h + 36, static_cast<uint32_t>(n));
      uint8_t* table = h + kInfoHeaderSize;
      // Stored blue, green, red with the fourth byte left zero; entries past the palette's count
      // stay zero (black).
      for (int i = 0; i < n; ++i) {
        const TPaletteEntry& e = SourcePalette->Entry(i);
        table[4 * i] = e.peBlue;
        table[4 * i + 1] = e.peGreen;
        table[4 * i + 2] = e.peRed;
      }
    }
    try {
      DIBBits = AllocatePixelMemory(static_cast<size_t>(BitsSize));
    } catch (const EOutOfMemory&) {
      // Only an out-of-memory failure is replaced, with the DIB allocation message; any other
      // exception passes to the outer handler unchanged.
      throw EOutOfMemory(gif::kDIBAllocationFailedText);
    }
    // Zeroed, so rows never written come out as index 0 at 8 bits and black at 24 bits.
    std::memset(DIBBits.get(), 0, static_cast<size_t>(BitsSize));
  } catch (...) {
    // On any failure the header goes too, leaving no DIB, so the next RowAddress tries the whole
    // build again.
    ReleaseDIB();
    throw;
  }
}

void TDIBWriter::EnsureDIB() {
  if (!DIBBits) BuildDIB();
}

uint8_t* TDIBWriter::RowAddress(int row) {
  EnsureDIB();
  if (!DIBBits) RaiseGifError(gif::kImageHasNoDIBText);
  if (row < 0 || row >= DIBHeight) throw EInvalidGraphicOperation(kScanLineRangeText);
  // Rows are stored bottom first: with height 3 and stride 12, row 0 starts at byte 24 and row 2
  // at byte 0.
  return DIBBits.get() +
         static_cast<size_t>(DIBHeight - 1 - row) * static_cast<size_t>(row_stride_);
}

std::vector<uint8_t> TDIBWriter::BuildBMPStream() const {
  // At 8 bits the pixels start at 14 + 1064 = 1078; bytes 6 to 9 of the file header stay zero, as
  // does everything after the file header when no DIB was built.
  const uint32_t pixel_offset = static_cast<uint32_t>(kFileHeaderSize + HeaderSize);
  std::vector<uint8_t> bmp(pixel_offset + static_cast<size_t>(BitsSize));
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(&bmp[2], static_cast<uint32_t>(pixel_offset + BitsSize));
  Put32(&bmp[10], pixel_offset);
  std::memcpy(&bmp[kFileHeaderSize], DIBHeader.data(), DIBHeader.size());
  if (DIBBits) std::memcpy(&bmp[pixel_offset], DIBBits.get(), static_cast<size_t>(BitsSize));
  return bmp;
}

// Hands the rows to the bitmap as they are: reversed in place into top-row-first order, the
// order the bitmap keeps, with the DIB's 256-entry colour table at 8 bits. The writer's
// buffers are released; writing a row afterwards starts a new, black DIB.
void TDIBWriter::CommitToBitmap() {
  EnsureDIB();
  const size_t stride = static_cast<size_t>(row_stride_);
  std::vector<uint8_t> spare(stride);
  // Swaps rows pairwise from both ends toward the middle; an odd height leaves the middle row in
  // place.
  for (int32_t top = 0, bottom = DIBHeight - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = DIBBits.get() + static_cast<size_t>(top) * stride;
    uint8_t* b = DIBBits.get() + static_cast<size_t>(bottom) * stride;
    std::memcpy(spare.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, spare.data(), stride);
  }
  std::vector<TRGBQuad> table;
  if (PixelDepth == TPixelFormat::pf8bit) {
    table.resize(256);
    const uint8_t* entry = DIBHeader.data() + kInfoHeaderSize;
    for (TRGBQuad& quad : table) {
      quad = {entry[0], entry[1], entry[2], entry[3]};
      entry += 4;
    }
  }
  // The pixel memory moves into the bitmap, leaving DIBBits empty, so the destructor later finds
  // nothing to commit.
  TargetBitmap->Assign(DIBWidth, DIBHeight, PixelDepth, std::move(DIBBits), std::move(table));
  ReleaseDIB();
}

}  // namespace kestrune
