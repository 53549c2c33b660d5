// SPDX-License-Identifier: MIT
#include "gif/GIFColorLookup.h"

#include <algorithm>
#include <cstdlib>

namespace kestrune {

namespace {
// One cell per 5-bit red, green and blue combination: 32 x 32 x 32 = 32768.
constexpr int kCells = 32768;
int CellKey(int r, int g, int b) {
  // Keeps the top 5 bits of each channel, so colours that differ only in their low 3 bits share a
  // cell; for example (255, 0, 8) gives 31 + 0 + 1 * 1024 = 1055.
  return (r >> 3) + (g >> 3) * 32 + (b >> 3) * 1024;
}
}  // namespace

TFastColorLookup::TFastColorLookup(const TPalette* palette)
    : TColorLookup(palette),
      PaletteRGB(std::make_unique<TPaletteEntry[]>(256)),
      InverseTable(std::make_unique<int16_t[]>(kCells)) {
  // GetPaletteEntries gives the number of entries copied, so a null palette leaves ColorCount 0,
  // the unusable mark.
  ColorCount = palette ? palette->GetPaletteEntries(0, 256, PaletteRGB.get()) : 0;
  std::fill(InverseTable.get(), InverseTable.get() + kCells, int16_t{-1});
  for (int i = 0; i < ColorCount; ++i) {
    const TPaletteEntry& e = PaletteRGB[static_cast<size_t>(i)];
    int16_t& cell = InverseTable[static_cast<size_t>(CellKey(e.peRed, e.peGreen, e.peBlue))];
    // The first palette entry whose own colour falls in a cell claims it. Any colour in that cell
    // then maps to that entry without a search, even when another entry is nearer.
    if (cell == -1) cell = static_cast<int16_t>(i);
  }
}

uint8_t TFastColorLookup::MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                                   uint8_t& out_green, uint8_t& out_blue) {
  int16_t& cell = InverseTable[static_cast<size_t>(CellKey(red, green, blue))];
  // On the cell's first use, every entry is scanned by the sum of absolute channel differences,
  // and ties keep the lower index. The winner is cached in the cell for all later colours in it.
  // With ColorCount 0 no entry is scanned and index 0 is cached.
  if (cell == -1) {
    int best = 0;
    int best_distance = 1 << 30;
    for (int i = 0; i < ColorCount; ++i) {
      const TPaletteEntry& e = PaletteRGB[static_cast<size_t>(i)];
      const int distance =
          std::abs(e.peRed - red) + std::abs(e.peGreen - green) + std::abs(e.peBlue - blue);
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    cell = static_cast<int16_t>(best);
  }
  const TPaletteEntry& chosen = PaletteRGB[static_cast<size_t>(cell)];
  out_red = chosen.peRed;
  out_green = chosen.peGreen;
  out_blue = chosen.peBlue;
  return static_cast<uint8_t>(cell);
}

TNetscapeColorLookup::TNetscapeColorLookup(const TPalette* palette) : TColorLookup(palette) {
  ColorCount = 216;
}

uint8_t TNetscapeColorLookup::MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                                       uint8_t& out_green, uint8_t& out_blue) {
  // (c + 3) / 51 maps 0..255 onto levels 0..5: 47 gives 1 (50 / 51 rounds down to 0), 48 gives 1,
  // 255 gives 5. The index 36 r + 6 g + b therefore runs from 0 to 215.
  const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
  out_red = static_cast<uint8_t>(r * 51);
  out_green = static_cast<uint8_t>(g * 51);
  out_blue = static_cast<uint8_t>(b * 51);
  return static_cast<uint8_t>(36 * r + 6 * g + b);
}

TGrayScaleLookup::TGrayScaleLookup(const TPalette* palette) : TColorLookup(palette) {
  ColorCount = 256;
}

uint8_t TGrayScaleLookup::MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                                   uint8_t& out_green, uint8_t& out_blue) {
  // The weights 77 + 150 + 29 add up to 256, so the shift yields a grey from 0 to 255, and the
  // grey is also the index. White gives 256 * 255 >> 8 = 255.
  const auto y = static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
  out_red = out_green = out_blue = y;
  return y;
}

TMonochromeLookup::TMonochromeLookup(const TPalette* palette) : TColorLookup(palette) {
  ColorCount = 2;
}

uint8_t TMonochromeLookup::MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                                    uint8_t& out_green, uint8_t& out_blue) {
  // 32512 is 127 * 256, so a colour is white only when its weighted grey exceeds 127. Grey 128
  // gives 32768 and is white; grey 127 gives exactly 32512 and is black.
  const bool white = 77 * red + 150 * green + 29 * blue > 32512;
  out_red = out_green = out_blue = white ? 255 : 0;
  return white ? 1 : 0;
}

}  // namespace kestrune
