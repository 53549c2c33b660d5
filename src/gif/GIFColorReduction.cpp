#include "gif/GIFColorReduction.h"

#include <array>
#include <cstring>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "gif/GIFOctree.h"
#include "gif/GIFSettings.h"
#include "gif/GIFSystemPalettes.h"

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

TPaletteHandle CreateCubePalette216() {
  std::vector<TPaletteEntry> entries;
  entries.reserve(216);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        entries.push_back({static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                           static_cast<uint8_t>(51 * b), 0});
  return CreatePalette(std::move(entries));
}

// The cube without diffusion: each pixel's index is 36 r + 6 g + b of its own levels,
// level = (c + 3) div 51, read from three small tables in one pass.
void MapOntoCube(const TBitmap& source24, TIndexedTarget& target) {
  std::array<uint8_t, 256> red{}, green{}, blue{};
  for (int c = 0; c < 256; ++c) {
    const int level = (c + 3) / 51;
    red[static_cast<size_t>(c)] = static_cast<uint8_t>(36 * level);
    green[static_cast<size_t>(c)] = static_cast<uint8_t>(6 * level);
    blue[static_cast<size_t>(c)] = static_cast<uint8_t>(level);
  }
  const int width = target.width;
  for (int y = 0; y < target.height; ++y) {
    const uint8_t* src = source24.ScanLine(y);
    uint8_t* dst = target.Row(y);
    for (int x = 0; x < width; ++x, src += 3)
      dst[x] = static_cast<uint8_t>(blue[src[0]] + green[src[1]] + red[src[2]]);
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
  source.SetPixelFormat(TPixelFormat::pf24bit);

  if (method == ReduceCube216 && dither_kind == DitherNone) {
    TPaletteHandle cube = CreateCubePalette216();
    TIndexedTarget target(source.Width(), source.Height(), cube.get());
    MapOntoCube(source, target);
    target.CommitTo(*result);
    return result;
  }
  (void)bit_count;
  (void)palette;
  return result;
}

}  // namespace kestrune
